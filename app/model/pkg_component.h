// One component package of an installer: a payload of files with its package
// identity, scripts and requirements, or instead an already built package.
//
// A plain value; one thread at a time per value. Reading a record fails with
// PkgInstallerReadingError (corrupted) when "uid" or "name" is missing or a
// payload item cannot be read; every other member falls back to its default,
// with a warning into the reading context.
#pragma once

#include "app/model/model_enums.h"
#include "app/model/pkg_component_file.h"
#include "app/model/pkg_file_reference.h"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <vector>

namespace cw {

struct PkgComponent {
    std::string uid;
    std::string name;
    std::optional<std::string> identifier;
    std::optional<std::string> version;
    std::optional<std::string> description;
    // Payload items, in order.
    std::vector<PkgComponentFile> files;
    // An already built component package used instead of the payload.
    std::optional<PkgFileReference> builtPackageFile;
    bool requireAdminPassword = false;
    // Bundle identifiers of applications that must not be running, in order.
    std::vector<std::string> requireAppsNotRunning;
    AfterInstallBehavior requireAfterInstall = AfterInstallBehavior::none;
    bool selectedByDefault = true;
    std::optional<PkgFileReference> preInstallScript;
    std::optional<PkgFileReference> postInstallScript;
    // Files the scripts use, in order.
    std::vector<PkgFileReference> extraFiles;

    // The one shared default component named "Package", made once per process
    // (any thread) with a uid drawn at that moment; installers that fall back to
    // it all get an identical copy, uid included.
    [[nodiscard]] static const PkgComponent& defaultComponent();

    // Removes the first payload item whose uid is `uid`; nothing when none has it.
    void removeFile(const std::string& uid);

    // Gives every file reference of the component the root `rootURL` (the folder
    // of the project document): payload sources, scripts, extra files and the
    // built package. Paths are not changed.
    void updateRootURL(const std::filesystem::path& rootURL);
    // Calls `visit` with each file reference of the component, in the order above.
    void forEachFileReference(const std::function<void(PkgFileReference&)>& visit);
    // The same references, in the same order, for reading only.
    void visitFileReferences(const std::function<void(const PkgFileReference&)>& visit) const;

    // Reads a component record; its file references take `rootURL`. The uid may be
    // any text (the build checks it can name a folder). Throws
    // PkgInstallerReadingError (corrupted) naming the key path within `context`.
    [[nodiscard]] static PkgComponent fromDictionary(const nlohmann::json& dictionary,
                                                     std::optional<std::filesystem::path> rootURL,
                                                     const ReadingContext& context = {});
    // The component record; lists are always written, absent optionals left out.
    [[nodiscard]] nlohmann::json dictionaryRepresentation() const;

    // All fourteen fields; file references compare by path alone.
    friend bool operator==(const PkgComponent&, const PkgComponent&) = default;
};

} // namespace cw

template <> struct std::hash<cw::PkgComponent> {
    std::size_t operator()(const cw::PkgComponent& component) const noexcept;
};
