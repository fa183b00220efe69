#include "app/model/pkg_component.h"

#include "app/model/hash_combine.h"
#include "app/model/pkg_installer_reading_error.h"
#include "app/model/random_uid.h"
#include "app/model/record_reading.h"

#include <algorithm>

namespace cw {

const PkgComponent& PkgComponent::defaultComponent() {
    static const PkgComponent kDefault = [] {
        PkgComponent component;
        component.uid = randomUID();
        component.name = "Package";
        return component;
    }();
    return kDefault;
}

void PkgComponent::removeFile(const std::string& fileUID) {
    auto it = std::find_if(files.begin(), files.end(),
                           [&](const PkgComponentFile& file) { return file.uid == fileUID; });
    if (it != files.end()) {
        files.erase(it);
    }
}

void PkgComponent::forEachFileReference(const std::function<void(PkgFileReference&)>& visit) {
    for (auto& file : files) {
        visit(file.source);
    }
    for (auto* script : {&preInstallScript, &postInstallScript, &builtPackageFile}) {
        if (*script) {
            visit(**script);
        }
    }
    for (auto& file : extraFiles) {
        visit(file);
    }
}

void PkgComponent::updateRootURL(const std::filesystem::path& rootURL) {
    forEachFileReference([&rootURL](PkgFileReference& reference) { reference.rootURL = rootURL; });
}

PkgComponent PkgComponent::fromDictionary(const nlohmann::json& dictionary,
                                          std::optional<std::filesystem::path> rootURL) {
    using Code = PkgInstallerReadingError::Code;
    PkgComponent component;
    auto uid = record::string(dictionary, "uid");
    auto name = record::string(dictionary, "name");
    // Uids name folders of a build, so only the form randomUID gives is accepted.
    if (!uid || !name || !isWellFormedUID(*uid)) {
        throw PkgInstallerReadingError(Code::corrupted);
    }
    component.uid = std::move(*uid);
    component.name = std::move(*name);
    component.identifier = record::string(dictionary, "identifier");
    component.version = record::string(dictionary, "version");
    component.description = record::string(dictionary, "description");

    auto isObject = [](const nlohmann::json& element) { return element.is_object(); };
    if (auto files = record::arrayOf(dictionary, "files", isObject)) {
        for (const auto& element : *files) {
            component.files.push_back(PkgComponentFile::fromDictionary(element, rootURL));
        }
    }
    component.requireAdminPassword =
        record::boolean(dictionary, "requireAdminPassword").value_or(false);
    if (auto apps =
            record::arrayOf(dictionary, "requireAppsNotRunning",
                            [](const nlohmann::json& element) { return element.is_string(); })) {
        for (const auto& element : *apps) {
            component.requireAppsNotRunning.push_back(element.get<std::string>());
        }
    }
    component.requireAfterInstall =
        record::storedCase<AfterInstallBehavior>(dictionary, "requireAfterInstall")
            .value_or(AfterInstallBehavior::none);
    component.selectedByDefault = record::boolean(dictionary, "selectedByDefault").value_or(true);

    auto reference = [&](const char* key) -> std::optional<PkgFileReference> {
        if (const nlohmann::json* object = record::object(dictionary, key)) {
            return PkgFileReference::fromDictionary(*object, rootURL);
        }
        return std::nullopt;
    };
    component.preInstallScript = reference("preInstallScript");
    component.postInstallScript = reference("postInstallScript");
    if (auto extras = record::arrayOf(dictionary, "extraFiles", isObject)) {
        for (const auto& element : *extras) {
            component.extraFiles.push_back(PkgFileReference::fromDictionary(element, rootURL));
        }
    }
    component.builtPackageFile = reference("builtPackageFile");
    return component;
}

nlohmann::json PkgComponent::dictionaryRepresentation() const {
    nlohmann::json record = nlohmann::json::object();
    record["uid"] = uid;
    record["name"] = name;
    record::putIfPresent(record, "identifier", identifier);
    record::putIfPresent(record, "version", version);
    record::putIfPresent(record, "description", description);
    nlohmann::json fileRecords = nlohmann::json::array();
    for (const auto& file : files) {
        fileRecords.push_back(file.dictionaryRepresentation());
    }
    record["files"] = std::move(fileRecords);
    record["requireAdminPassword"] = requireAdminPassword;
    record["requireAppsNotRunning"] = requireAppsNotRunning;
    record["requireAfterInstall"] = std::string(rawValue(requireAfterInstall));
    record["selectedByDefault"] = selectedByDefault;
    if (preInstallScript) {
        record["preInstallScript"] = preInstallScript->dictionaryRepresentation();
    }
    if (postInstallScript) {
        record["postInstallScript"] = postInstallScript->dictionaryRepresentation();
    }
    nlohmann::json extras = nlohmann::json::array();
    for (const auto& file : extraFiles) {
        extras.push_back(file.dictionaryRepresentation());
    }
    record["extraFiles"] = std::move(extras);
    if (builtPackageFile) {
        record["builtPackageFile"] = builtPackageFile->dictionaryRepresentation();
    }
    return record;
}

} // namespace cw

std::size_t std::hash<cw::PkgComponent>::operator()(const cw::PkgComponent& c) const noexcept {
    std::size_t seed = 0;
    auto combineOptional = [&seed](const auto& value) {
        cw::hashCombine(seed, value.has_value());
        if (value) {
            cw::hashCombine(seed, *value);
        }
    };
    auto combineList = [&seed](const auto& list) {
        cw::hashCombine(seed, list.size());
        for (const auto& element : list) {
            cw::hashCombine(seed, element);
        }
    };
    cw::hashCombine(seed, c.uid);
    cw::hashCombine(seed, c.name);
    combineOptional(c.identifier);
    combineOptional(c.version);
    combineOptional(c.description);
    combineList(c.files);
    combineOptional(c.builtPackageFile);
    cw::hashCombine(seed, c.requireAdminPassword);
    combineList(c.requireAppsNotRunning);
    cw::hashCombine(seed, c.requireAfterInstall);
    cw::hashCombine(seed, c.selectedByDefault);
    combineOptional(c.preInstallScript);
    combineOptional(c.postInstallScript);
    combineList(c.extraFiles);
    return seed;
}
