// Feeds arbitrary bytes to the Bom reader: it must refuse them with PkgError, never crash.
#include "platform/pkg/bom_reader.h"
#include "platform/pkg/pkg_error.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        const cw::pkg::BomReader reader(
            std::string_view(reinterpret_cast<const char*>(data), size));
        std::size_t total = 0;
        for (const auto& entry : reader.entries())
            total += entry.path.size();
        (void)total;
    } catch (const cw::pkg::PkgError&) {
    }
    return 0;
}
