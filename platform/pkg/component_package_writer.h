// Writes a component package (what pkgbuild makes): a xar archive holding the
// Payload, Bom, PackageInfo and, when there are scripts, Scripts of a folder tree.
//
// Blocks while it works; call from one thread (compression runs on worker
// threads of its own). Failures throw PkgError naming the file concerned — a
// missing root, an unreadable file, a file the odc Payload cannot hold (8 GiB
// or more), a file that changes size while it is read — and leave nothing at
// the output path. The output is put in place only once it is complete.
//
// Each file of the root is read once: the same bytes feed the cpio stream, the
// Bom's CRC and the sizes. Memory stays bounded by the compression window, not
// by the payload's size. Every path is owned by root:wheel (0:0).
#pragma once

#include "platform/pkg/package_info.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace cw::pkg {

enum class PayloadCompression { gzip, pbzx };

struct ComponentPackageOptions {
    std::filesystem::path root;
    std::optional<std::filesystem::path> scripts;
    std::string identifier;
    std::string version;
    std::string installLocation = "/";
    std::optional<std::string> minimumSystemVersion;
    PayloadCompression compression = PayloadCompression::gzip;
    std::vector<PackageBundle> bundles;
    std::string generatorVersion;
    unsigned threads = 0; // 0: one per CPU this process may run on
    // For a reproducible package: the archive's creation time, and the latest modification time
    // recorded for any path (later ones are recorded as this).
    std::optional<std::int64_t> sourceDateEpoch;
};

struct ComponentPackageSummary {
    std::uint64_t numberOfFiles = 0;
    std::uint64_t installKBytes = 0;
    bool hasScripts = false;
};

ComponentPackageSummary writeComponentPackage(const ComponentPackageOptions& options,
                                              const std::filesystem::path& output);

} // namespace cw::pkg
