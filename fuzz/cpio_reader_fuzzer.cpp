// Feeds arbitrary bytes to the cpio (odc) reader, entry by entry with their data.
#include "platform/pkg/cpio_reader.h"
#include "platform/pkg/pkg_error.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    try {
        cw::pkg::CpioReader reader(cw::pkg::memoryByteReader(bytes));
        while (auto entry = reader.next()) {
            if (entry->path.size() % 2 == 0)
                reader.readData([](std::string_view) {});
        }
    } catch (const cw::pkg::PkgError&) {
    }
    return 0;
}
