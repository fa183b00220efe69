/*
 * Checks build errors from the outside: the title and detail each factory's error shows to the
 * user, the values it carries, and how it behaves when caught as the common error type. The tests
 * are independent of each other and need no files or tools, since every error is made directly by
 * its factory.
 */
#include "app/build/build_error.h"

#include <gtest/gtest.h>
#include <vector>

namespace cw {
namespace {

TEST(BuildError, EachKindWritesItsNotice) {
    struct Case {
        BuildError error;
        std::string title;
        std::string detail;
    };
    // Some kinds do not show all they were given. A task error reads the same with or without a
    // run result, and a validation error points to the log instead of repeating its issues. A
    // notarization tool error puts the trimmed explanation first, then an empty line and the
    // tool's text; with no tool text, the empty line goes too.
    const std::vector<Case> cases = {
        {BuildError::generic("The image could not be read."), "The build failed.",
         "The image could not be read."},
        {BuildError::fileDoesNotExist("My \"Tool\".app", "component file"), "The build failed.",
         "The component file named \"My \"Tool\".app\" could not be found."},
        {BuildError::cannotResolveFileDestination("/tmp/Root + ../x"), "The build failed.",
         "The file path could not be resolved: /tmp/Root + ../x"},
        {BuildError::taskError("Building failed.", std::nullopt), "The build failed.",
         "Building failed."},
        {BuildError::taskError("Building failed.", ExecuteResult{1, "out", ""}),
         "The build failed.", "Building failed."},
        {BuildError::validationError("\u2022 issue"), "The build could not start.",
         "There are issues that must be resolved. See the build log for more information."},
        {BuildError::notarizationToolError("Upload failed.", "tool said no", "Bad password."),
         "Upload failed.", "Bad password.\n\ntool said no"},
        {BuildError::notarizationToolError("Upload failed.", "", "  Bad password.\n"),
         "Upload failed.", "Bad password."},
        {BuildError::notarizationError("Stapling failed."), "Notarizing the installer failed.",
         "Stapling failed."},
        {BuildError::cancelled(), "The build was cancelled.", ""},
        {BuildError::notaryToolUnavailable(), "Notarizing the installer could not start.",
         "The `notarytool` command line tool is not available. Install Xcode before building."},
    };
    // The index in the failure message tells which row failed, counted from 0.
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(cases[i].error.noticeTitle(), cases[i].title) << "case " << i;
        EXPECT_EQ(cases[i].error.noticeDetail(), cases[i].detail) << "case " << i;
    }
}

TEST(BuildError, CarriesItsValuesAndCatchesAsTheCommonError) {
    ExecuteResult run{2, "output", "error"};
    try {
        throw BuildError::taskError("Signing failed.", run);
    } catch (const ov::OVError& error) {
        // The cast succeeds only if the object caught through the base reference is still the full
        // BuildError, not a copy cut down to its base.
        const auto* buildError = dynamic_cast<const BuildError*>(&error);
        ASSERT_NE(buildError, nullptr);
        EXPECT_EQ(buildError->kind(), BuildError::Kind::taskError);
        EXPECT_EQ(buildError->message(), "Signing failed.");
        EXPECT_EQ(buildError->result(), run);
        EXPECT_STREQ(error.what(), "Signing failed.");
    }
}

TEST(BuildError, EachKindCarriesItsOwnNamedFieldsOnly) {
    const BuildError missing = BuildError::fileDoesNotExist("Tool.app", "component file");
    // std::get throws when the error holds another alternative, so this line also checks the kind.
    // The error is a named constant because the reference is used on the lines below.
    const auto& details = std::get<BuildError::FileDoesNotExist>(missing.details());
    EXPECT_EQ(details.itemName, "Tool.app");
    EXPECT_EQ(details.itemKind, "component file");
    EXPECT_EQ(missing.itemName(), "Tool.app");
    // Asking for a field that belongs to another kind gives an empty text or no result, and does
    // not throw.
    EXPECT_EQ(missing.message(), "");
    EXPECT_EQ(missing.result(), std::nullopt);

    const BuildError tool = BuildError::notarizationToolError("Summary", "Detail", "Why");
    EXPECT_EQ(tool.summary(), "Summary");
    EXPECT_EQ(tool.detail(), "Detail");
    EXPECT_EQ(tool.explanation(), "Why");
    EXPECT_EQ(tool.itemKind(), "");
    EXPECT_EQ(tool.path(), "");
    EXPECT_EQ(BuildError::cannotResolveFileDestination("/x").path(), "/x");
    // A cancelled error has no text to compare, so its alternative is what identifies it.
    EXPECT_TRUE(std::holds_alternative<BuildError::Cancelled>(BuildError::cancelled().details()));
}

} // namespace
} // namespace cw
