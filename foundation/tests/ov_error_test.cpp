/*
 * Checks that an error keeps its domain, code, texts and underlying errors, and that what() puts
 * the quoted subject ahead of the description. Setters can be chained and can follow construction,
 * and the text of what() has to follow each change.
 */
#include "foundation/ov_error.h"

#include <gtest/gtest.h>

namespace {

TEST(OVError, WhatNamesTheSubjectWhenOneIsSet) {
    ov::OVError plain("ov.Test", 3, "cannot parse");
    EXPECT_STREQ(plain.what(), "cannot parse");

    ov::OVError withFile("ov.Test", 3, "cannot parse", "/tmp/a.plist");
    EXPECT_STREQ(withFile.what(), "'/tmp/a.plist': cannot parse");

    // Setting the subject or description later keeps what() in step.
    plain.setSubject("b.json").setDescription("truncated");
    EXPECT_STREQ(plain.what(), "'b.json': truncated");
}

// The thrown object is made from the result of a setter chain on a temporary, so a field lost on
// the way would show up here.
TEST(OVError, KeepsEveryFieldAndUnderlyingErrorsThroughCopyAndThrow) {
    ov::OVError inner("ov.Inner", 1, "disk full");
    try {
        throw ov::OVError("ov.Outer", 7, "cannot save")
            .setFailureReason("The disk is full.")
            .setRecoverySuggestion("Free some space.")
            .setSubject("Project.cratewright")
            .addUnderlyingError(inner);
    } catch (const std::exception& caught) {
        // Caught through the base class to check what() there too; the cast brings back the
        // error's own fields.
        const auto* error = dynamic_cast<const ov::OVError*>(&caught);
        ASSERT_NE(error, nullptr);
        EXPECT_EQ(error->domain(), "ov.Outer");
        EXPECT_EQ(error->code(), 7);
        EXPECT_EQ(error->failureReason(), "The disk is full.");
        EXPECT_EQ(error->recoverySuggestion(), "Free some space.");
        ASSERT_EQ(error->underlyingErrors().size(), 1u);
        EXPECT_STREQ(error->underlyingErrors()[0].what(), "disk full");
        EXPECT_STREQ(caught.what(), "'Project.cratewright': cannot save");
    }
}

} // namespace
