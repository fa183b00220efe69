// Feeds arbitrary bytes to the Mach-O header reader (thin and universal files): it must refuse
// them with std::runtime_error, never crash or read past the file.
#include "fuzz/memory_file.h"
#include "platform/tools/mach_o_architectures.h"

#include <cstddef>
#include <cstdint>
#include <stdexcept>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static cw::fuzzing::MemoryFile file;
    if (!file.hold(data, size))
        return 0;
    try {
        (void)cw::tools::machOArchitectures(file.path());
    } catch (const std::runtime_error&) {
    }
    return 0;
}
