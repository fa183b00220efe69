/*
 * Makes, reads, writes and hashes one payload item. A new item draws a random uid and gets its
 * install folder from the extension of its source, while an item read from a record takes uid,
 * source and destination from there without any default. The hash covers the same three fields as
 * the comparison.
 */
#include "app/model/pkg_component_file.h"

#include "app/model/hash_combine.h"
#include "app/model/path_text.h"
#include "app/model/pkg_installer_reading_error.h"
#include "app/model/random_uid.h"
#include "app/model/record_reader.h"

#include <array>
#include <string_view>
#include <utility>

namespace cw {

PkgComponentFile::PkgComponentFile(PkgFileReference source)
    : uid(randomUID()), source(std::move(source)) {
    // The parameter hides the member of the same name and has been moved from by now, so this-> is
    // needed to look at the path.
    destination = defaultDestination(this->source);
}

std::string PkgComponentFile::defaultDestination(const PkgFileReference& source) {
    // Matching is exact, so "ttf" finds "/Library/Fonts" but "TTF" falls through to "/".
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 8> kFolders{{
        {"app", "/Applications"},
        {"component", "/Library/Components"},
        {"saver", "/Library/Screen Savers"},
        {"ttf", "/Library/Fonts"},
        {"dfont", "/Library/Fonts"},
        {"mdimporter", "/Library/Spotlight"},
        {"qlgenerator", "/Library/QuickLook"},
        {"prefPane", "/Library/PreferencePanes"},
    }};
    if (!source.path) {
        return "/";
    }
    // Only the last component counts: "Fonts/Text.ttf" gives "ttf", whatever the folders above are
    // called.
    std::string extension = pathExtension(*source.path);
    for (const auto& [ext, folder] : kFolders) {
        if (!extension.empty() && extension == ext) {
            return std::string(folder);
        }
    }
    return "/";
}

PkgComponentFile PkgComponentFile::fromDictionary(const nlohmann::json& dictionary,
                                                  std::optional<std::filesystem::path> rootURL,
                                                  const ReadingContext& context) {
    if (!dictionary.is_object()) {
        throw PkgInstallerReadingError::corrupted(context.keyPath(),
                                                  "must be an object, not " + kindOf(dictionary));
    }
    RecordReader record(dictionary, context);
    // The required members are read in the order source, destination, uid; a record lacking
    // several is reported for the first of them.
    const nlohmann::json& source = record.requiredObject("source");
    std::string destination = record.requiredString("destination");
    // The uid only tells payload items apart; it never becomes a path, so any text will do.
    std::string uid = record.requiredString("uid");
    record.finish();
    // This is the last use of uid, rootURL and destination, so they are moved into the item.
    return PkgComponentFile(
        std::move(uid),
        PkgFileReference::fromDictionary(source, std::move(rootURL), context.member("source")),
        std::move(destination));
}

nlohmann::json PkgComponentFile::dictionaryRepresentation() const {
    nlohmann::json record = nlohmann::json::object();
    record["uid"] = uid;
    record["source"] = source.dictionaryRepresentation();
    record["destination"] = destination;
    return record;
}

} // namespace cw

std::size_t
std::hash<cw::PkgComponentFile>::operator()(const cw::PkgComponentFile& file) const noexcept {
    std::size_t seed = 0;
    cw::hashCombine(seed, file.uid);
    // Hashes the source by path alone, in line with its comparison; two items that differ only in
    // root hash alike.
    cw::hashCombine(seed, file.source);
    cw::hashCombine(seed, file.destination);
    return seed;
}
