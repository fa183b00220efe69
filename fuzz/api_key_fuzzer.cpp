// Feeds arbitrary text, as an App Store Connect .p8 key file, to the key check and the token
// maker: a key that is no P-256 private key must be refused with NotaryError, and one that is
// accepted must sign a token; never a crash.
#include "platform/notary/api_key_token.h"
#include "platform/notary/notary_error.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const cw::notary::ApiKey key{"ABCDEFGHIJ", "69a6de70-0000-47e3-e053-5b8c7c11a4d1",
                                 std::string(reinterpret_cast<const char*>(data), size)};
    try {
        cw::notary::checkApiKey(key);
    } catch (const cw::notary::NotaryError&) {
        return 0;
    }
    // An accepted key signs: a refusal here is a fault of the check above.
    const std::string token = cw::notary::makeApiKeyToken(key, std::chrono::system_clock::now());
    if (token.empty())
        std::abort();
    return 0;
}
