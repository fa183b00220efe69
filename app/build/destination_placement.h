// Puts a finished product at a build's destination without ever destroying more than a file or a
// link that is there, and never leaving a half-written package behind.
//
// The product reaches the destination by one rename inside the destination's folder: a product
// on another file system is first copied into a private scratch folder (".cratewright-" and six
// random characters) beside the destination, flushed, and renamed from there; a tool that writes
// the product itself (the signing tool) writes into that folder too. A full disk or an
// interruption thus leaves whatever was at the destination as it was, and removing the scratch
// folder removes every partial file, the tools' own hidden ones included.
//
// One thread at a time. Failures throw ov::OVError of the POSIX domain naming the path concerned;
// a folder at the destination is never replaced (EISDIR).
#pragma once

#include <filesystem>

namespace cw {

class DestinationPlacement {
public:
    explicit DestinationPlacement(std::filesystem::path destination);
    // Removes the scratch folder, when one was made.
    ~DestinationPlacement();
    DestinationPlacement(const DestinationPlacement&) = delete;
    DestinationPlacement& operator=(const DestinationPlacement&) = delete;

    [[nodiscard]] const std::filesystem::path& destination() const { return m_destination; }

    // A file name in the scratch folder (made on first use) where a tool may write the product;
    // nothing is at it yet.
    [[nodiscard]] std::filesystem::path scratchFile();

    // Moves the complete `product` to the destination, replacing a file or link there: by rename
    // when it lies on the destination's file system, else by a flushed copy into the scratch
    // folder and a rename from there. `product` and the scratch folder are gone afterwards.
    void place(const std::filesystem::path& product);

    // Removes the scratch folder and everything in it. Never throws.
    void removeScratch() noexcept;

private:
    std::filesystem::path m_destination;
    std::filesystem::path m_scratchFolder;
};

} // namespace cw
