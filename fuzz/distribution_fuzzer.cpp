// Feeds arbitrary text to the Distribution reader and its rewriting: it must refuse it with
// PkgError, never crash; what it accepts it must write back.
#include "platform/pkg/pkg_error.h"
#include "platform/pkg/product_distribution.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        cw::pkg::ProductDistribution distribution(
            std::string_view(reinterpret_cast<const char*>(data), size));
        for (const std::string& name : distribution.packageFileNames())
            distribution.resolvePackage(name, 12, "1.0");
        distribution.setProduct("com.example.fuzz", "1");
        (void)distribution.xml();
    } catch (const cw::pkg::PkgError&) {
    }
    return 0;
}
