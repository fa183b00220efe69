// Writes a product archive (what productbuild makes): the Distribution, the
// resources and each component package the Distribution names, as one xar.
//
// Blocks while it works; one thread. Failures throw PkgError naming what is wrong — a Distribution
// that is not XML, a package it names that is not in any package folder or is not a flat package —
// and leave nothing at the output path.
//
// Each component becomes a "Name.pkg" folder holding its entries: Payload and
// Scripts stored as they are (already compressed), the others zlib-encoded. The
// Distribution's references become "#Name.pkg" (percent-encoded) with the
// component's installKBytes, so Installer resolves them inside the archive.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace cw::pkg {

struct ProductArchiveOptions {
    std::filesystem::path distribution;
    std::vector<std::filesystem::path> packagePaths; // searched in order
    std::optional<std::filesystem::path> resources;
    std::optional<std::string> identifier; // adds <product id=… version=…/>
    std::optional<std::string> version;
    // For a reproducible product: the archive's creation time, and the latest modification time
    // recorded for a resource (later ones are recorded as this).
    std::optional<std::int64_t> sourceDateEpoch;
};

// Returns the file names of the components it put in, in Distribution order.
std::vector<std::string> writeProductArchive(const ProductArchiveOptions& options,
                                             const std::filesystem::path& output);

} // namespace cw::pkg
