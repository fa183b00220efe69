// The errors of the packaging code, the keychain, the identity store and the tools are caught by
// one clause of the system's error, with their own domain and code and the texts they always had.
#include "platform/keychain/keychain_error.h"
#include "platform/pkg/pkg_error.h"
#include "platform/tools/signing/identity_error.h"
#include "platform/tools/tool_main.h"

#include <exception>
#include <functional>
#include <gtest/gtest.h>

namespace {

TEST(ErrorFamily, EachAreasErrorIsAnOVErrorOfItsDomain) {
    using cw::keychain::KeychainError;
    using cw::keychain::KeychainErrorCode;
    using cw::pkg::PkgError;
    using cw::pkg::PkgErrorCode;
    const struct {
        const char* name;
        std::function<void()> raise;
        const char* domain;
        int code;
        const char* what;
    } cases[] = {
        {"pkg with subject",
         [] { throw PkgError(PkgErrorCode::corruptArchive, "bad magic", "a.pkg"); }, "cw.pkg",
         static_cast<int>(PkgErrorCode::corruptArchive), "'a.pkg': bad magic"},
        {"pkg with another subject",
         [] { throw PkgError(PkgErrorCode::ioFailure, "cannot open").withSubject("Bom"); },
         "cw.pkg", static_cast<int>(PkgErrorCode::ioFailure), "'Bom': cannot open"},
        {"keychain", [] { throw KeychainError(KeychainErrorCode::itemNotFound, "No such item."); },
         "cw.keychain", static_cast<int>(KeychainErrorCode::itemNotFound), "No such item."},
        {"identity", [] { throw cw::tools::IdentityError("'id.p12': cannot be read"); },
         "cw.identity", 0, "'id.p12': cannot be read"},
        {"tool failure", [] { throw cw::tools::ToolFailure(3, "rejected"); }, "cw.tool", 3,
         "rejected"},
        {"usage", [] { throw cw::tools::UsageError("unknown option"); }, "cw.tool", 0,
         "unknown option"},
    };
    for (const auto& c : cases) {
        try {
            c.raise();
            ADD_FAILURE() << c.name << ": nothing thrown";
        } catch (const ov::OVError& error) {
            EXPECT_EQ(error.domain(), c.domain) << c.name;
            EXPECT_EQ(error.code(), c.code) << c.name;
            EXPECT_STREQ(error.what(), c.what) << c.name;
            // Code that reports any failure as a standard exception still gets the same text.
            EXPECT_STREQ(static_cast<const std::exception&>(error).what(), c.what) << c.name;
        }
    }
}

} // namespace
