#include "platform/http/curl_library.h"
#include "platform/http/http_error.h"

#include <gtest/gtest.h>
#include <string>

namespace {

using cw::http::HttpError;
using cw::http::HttpErrorCode;

TEST(CurlLibrary, IsLoadedOnceAndWorks) {
    const cw::http::CurlLibrary& first = cw::http::curlLibrary();
    EXPECT_EQ(&first, &cw::http::curlLibrary());
    // A call that needs the library's own code, not just a resolved address.
    const std::string url = "https://127.0.0.1:8443/a%20b";
    EXPECT_TRUE(first.strnequal(url.c_str(), "HTTPS://", 8));
    int length = 0;
    char* decoded = first.easy_unescape(nullptr, "a%20b", 5, &length);
    ASSERT_NE(decoded, nullptr);
    EXPECT_EQ(std::string(decoded, static_cast<std::size_t>(length)), "a b");
    first.free(decoded);
}

// A library that cannot be loaded, or is not libcurl, is a transport error naming it, not a
// crash: the network operation fails and the rest of the program goes on.
TEST(CurlLibrary, ALibraryThatCannotServeIsAReadableError) {
    struct Case {
        const char* soname;
        const char* expected;
    };
    for (const Case& c : {Case{"libcurl-missing-for-test.so.4", "could not be loaded"},
                          Case{"libc.so.6", "has no curl_global_init"}}) {
        try {
            (void)cw::http::loadCurlLibrary(c.soname);
            ADD_FAILURE() << c.soname << " loaded";
        } catch (const HttpError& error) {
            EXPECT_EQ(error.httpCode(), HttpErrorCode::transport) << c.soname;
            EXPECT_NE(error.description().find(c.soname), std::string::npos) << error.description();
            EXPECT_NE(error.description().find(c.expected), std::string::npos)
                << error.description();
        }
    }
}

} // namespace
