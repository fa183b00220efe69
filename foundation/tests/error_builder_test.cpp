/*
 * Checks how error values are assembled from defaults, user info entries and named parts, and how
 * existing errors are rebuilt, matched and turned into text. A builder can be changed and asked
 * for an error repeatedly; each error reflects the builder's state at that moment. The last test
 * covers a process launch that reports its failure through such an error value.
 */
#include "foundation/error_builder.h"

#include <gtest/gtest.h>

namespace {

TEST(ErrorBuilder, StartsFromEachBuildersDefaults) {
    // With {} nothing is configured, so the builder's bare defaults show. The two builders differ
    // in both domain and description.
    const ov::OVError plain = ov::NSErrorBuilder::build({});
    EXPECT_EQ(plain.domain(), "Uninitialized domain");
    EXPECT_EQ(plain.code(), 0);
    EXPECT_EQ(plain.description(), "Uninitialized description");

    const ov::OVError object = ov::OVMakeError({});
    EXPECT_EQ(object.domain(), "NSCocoaErrorDomain");
    EXPECT_EQ(object.code(), 0);
    EXPECT_EQ(object.description(), "Unknown error.");
    EXPECT_TRUE(object.failureReason().empty());

    // Setting the description to nullopt differs from leaving it alone: it removes the default
    // "Unknown error." and the text reads as empty.
    const ov::OVError cleared =
        ov::OVMakeError([](ov::OVNSErrorBuilder& b) { b.setLocalizedDescription(std::nullopt); });
    EXPECT_EQ(cleared.description(), "");
}

TEST(ErrorBuilder, NamedPartsOverrideUserInfoEntriesOfTheSameKey) {
    ov::NSErrorBuilder builder;
    builder.domain = "com.example";
    builder.code = 9;
    builder.userInfo = {{ov::kLocalizedFailureReasonErrorKey, "from user info"},
                        {ov::kLocalizedRecoverySuggestionErrorKey, "try again"},
                        {"other", 1}};
    // The entry from user info serves as the reason as long as no named reason is set; below, the
    // named one wins.
    EXPECT_EQ(builder.error().failureReason(), "from user info");
    builder.localizedFailureReason = "named";
    builder.filePath = "/tmp/x";
    builder.underlyingError = ov::OVError("inner", 1, "cause");
    const ov::OVError error = builder.error();
    EXPECT_EQ(error.failureReason(), "named");
    EXPECT_EQ(error.recoverySuggestion(), "try again");
    // The file path comes out as the error's subject.
    EXPECT_EQ(error.subject(), "/tmp/x");
    ASSERT_EQ(error.underlyingErrors().size(), 1u);
    EXPECT_EQ(error.underlyingErrors()[0].domain(), "inner");

    // Appending merges: an existing key gets the new value, and "other" stays as it was.
    builder.appendUserInfo({{ov::kLocalizedRecoverySuggestionErrorKey, "replaced"}});
    EXPECT_EQ(builder.userInfo.at("other"), ov::PlistValue(1));
    EXPECT_EQ(builder.error().recoverySuggestion(), "replaced");
}

TEST(ErrorBuilder, RebuildKeepsTheErrorAndAppliesTheChange) {
    ov::OVError source("com.example", 4, "Could not read.", "/data/file");
    source.setRecoverySuggestion("Check the file.");
    source.addUnderlyingError(ov::OVError("posix", 2, "missing"));
    // The change is applied to a builder already filled from the source, so whatever it does not
    // touch carries over, including the subject and the underlying error.
    const ov::OVError rebuilt =
        ov::NSErrorBuilder::rebuild(source, [](ov::NSErrorBuilder& b) { b.code = 5; });
    EXPECT_EQ(rebuilt.domain(), "com.example");
    EXPECT_EQ(rebuilt.code(), 5);
    EXPECT_EQ(rebuilt.description(), "Could not read.");
    EXPECT_EQ(rebuilt.recoverySuggestion(), "Check the file.");
    EXPECT_EQ(rebuilt.subject(), "/data/file");
    ASSERT_EQ(rebuilt.underlyingErrors().size(), 1u);
    EXPECT_EQ(rebuilt.underlyingErrors()[0].domain(), "posix");
}

TEST(ErrorBuilder, MatchesComparesDomainAndCodeOnly) {
    const ov::OVError error(ov::kPOSIXErrorDomain, 1, "Operation not permitted");
    EXPECT_TRUE(ov::matches(error, "NSPOSIXErrorDomain", 1));
    EXPECT_FALSE(ov::matches(error, "NSPOSIXErrorDomain", 2));
    EXPECT_FALSE(ov::matches(error, "NSCocoaErrorDomain", 1));
    // Different descriptions do not prevent a match.
    EXPECT_TRUE(ov::matches(error, ov::OVError(ov::kPOSIXErrorDomain, 1, "other text")));
    EXPECT_TRUE(ov::matches(ov::userCancelled(), "NSCocoaErrorDomain", 3072));
}

TEST(ErrorBuilder, ReasonAndOrSuggestionJoinsWhatIsPresent) {
    ov::OVError error("d", 1, "desc");
    // With neither part present the result is empty; the description "desc" does not stand in for
    // them.
    EXPECT_EQ(ov::localizedReasonAndOrSuggestion(error), "");
    error.setRecoverySuggestion("Try again.");
    EXPECT_EQ(ov::localizedReasonAndOrSuggestion(error), "Try again.");
    error.setFailureReason("The disk is full.");
    // The reason comes first although the suggestion was set earlier, with one space between them.
    EXPECT_EQ(ov::localizedReasonAndOrSuggestion(error), "The disk is full. Try again.");
}

TEST(ErrorBuilder, LaunchFailureBecomesAnErrorValue) {
    ov::ChildProcess process;
    ov::ProcessOptions options;
    options.executable = "/nonexistent/cratewright-no-such-tool";
    ov::OVError error;
    // The failure is returned as false plus a filled error, not thrown. The outer error keeps the
    // generic code 0, and the cause is attached as its underlying error.
    EXPECT_FALSE(ov::launchThrowing(process, options, &error));
    EXPECT_TRUE(ov::matches(error, "NSCocoaErrorDomain", 0));
    ASSERT_EQ(error.underlyingErrors().size(), 1u);
    EXPECT_NE(std::string(error.what()).find("cratewright-no-such-tool"), std::string::npos);

    ov::ChildProcess second;
    // A caller that does not want the details may pass null.
    EXPECT_FALSE(ov::launchThrowing(second, options, nullptr));

    ov::ChildProcess ok;
    options.executable = "/bin/true";
    EXPECT_TRUE(ov::launchThrowing(ok, options, &error));
    EXPECT_EQ(ok.wait(), 0);
}

} // namespace
