// Feeds arbitrary bytes, as a signing identity's PKCS#12 file, to the identity reader: it must
// give an identity, no identity (a wrong password) or an IdentityError, never crash.
//
// The first byte chooses the password tried: none, or a short one.
#include "platform/tools/signing/identity_error.h"
#include "platform/tools/signing/identity_store.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const std::string password = data[0] % 2 == 0 ? "" : "secret";
    const std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    try {
        (void)cw::tools::identityFromPkcs12(bytes, password, "fuzz.p12");
    } catch (const cw::tools::IdentityError&) {
    }
    return 0;
}
