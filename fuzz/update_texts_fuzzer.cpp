// Feeds arbitrary text, as the update feed's dates, sizes and version texts, to their readers and
// to the version comparison: they must never crash, and comparing two versions must give the
// opposite answer when the two change places.
//
// The input is cut at its first NUL byte into two texts (the second empty when there is none).
#include "update/update_item.h"
#include "update/version_comparison.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t cut = input.find('\0');
    const std::string_view a = input.substr(0, cut);
    const std::string_view b =
        cut == std::string_view::npos ? std::string_view() : input.substr(cut + 1);

    (void)ov::OVUpdateDateFromString(a);
    (void)ov::OVUpdateSizeFromString(a);
    (void)ov::OVUpdateSplitVersionString(a);

    if (ov::OVUpdateCompareVersions(a, b) != -ov::OVUpdateCompareVersions(b, a))
        std::abort();
    const ov::OVVersionNumber first = ov::OVVersionNumber::versionNumberWithString(a);
    const ov::OVVersionNumber second = ov::OVVersionNumber::versionNumberWithString(b);
    if (first.compare(second) != -second.compare(first))
        std::abort();
    (void)ov::OVVersionNumber::parseAsMajorMinorPatch(a);
    return 0;
}
