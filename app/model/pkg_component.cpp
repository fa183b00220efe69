/*
 * Reads, writes, edits and hashes one component with its payload, scripts and extra files. Reading
 * takes the members from a JSON object one by one and passes nested records to the readers of
 * payload items and file references, each with a context that extends the key path. Writing
 * produces the same keys again. Two visitors walk the same file references, one for changing them
 * and one for reading. A new field therefore has to be added to the reader, the writer and the
 * hash, and to both visitors if it holds a file reference.
 */
#include "app/model/pkg_component.h"

#include "app/model/hash_combine.h"
#include "app/model/pkg_installer_reading_error.h"
#include "app/model/random_uid.h"
#include "app/model/record_reader.h"
#include "app/model/record_reading.h"

#include <algorithm>

namespace cw {

const PkgComponent& PkgComponent::defaultComponent() {
    // The lambda lets a const object be filled field by field; the language runs it once even if
    // several threads make the first call together.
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
        // The order of the remaining items is kept, but references and iterators from this
        // position onwards become invalid. fileUID may itself be the uid of the removed item,
        // since it is not used after this.
        files.erase(it);
    }
}

void PkgComponent::forEachFileReference(const std::function<void(PkgFileReference&)>& visit) {
    for (auto& file : files) {
        visit(file.source);
    }
    // The list holds pointers to the optionals, so the visitor changes the component's own
    // references and not copies; absent ones are skipped.
    for (auto* script : {&preInstallScript, &postInstallScript, &builtPackageFile}) {
        if (*script) {
            visit(**script);
        }
    }
    for (auto& file : extraFiles) {
        visit(file);
    }
}

// Has to visit the same members in the same order as forEachFileReference, which a const method
// cannot call.
void PkgComponent::visitFileReferences(
    const std::function<void(const PkgFileReference&)>& visit) const {
    for (const auto& file : files) {
        visit(file.source);
    }
    for (const auto* script : {&preInstallScript, &postInstallScript, &builtPackageFile}) {
        if (*script) {
            visit(**script);
        }
    }
    for (const auto& file : extraFiles) {
        visit(file);
    }
}

// The root is stored in each reference as given, without being standardized. Capturing it by
// reference is fine because the visits end before this call returns.
void PkgComponent::updateRootURL(const std::filesystem::path& rootURL) {
    forEachFileReference([&rootURL](PkgFileReference& reference) { reference.rootURL = rootURL; });
}

PkgComponent PkgComponent::fromDictionary(const nlohmann::json& dictionary,
                                          std::optional<std::filesystem::path> rootURL,
                                          const ReadingContext& context) {
    PkgComponent component;
    // Checked before any member is read, so the error carries the key path of the component as a
    // whole.
    if (!dictionary.is_object()) {
        throw PkgInstallerReadingError::corrupted(context.keyPath(),
                                                  "must be an object, not " + kindOf(dictionary));
    }
    RecordReader record(dictionary, context);
    // Any text is a uid here; the build checks that it can name the component's folders.
    component.uid = record.requiredString("uid");
    component.name = record.requiredString("name");
    component.identifier = record.string("identifier");
    component.version = record.string("version");
    component.description = record.string("description");

    auto isObject = [](const nlohmann::json& element) { return element.is_object(); };
    if (auto files = record.arrayOf("files", isObject, "objects")) {
        // Loops by index because the position goes into the context, so an error can name the item
        // at fault.
        for (std::size_t index = 0; index < files->size(); ++index) {
            // rootURL is copied for each item and not moved, since the scripts, extra files and
            // built package still need it.
            component.files.push_back(PkgComponentFile::fromDictionary(
                (*files)[index], rootURL, context.element("files", index)));
        }
    }
    component.requireAdminPassword = record.boolean("requireAdminPassword").value_or(false);
    if (auto apps = record.arrayOf(
            "requireAppsNotRunning",
            [](const nlohmann::json& element) { return element.is_string(); }, "strings")) {
        for (const auto& element : *apps) {
            // get throws for an element that is not a string, hence the string predicate passed to
            // arrayOf.
            component.requireAppsNotRunning.push_back(element.get<std::string>());
        }
    }
    component.requireAfterInstall =
        record.storedCase("requireAfterInstall", AfterInstallBehavior::none);
    // Absent means selected. This fallback and the one for requireAdminPassword repeat the initial
    // values of the fields, so a change to one needs the other.
    component.selectedByDefault = record.boolean("selectedByDefault").value_or(true);

    // Reads one optional reference; a null pointer from the reader leaves the field empty.
    auto reference = [&](const char* key) -> std::optional<PkgFileReference> {
        if (const nlohmann::json* object = record.object(key)) {
            return PkgFileReference::fromDictionary(*object, rootURL, context.member(key));
        }
        return std::nullopt;
    };
    component.preInstallScript = reference("preInstallScript");
    component.postInstallScript = reference("postInstallScript");
    if (auto extras = record.arrayOf("extraFiles", isObject, "objects")) {
        for (std::size_t index = 0; index < extras->size(); ++index) {
            component.extraFiles.push_back(PkgFileReference::fromDictionary(
                (*extras)[index], rootURL, context.element("extraFiles", index)));
        }
    }
    component.builtPackageFile = reference("builtPackageFile");
    // Comes after the last member has been asked for, so a read of a new key belongs above this
    // line.
    record.finish();
    return component;
}

nlohmann::json PkgComponent::dictionaryRepresentation() const {
    nlohmann::json record = nlohmann::json::object();
    record["uid"] = uid;
    record["name"] = name;
    record::putIfPresent(record, "identifier", identifier);
    record::putIfPresent(record, "version", version);
    record::putIfPresent(record, "description", description);
    // Starts as an array because a default json value is null: a component without files has to
    // write [] here.
    nlohmann::json fileRecords = nlohmann::json::array();
    for (const auto& file : files) {
        fileRecords.push_back(file.dictionaryRepresentation());
    }
    record["files"] = std::move(fileRecords);
    record["requireAdminPassword"] = requireAdminPassword;
    record["requireAppsNotRunning"] = requireAppsNotRunning;
    // Stored as the raw text of the case, not as the number behind the enum.
    record["requireAfterInstall"] = std::string(rawValue(requireAfterInstall));
    record["selectedByDefault"] = selectedByDefault;
    if (preInstallScript) {
        record["preInstallScript"] = preInstallScript->dictionaryRepresentation();
    }
    if (postInstallScript) {
        record["postInstallScript"] = postInstallScript->dictionaryRepresentation();
    }
    // An explicit array again, so that having no extra files is written as [].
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

// Components that compare equal must hash equal, so nothing may be mixed in that operator==
// ignores. File references bring their own hash, which leaves out the root just as their
// comparison does.
std::size_t std::hash<cw::PkgComponent>::operator()(const cw::PkgComponent& c) const noexcept {
    std::size_t seed = 0;
    auto combineOptional = [&seed](const auto& value) {
        // Mixing in the presence flag first sets an absent text apart from a present but empty
        // one.
        cw::hashCombine(seed, value.has_value());
        if (value) {
            cw::hashCombine(seed, *value);
        }
    };
    auto combineList = [&seed](const auto& list) {
        // The length goes in first, so that it is part of the hash where one list ends and the
        // next begins.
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
