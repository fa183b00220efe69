#include "app/model/pkg_component_file.h"

#include "app/model/hash_combine.h"
#include "app/model/path_text.h"
#include "app/model/pkg_installer_reading_error.h"
#include "app/model/random_uid.h"

#include <array>
#include <string_view>
#include <utility>

namespace cw {

PkgComponentFile::PkgComponentFile(PkgFileReference source)
    : uid(randomUID()), source(std::move(source)) {
    destination = defaultDestination(this->source);
}

std::string PkgComponentFile::defaultDestination(const PkgFileReference& source) {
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
    std::string extension = pathExtension(*source.path);
    for (const auto& [ext, folder] : kFolders) {
        if (!extension.empty() && extension == ext) {
            return std::string(folder);
        }
    }
    return "/";
}

PkgComponentFile PkgComponentFile::fromDictionary(const nlohmann::json& dictionary,
                                                  std::optional<std::filesystem::path> rootURL) {
    using Code = PkgInstallerReadingError::Code;
    if (!dictionary.is_object()) {
        throw PkgInstallerReadingError(Code::corrupted);
    }
    auto source = dictionary.find("source");
    if (source == dictionary.end() || !source->is_object()) {
        throw PkgInstallerReadingError(Code::corrupted);
    }
    auto destination = dictionary.find("destination");
    if (destination == dictionary.end() || !destination->is_string()) {
        throw PkgInstallerReadingError(Code::corrupted);
    }
    auto uid = dictionary.find("uid");
    // Uids name folders of a build, so only the form randomUID gives is accepted.
    if (uid == dictionary.end() || !uid->is_string() ||
        !isWellFormedUID(uid->get_ref<const std::string&>())) {
        throw PkgInstallerReadingError(Code::corrupted);
    }
    return PkgComponentFile(uid->get<std::string>(),
                            PkgFileReference::fromDictionary(*source, std::move(rootURL)),
                            destination->get<std::string>());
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
    cw::hashCombine(seed, file.source);
    cw::hashCombine(seed, file.destination);
    return seed;
}
