// Feeds arbitrary text to the PackageInfo reader: it must refuse it with PkgError, never crash.
#include "platform/pkg/package_info.h"
#include "platform/pkg/pkg_error.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        const cw::pkg::PackageInfo info = cw::pkg::PackageInfo::fromXml(
            std::string_view(reinterpret_cast<const char*>(data), size));
        // What is read must write back as a document.
        (void)info.xml();
    } catch (const cw::pkg::PkgError&) {
    }
    return 0;
}
