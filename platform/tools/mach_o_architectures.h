// The processor architectures of a Mach-O file, thin or universal ("fat"), by their usual names.
//
// Any thread. A file that is not Mach-O, or whose headers run past its end, throws
// std::runtime_error naming the file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace cw::tools {

// "x86_64", "arm64", "arm64e", "i386", ... in the order the file lists them.
[[nodiscard]] std::vector<std::string> machOArchitectures(const std::filesystem::path& path);

// The name of a CPU type and subtype pair ("unknown" for pairs we do not know).
[[nodiscard]] std::string architectureName(std::uint32_t cpuType, std::uint32_t cpuSubtype);

} // namespace cw::tools
