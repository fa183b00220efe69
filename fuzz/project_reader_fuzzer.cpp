// Feeds arbitrary bytes to the project reader as the contents of a project
// file. Reading may fail only with the system's errors; a document that reads
// must reach a fixed point: after one write, writing what is read back gives
// the same text. (The first write may normalise: "architectures" naming no known
// architecture reads as an empty set, which is written as "" and reads as "all".)
#include "app/model/pkg_installer.h"
#include "app/model/pkg_installer_reading_error.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <unistd.h>

namespace {

// Kept for the life of the process (never destroyed), so the exit handler that
// removes its folder can still read it.
const std::filesystem::path& scratchFile() {
    static const std::filesystem::path* kFile = [] {
        std::string folder =
            (std::filesystem::temp_directory_path() / "cw-project-fuzz-XXXXXX").string();
        if (!mkdtemp(folder.data())) {
            std::abort();
        }
        auto* file = new std::filesystem::path(std::filesystem::path(folder) / "Fuzz.cratewright");
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(scratchFile().parent_path(), ignored);
        });
        return file;
    }();
    return *kFile;
}

bool hasControlCharacter(const std::string& text) {
    return std::any_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x20; });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    {
        std::ofstream out(scratchFile(), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    std::unique_ptr<cw::PkgInstaller> installer;
    std::vector<cw::ReadingWarning> warnings;
    try {
        installer = cw::PkgInstaller::read(scratchFile(), &warnings);
    } catch (const ov::OVError& error) {
        // What the tool prints about a document is one line of text, whatever the document.
        if (hasControlCharacter(error.failureReason())) {
            std::abort();
        }
        return 0;
    }
    for (const cw::ReadingWarning& warning : warnings) {
        if (hasControlCharacter(warning.text())) {
            std::abort();
        }
    }
    const auto rewritten = [](const std::string& text) {
        return cw::PkgInstaller::fromDictionary(nlohmann::json::parse(text)["installer"],
                                                scratchFile())
            ->documentText();
    };
    const std::string normalised = rewritten(installer->documentText());
    if (rewritten(normalised) != normalised) {
        std::abort();
    }
    return 0;
}
