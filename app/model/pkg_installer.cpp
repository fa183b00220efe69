#include "app/model/pkg_installer.h"

#include "app/model/path_text.h"
#include "app/model/pkg_installer_reading_error.h"
#include "app/model/random_uid.h"
#include "app/model/record_reading.h"
#include "app/model/text_helpers.h"
#include "foundation/atomic_file.h"
#include "foundation/file_manager.h"
#include "foundation/notification_center.h"
#include "foundation/ov_error.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <system_error>

namespace cw {
namespace {

using Code = PkgInstallerReadingError::Code;

void post(const std::string& name, const PkgInstaller* installer) {
    ov::NotificationCenter::defaultCenter().post(name, installer);
}

// The members of a set record: the stored texts of `text` split at every ",";
// pieces that are no stored text (blank or empty ones included) are dropped.
template <class E> StoredSet<E> readStoredSet(const std::string& text) {
    StoredSet<E> result;
    size_t start = 0;
    while (true) {
        size_t comma = text.find(',', start);
        std::string_view piece = std::string_view(text).substr(
            start, comma == std::string::npos ? std::string::npos : comma - start);
        if (auto value = fromRawValue<E>(piece)) {
            result.insert(*value);
        }
        if (comma == std::string::npos) {
            break;
        }
        start = comma + 1;
    }
    return result;
}

template <class E> std::string joinedStoredTexts(const StoredSet<E>& set) {
    std::string text;
    for (const std::string& piece : rawValues(set)) {
        if (!text.empty()) {
            text += ',';
        }
        text += piece;
    }
    return text;
}

std::optional<PkgFileReference> referenceIn(const nlohmann::json& dictionary, const char* key,
                                            const std::optional<std::filesystem::path>& root) {
    if (const nlohmann::json* object = record::object(dictionary, key)) {
        return PkgFileReference::fromDictionary(*object, root);
    }
    return std::nullopt;
}

std::optional<std::filesystem::path> folderOf(const std::optional<std::filesystem::path>& url) {
    if (!url) {
        return std::nullopt;
    }
    return standardizedDocumentFolder(*url);
}

} // namespace

// --- Options ---------------------------------------------------------------

// The options record keeps the highest accepted OS version under this key.
static constexpr const char* kMaxOSVersionKey = "maxOSVersion";

PkgInstaller::Options
PkgInstaller::Options::fromDictionary(const nlohmann::json& dictionary,
                                      const std::optional<std::filesystem::path>& documentURL) {
    Options options;
    options.installChoiceCustomization =
        record::storedCase<InstallChoiceCustomization>(dictionary, "installChoiceCustomization")
            .value_or(InstallChoiceCustomization::always);
    if (auto text = record::string(dictionary, "minOSVersion")) {
        options.minOSVersion = ov::OperatingSystemVersion::fromString(*text);
    }
    if (auto text = record::string(dictionary, kMaxOSVersionKey)) {
        options.maxOSVersion = ov::OperatingSystemVersion::fromString(*text);
    }
    if (auto text = record::string(dictionary, "architectures"); text && !text->empty()) {
        options.architectures = readStoredSet<ProcessorArchitecture>(*text);
    }
    if (auto text = record::string(dictionary, "allowedDestinations")) {
        options.allowedDestinations = readStoredSet<AllowedDestination>(*text);
    }
    options.minMemoryGB = record::integer(dictionary, "minMemoryGB").value_or(0);
    // Older documents kept the installer script under "installCheckScript"; it wins.
    auto root = folderOf(documentURL);
    options.installScript = referenceIn(dictionary, "installCheckScript", root);
    if (!options.installScript) {
        options.installScript = referenceIn(dictionary, "installScript", root);
    }
    options.installScriptAllowsExternalScripts =
        record::boolean(dictionary, "installScriptAllowsExternalScripts").value_or(false);
    options.installCheckExpression = record::string(dictionary, "installCheckExpression");
    options.enableUserFolderDestinationExpression =
        record::string(dictionary, "enableUserFolderDestinationExpression");
    options.enableStartupDiskDestinationExpression =
        record::string(dictionary, "enableStartupDiskDestinationExpression");
    options.enableAnyDiskDestinationExpression =
        record::string(dictionary, "enableAnyDiskDestinationExpression");
    return options;
}

nlohmann::json PkgInstaller::Options::dictionaryRepresentation() const {
    nlohmann::json record = nlohmann::json::object();
    record["installChoiceCustomization"] = std::string(rawValue(installChoiceCustomization));
    if (minOSVersion) {
        record["minOSVersion"] = minOSVersion->string();
    }
    if (maxOSVersion) {
        record[kMaxOSVersionKey] = maxOSVersion->string();
    }
    // Both sets are written in ascending order of their stored texts, so saving
    // an unchanged project twice gives identical files.
    record["architectures"] = joinedStoredTexts(architectures);
    record["allowedDestinations"] = joinedStoredTexts(allowedDestinations);
    if (minMemoryGB > 0) {
        record["minMemoryGB"] = minMemoryGB;
    }
    if (installScript) {
        record["installScript"] = installScript->dictionaryRepresentation();
    }
    record["installScriptAllowsExternalScripts"] = installScriptAllowsExternalScripts;
    record::putIfPresent(record, "installCheckExpression", installCheckExpression);
    record::putIfPresent(record, "enableUserFolderDestinationExpression",
                         enableUserFolderDestinationExpression);
    record::putIfPresent(record, "enableStartupDiskDestinationExpression",
                         enableStartupDiskDestinationExpression);
    record::putIfPresent(record, "enableAnyDiskDestinationExpression",
                         enableAnyDiskDestinationExpression);
    return record;
}

// --- WindowOptions -----------------------------------------------------------

PkgInstaller::WindowOptions
PkgInstaller::WindowOptions::fromDictionary(const nlohmann::json& dictionary) {
    WindowOptions options;
    options.backgroundImageFile = referenceIn(dictionary, "backgroundImageFile", std::nullopt);
    options.darkBackgroundImageFile =
        referenceIn(dictionary, "darkBackgroundImageFile", std::nullopt);
    options.backgroundImagePosition =
        record::storedCase<WindowBackgroundPosition>(dictionary, "backgroundImagePosition")
            .value_or(WindowBackgroundPosition::left);
    options.backgroundImageScaling =
        record::storedCase<WindowBackgroundScaling>(dictionary, "backgroundImageScaling")
            .value_or(WindowBackgroundScaling::proportional);
    options.backgroundImageDimmed =
        record::boolean(dictionary, "backgroundImageDimmed").value_or(false);
    return options;
}

nlohmann::json PkgInstaller::WindowOptions::dictionaryRepresentation() const {
    nlohmann::json record = nlohmann::json::object();
    if (backgroundImageFile) {
        record["backgroundImageFile"] = backgroundImageFile->dictionaryRepresentation();
    }
    if (darkBackgroundImageFile) {
        record["darkBackgroundImageFile"] = darkBackgroundImageFile->dictionaryRepresentation();
    }
    record["backgroundImagePosition"] = std::string(rawValue(backgroundImagePosition));
    record["backgroundImageScaling"] = std::string(rawValue(backgroundImageScaling));
    record["backgroundImageDimmed"] = backgroundImageDimmed;
    return record;
}

// --- LocalizedContentFile ----------------------------------------------------

PkgInstaller::LocalizedContentFile
PkgInstaller::LocalizedContentFile::fromDictionary(LocalizedContentFileIdentifier identifier,
                                                   const nlohmann::json& dictionary) {
    LocalizedContentFile content(identifier);
    for (const auto& [locale, value] : dictionary.items()) {
        if (!value.is_object()) {
            throw PkgInstallerReadingError(Code::corrupted);
        }
        content.locales.insert(locale);
        content.fileByLocale[locale] = PkgFileReference::fromDictionary(value, std::nullopt);
    }
    return content;
}

namespace {} // namespace

std::optional<ov::ContentType> PkgInstaller::LocalizedContentFile::contentType() const {
    if (fileByLocale.empty()) {
        return std::nullopt;
    }
    const PkgFileReference& reference = fileByLocale.begin()->second;
    if (auto url = reference.url()) {
        if (auto type = ov::FileManager::contentType(*url)) {
            return type;
        }
    }
    if (!reference.path) {
        return std::nullopt;
    }
    std::string extension = lowercasedASCII(pathExtension(*reference.path));
    if (extension.empty()) {
        return std::nullopt;
    }
    if (extension == "rtf") {
        return ov::ContentType::rtf();
    }
    if (extension == "rtfd") {
        return ov::ContentType::rtfd();
    }
    if (extension == "html") {
        return ov::ContentType::html();
    }
    if (extension == "txt" || extension == "text") {
        return ov::ContentType::plainText();
    }
    auto type = ov::ContentType::withFilenameExtension(extension);
    if (type && type->conforms(ov::ContentType::data())) {
        return type;
    }
    return std::nullopt;
}

bool PkgInstaller::LocalizedContentFile::hasMixedFileTypes() const {
    auto type = contentType();
    if (!type) {
        return false;
    }
    std::string preferred = lowercasedASCII(type->preferredFilenameExtension());
    for (const std::string& locale : locales) {
        auto entry = fileByLocale.find(locale);
        if (entry == fileByLocale.end()) {
            continue;
        }
        auto url = entry->second.url();
        if (!url) {
            continue;
        }
        if (preferred.empty() || preferred != lowercasedASCII(pathExtension(url->string()))) {
            return true;
        }
    }
    return false;
}

nlohmann::json PkgInstaller::LocalizedContentFile::dictionaryRepresentation() const {
    nlohmann::json record = nlohmann::json::object();
    for (const auto& [locale, reference] : fileByLocale) {
        record[locale] = reference.dictionaryRepresentation();
    }
    return record;
}

// --- PkgInstaller -------------------------------------------------------------

const std::string& PkgInstaller::ComponentsDidChange() {
    static const std::string kName = "com.orvanegroup.cratewright.PkgInstaller.ComponentsDidChange";
    return kName;
}

const std::string& PkgInstaller::NameDidChange() {
    static const std::string kName = "com.orvanegroup.cratewright.PkgInstaller.NameDidChange";
    return kName;
}

PkgInstaller::PkgInstaller() : m_uid(randomUID()), m_components{PkgComponent::defaultComponent()} {}

void PkgInstaller::setName(std::string name) {
    m_name = std::move(name);
    post(NameDidChange(), this);
}

void PkgInstaller::setComponents(std::vector<PkgComponent> components) {
    m_components = std::move(components);
    if (m_components.empty()) {
        m_components.push_back(PkgComponent::defaultComponent());
    }
    post(ComponentsDidChange(), this);
}

std::unique_ptr<PkgInstaller> PkgInstaller::copy() const {
    auto copy = std::make_unique<PkgInstaller>();
    copy->setName(m_name);
    copy->suggestedFilePath = suggestedFilePath;
    copy->identifier = identifier;
    copy->version = version;
    copy->gatekeeperScheme = gatekeeperScheme;
    copy->codeSigningIdentity = codeSigningIdentity;
    copy->notarizationIdentity = notarizationIdentity;
    copy->options = options;
    copy->windowOptions = windowOptions;
    copy->welcomeContent = welcomeContent;
    copy->readmeContent = readmeContent;
    copy->licenseContent = licenseContent;
    copy->conclusionContent = conclusionContent;
    copy->setComponents(m_components);
    return copy;
}

std::optional<PkgComponent> PkgInstaller::component(const std::string& uid) const {
    for (const auto& component : m_components) {
        if (component.uid == uid) {
            return component;
        }
    }
    return std::nullopt;
}

std::optional<PkgComponent> PkgInstaller::componentNamed(const std::string& name) const {
    for (const auto& component : m_components) {
        if (component.name == name) {
            return component;
        }
    }
    return std::nullopt;
}

void PkgInstaller::update(const PkgComponent& component) {
    auto it = std::find_if(m_components.begin(), m_components.end(),
                           [&](const PkgComponent& c) { return c.uid == component.uid; });
    if (it == m_components.end()) {
        return;
    }
    std::vector<PkgComponent> components = m_components;
    components[static_cast<size_t>(it - m_components.begin())] = component;
    setComponents(std::move(components));
}

std::optional<PkgComponentFile> PkgInstaller::componentFile(const std::string& uid) const {
    for (const auto& component : m_components) {
        for (const auto& file : component.files) {
            if (file.uid == uid) {
                return file;
            }
        }
    }
    return std::nullopt;
}

std::optional<PkgComponent> PkgInstaller::componentContainingFileUID(const std::string& uid) const {
    for (const auto& component : m_components) {
        for (const auto& file : component.files) {
            if (file.uid == uid) {
                return component;
            }
        }
    }
    return std::nullopt;
}

void PkgInstaller::forEachFileReference(const std::function<void(PkgFileReference&)>& visit) {
    std::vector<PkgComponent> components = m_components;
    for (auto& component : components) {
        component.forEachFileReference(visit);
    }
    setComponents(std::move(components));
    for (auto* reference : {&windowOptions.backgroundImageFile,
                            &windowOptions.darkBackgroundImageFile, &options.installScript}) {
        if (*reference) {
            visit(**reference);
        }
    }
    for (auto* content : {&welcomeContent, &readmeContent, &licenseContent, &conclusionContent}) {
        for (auto& [locale, reference] : content->fileByLocale) {
            visit(reference);
        }
    }
}

void PkgInstaller::updateRootURL(const std::filesystem::path& documentURL) {
    std::filesystem::path root = standardizedDocumentFolder(documentURL);
    forEachFileReference([&root](PkgFileReference& reference) { reference.rootURL = root; });
}

// --- Reading and writing ------------------------------------------------------

std::unique_ptr<PkgInstaller>
PkgInstaller::fromDictionary(const nlohmann::json& dictionary,
                             const std::optional<std::filesystem::path>& documentURL) {
    auto installer = std::make_unique<PkgInstaller>();
    auto uid = record::string(dictionary, "uid");
    auto name = record::string(dictionary, "name");
    // The uid names the build's temporary folder, so only the form randomUID
    // gives is accepted from a file.
    if (!uid || !name || !isWellFormedUID(*uid)) {
        throw PkgInstallerReadingError(Code::corrupted);
    }
    installer->m_uid = std::move(*uid);
    installer->m_name = std::move(*name);
    installer->suggestedFilePath = record::string(dictionary, "suggestedFilePath");
    installer->identifier = record::string(dictionary, "identifier");
    installer->version = record::string(dictionary, "version");
    installer->gatekeeperScheme =
        record::storedCase<GatekeeperScheme>(dictionary, "gatekeeperScheme")
            .value_or(GatekeeperScheme::none);
    installer->codeSigningIdentity = record::string(dictionary, "codeSigningIdentity");
    installer->notarizationIdentity = record::string(dictionary, "notarizationIdentity");

    auto required = [&](const char* key) -> const nlohmann::json& {
        const nlohmann::json* object = record::object(dictionary, key);
        if (!object) {
            throw PkgInstallerReadingError(Code::corrupted);
        }
        return *object;
    };
    installer->options = Options::fromDictionary(required("options"), std::nullopt);
    installer->windowOptions = WindowOptions::fromDictionary(required("windowOptions"));
    installer->welcomeContent = LocalizedContentFile::fromDictionary(
        LocalizedContentFileIdentifier::welcome, required("welcomeContent"));
    installer->readmeContent = LocalizedContentFile::fromDictionary(
        LocalizedContentFileIdentifier::readme, required("readmeContent"));
    installer->licenseContent = LocalizedContentFile::fromDictionary(
        LocalizedContentFileIdentifier::license, required("licenseContent"));
    installer->conclusionContent = LocalizedContentFile::fromDictionary(
        LocalizedContentFileIdentifier::conclusion, required("conclusionContent"));

    if (auto list = record::arrayOf(dictionary, "components", [](const nlohmann::json& element) {
            return element.is_object();
        })) {
        std::vector<PkgComponent> components;
        for (const auto& element : *list) {
            components.push_back(PkgComponent::fromDictionary(element, std::nullopt));
        }
        installer->m_components = std::move(components);
    }
    if (documentURL) {
        installer->updateRootURL(*documentURL);
    }
    return installer;
}

nlohmann::json PkgInstaller::dictionaryRepresentation() const {
    nlohmann::json record = nlohmann::json::object();
    record["uid"] = m_uid;
    record["name"] = m_name;
    record::putIfPresent(record, "suggestedFilePath", suggestedFilePath);
    record::putIfPresent(record, "identifier", identifier);
    record::putIfPresent(record, "version", version);
    record["gatekeeperScheme"] = std::string(rawValue(gatekeeperScheme));
    record::putIfPresent(record, "codeSigningIdentity", codeSigningIdentity);
    record::putIfPresent(record, "notarizationIdentity", notarizationIdentity);
    record["options"] = options.dictionaryRepresentation();
    record["windowOptions"] = windowOptions.dictionaryRepresentation();
    record["welcomeContent"] = welcomeContent.dictionaryRepresentation();
    record["readmeContent"] = readmeContent.dictionaryRepresentation();
    record["licenseContent"] = licenseContent.dictionaryRepresentation();
    record["conclusionContent"] = conclusionContent.dictionaryRepresentation();
    nlohmann::json components = nlohmann::json::array();
    for (const auto& component : m_components) {
        components.push_back(component.dictionaryRepresentation());
    }
    record["components"] = std::move(components);
    return record;
}

namespace {

constexpr const char* kProjectExtension = "cratewright";
constexpr int kFormatVersion = 1;

bool hasProjectExtension(const std::filesystem::path& url) {
    std::string extension = url.extension().string();
    if (extension.empty()) {
        return false;
    }
    extension.erase(0, 1);
    return lowercasedASCII(extension) == kProjectExtension;
}

std::string readWholeFile(const std::filesystem::path& url) {
    std::ifstream stream(url, std::ios::binary);
    if (!stream) {
        int code = errno;
        throw ov::OVError("NSPOSIXErrorDomain", code, std::strerror(code), url.string());
    }
    std::ostringstream contents;
    contents << stream.rdbuf();
    if (stream.bad()) {
        int code = errno;
        throw ov::OVError("NSPOSIXErrorDomain", code, std::strerror(code), url.string());
    }
    return contents.str();
}

// The JSON reader's error as the system reports errors: the file and what is wrong.
ov::OVError jsonReadingError(const std::filesystem::path& url, const std::exception& error) {
    ov::OVError result(
        "NSCocoaErrorDomain", 3840,
        "The data couldn\u2019t be read because it isn\u2019t in the correct format.",
        url.string());
    result.setFailureReason(error.what());
    return result;
}

std::unique_ptr<PkgInstaller> readDocumentFile(const std::filesystem::path& url) {
    std::string bytes = readWholeFile(url);
    nlohmann::json document;
    try {
        document = nlohmann::json::parse(bytes);
    } catch (const nlohmann::json::exception& error) {
        throw jsonReadingError(url, error);
    }
    if (!document.is_object()) {
        throw PkgInstallerReadingError(Code::corrupted, url.string());
    }
    const nlohmann::json* version = record::member(document, "version");
    std::optional<std::int64_t> number = version ? record::integer(*version) : std::nullopt;
    if (!number || version->is_boolean()) {
        throw PkgInstallerReadingError(Code::corrupted, url.string());
    }
    if (*number != kFormatVersion) {
        throw PkgInstallerReadingError(Code::unsupportedVersion, url.string());
    }
    const nlohmann::json* installer = record::object(document, "installer");
    if (!installer) {
        throw PkgInstallerReadingError(Code::corrupted, url.string());
    }
    try {
        return PkgInstaller::fromDictionary(*installer, url);
    } catch (const PkgInstallerReadingError& error) {
        throw PkgInstallerReadingError(error.readingCode(), url.string());
    }
}

} // namespace

std::unique_ptr<PkgInstaller> PkgInstaller::read(const std::filesystem::path& url) {
    if (!hasProjectExtension(url)) {
        throw PkgInstallerReadingError(Code::unknownFileType, url.string());
    }
    switch (ov::FileManager::fileExisting(url.string())) {
    case ov::FileManager::FileExistsType::doesNotExist:
        throw PkgInstallerReadingError(Code::unknownFileType, url.string());
    case ov::FileManager::FileExistsType::directory:
        return readDocumentFile(url / "Package");
    case ov::FileManager::FileExistsType::regular:
        break;
    }
    return readDocumentFile(url);
}

std::string PkgInstaller::documentText() const {
    nlohmann::json document = nlohmann::json::object();
    document["installer"] = dictionaryRepresentation();
    document["version"] = kFormatVersion;
    try {
        // Objects keep their keys sorted, so the order in which a record's keys are
        // produced never shows in the file.
        return document.dump(2) + "\n";
    } catch (const nlohmann::json::exception& error) {
        ov::OVError failure(
            "NSCocoaErrorDomain", 3851,
            "The data couldn\u2019t be written because it isn\u2019t in the correct format.");
        failure.setFailureReason(error.what());
        throw failure;
    }
}

void PkgInstaller::write(const std::filesystem::path& url) {
    updateRootURL(url);
    std::string text;
    try {
        text = documentText();
    } catch (ov::OVError& failure) {
        failure.setSubject(url.string());
        throw;
    }
    ov::writeFileAtomically(url, text);
}

} // namespace cw
