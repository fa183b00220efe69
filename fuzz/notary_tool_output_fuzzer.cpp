// Feeds arbitrary bytes, as notarytool's JSON output, to the reader the build's notarization
// steps decide by: it must read them as an object's fields or as no object, never crash.
#include "app/build/notary_tool_output.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const cw::NotaryToolOutput answer =
        cw::readNotaryToolOutput(std::string(reinterpret_cast<const char*>(data), size));
    (void)answer.isLogNotYetAvailable();
    return 0;
}
