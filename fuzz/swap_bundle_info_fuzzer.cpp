// Feeds arbitrary bytes to the swap step's Info.plist reading (XML or binary property lists);
// any outcome but the values or none is a fault.
#include "update-helpers/installer/swap/bundle_swap.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    (void)cw::update_helpers::parseBundleInfo(
        std::string(reinterpret_cast<const char*>(data), size));
    return 0;
}
