/*
 * Holds a package project in memory and converts it to and from its JSON document. read locates
 * the document file, checks its text and version and passes the installer object to
 * fromDictionary, which lets the nested records read themselves and gathers warnings through the
 * ReadingContext. Writing goes the other way, from dictionaryRepresentation through
 * writeDocumentText into an atomic file write. Components lie in a vector with two indexes from
 * uid to position, which must be brought up to date after a change to the list and before
 * observers are notified. updateRootURL gives the file references their folder after reading and
 * before writing.
 */
#include "app/model/pkg_installer.h"

#include "app/model/path_text.h"
#include "app/model/pkg_installer_reading_error.h"
#include "app/model/random_uid.h"
#include "app/model/record_reader.h"
#include "app/model/record_reading.h"
#include "app/model/text_helpers.h"
#include "foundation/atomic_file.h"
#include "foundation/file_contents.h"
#include "foundation/file_manager.h"
#include "foundation/json_parsing.h"
#include "foundation/json_text.h"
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

// Callers finish their change, the index included, before they post, so an observer that looks
// something up by uid finds the new state.
void post(const std::string& name, const PkgInstaller* installer) {
    ov::NotificationCenter::defaultCenter().post(name, installer);
}

// The members of a set record: the stored texts of `text` split at every ",";
// pieces that are no stored text (blank or empty ones included) are dropped, and
// each dropped piece that holds anything is reported.
template <class E>
StoredSet<E> readStoredSet(const std::string& text, const ReadingContext& context,
                           std::string_view key, std::string_view what) {
    StoredSet<E> result;
    size_t start = 0;
    // Runs once more than there are commas. For "a,,b" the pieces are "a", an empty one and "b",
    // with start going 0, 2, 3.
    while (true) {
        size_t comma = text.find(',', start);
        std::string_view piece = std::string_view(text).substr(
            start, comma == std::string::npos ? std::string::npos : comma - start);
        // Pieces are not trimmed, so a stored text with a space in front of it does not match and
        // is reported. A repeated text leaves one member in the set.
        if (auto value = fromRawValue<E>(piece)) {
            result.insert(*value);
        } else if (!piece.empty()) {
            std::string choices;
            for (const auto& entry : StoredTexts<E>::kCases) {
                choices += (choices.empty() ? "" : ", ") + std::string(entry.second);
            }
            context.warn(key, describedValue(nlohmann::json(std::string(piece))) + " is not " +
                                  std::string(what) + " (" + choices + ", separated by \",\" " +
                                  "without spaces); it is ignored");
        }
        // Tested after the piece is handled, so the last piece counts too. Going on with npos
        // would wrap start to 0 and read the text again without end.
        if (comma == std::string::npos) {
            break;
        }
        start = comma + 1;
    }
    return result;
}

// The inverse of readStoredSet: the comma goes in front of every piece but the first, and an empty
// set gives an empty text.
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

// An empty object gives a present reference without a path, which is not the same as no reference.
// The member's context lets warnings name the place in the document.
std::optional<PkgFileReference> referenceIn(RecordReader& record, const char* key,
                                            const std::optional<std::filesystem::path>& root) {
    if (const nlohmann::json* object = record.object(key)) {
        return PkgFileReference::fromDictionary(*object, root, record.context().member(key));
    }
    return std::nullopt;
}

// The version a version member holds; a text that is no version reads as the foundation reads it
// (malformed numbers count 0) and is kept in `unreadable` for the build to report.
std::optional<ov::OperatingSystemVersion> versionIn(RecordReader& record, const char* key,
                                                    std::optional<std::string>& unreadable) {
    auto text = record.string(key);
    if (!text) {
        return std::nullopt;
    }
    auto version = ov::OperatingSystemVersion::fromString(*text);
    // fromString accepts more than isVersionText does, so the second test finds text that was read
    // leniently. The reading goes on with the version obtained, and `unreadable` stays untouched
    // for a proper version.
    if (version && !ov::isVersionText(*text)) {
        unreadable = *text;
        record.context().warn(key, describedValue(nlohmann::json(*text)) +
                                       " is not a system version such as \"13.2\"; it reads as " +
                                       version->string());
    }
    return version;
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

// Members that are absent fall back to a default, so an older or shorter record still reads. The
// two version members also fill their unreadable counterparts for later reporting.
PkgInstaller::Options
PkgInstaller::Options::fromDictionary(const nlohmann::json& dictionary,
                                      const std::optional<std::filesystem::path>& documentURL,
                                      const ReadingContext& context) {
    Options options;
    RecordReader record(dictionary, context);
    options.installChoiceCustomization =
        record.storedCase("installChoiceCustomization", InstallChoiceCustomization::always);
    options.minOSVersion = versionIn(record, "minOSVersion", options.unreadableMinOSVersion);
    options.maxOSVersion = versionIn(record, kMaxOSVersionKey, options.unreadableMaxOSVersion);
    // An empty text is skipped here and leaves the architectures that a new Options starts with.
    if (auto text = record.string("architectures"); text && !text->empty()) {
        options.architectures = readStoredSet<ProcessorArchitecture>(
            *text, context, "architectures", "an architecture");
    }
    // Unlike the architectures, an empty text is taken at its word and gives an empty set.
    if (auto text = record.string("allowedDestinations")) {
        options.allowedDestinations = readStoredSet<AllowedDestination>(
            *text, context, "allowedDestinations", "an install destination");
    }
    options.minMemoryGB = record.integer("minMemoryGB").value_or(0);
    // Older documents kept the installer script under "installCheckScript"; it wins.
    auto root = folderOf(documentURL);
    options.installScript = referenceIn(record, "installCheckScript", root);
    if (!options.installScript) {
        options.installScript = referenceIn(record, "installScript", root);
    }
    // The script under this key is looked up only when "installCheckScript" gave none, so the key
    // is declared as known in either case before finish runs.
    record.knows({"installScript"});
    options.installScriptAllowsExternalScripts =
        record.boolean("installScriptAllowsExternalScripts").value_or(false);
    options.installCheckExpression = record.string("installCheckExpression");
    options.enableUserFolderDestinationExpression =
        record.string("enableUserFolderDestinationExpression");
    options.enableStartupDiskDestinationExpression =
        record.string("enableStartupDiskDestinationExpression");
    options.enableAnyDiskDestinationExpression =
        record.string("enableAnyDiskDestinationExpression");
    record.finish();
    return options;
}

// The counterpart of fromDictionary. Optional members are left out when absent, while the choice,
// both sets and the external scripts flag are written whatever their value.
nlohmann::json PkgInstaller::Options::dictionaryRepresentation() const {
    nlohmann::json record = nlohmann::json::object();
    record["installChoiceCustomization"] = std::string(rawValue(installChoiceCustomization));
    // What is written is the version as it was understood, not the text kept in
    // unreadableMinOSVersion. The same holds for the maximum below.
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
    // Zero stands for no minimum and is left out, as is a negative value; a missing member reads
    // back as 0.
    if (minMemoryGB > 0) {
        record["minMemoryGB"] = minMemoryGB;
    }
    // Written under this key alone, so a project read with "installCheckScript" holds
    // "installScript" after its next save.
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

// The test is whether an expression is present, not what it says, so a present but empty text also
// counts as offering its destination.
bool PkgInstaller::Options::offersInstallDestination() const {
    // An expression decides at install time, so it may allow its destination.
    return !allowedDestinations.empty() || enableUserFolderDestinationExpression ||
           enableStartupDiskDestinationExpression || enableAnyDiskDestinationExpression;
}

// --- WindowOptions -----------------------------------------------------------

PkgInstaller::WindowOptions
PkgInstaller::WindowOptions::fromDictionary(const nlohmann::json& dictionary,
                                            const ReadingContext& context) {
    WindowOptions options;
    RecordReader record(dictionary, context);
    // References are read without a root here; updateRootURL fills it in once the whole installer
    // has been read.
    options.backgroundImageFile = referenceIn(record, "backgroundImageFile", std::nullopt);
    options.darkBackgroundImageFile = referenceIn(record, "darkBackgroundImageFile", std::nullopt);
    options.backgroundImagePosition =
        record.storedCase("backgroundImagePosition", WindowBackgroundPosition::left);
    options.backgroundImageScaling =
        record.storedCase("backgroundImageScaling", WindowBackgroundScaling::proportional);
    options.backgroundImageDimmed = record.boolean("backgroundImageDimmed").value_or(false);
    record.finish();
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
    // Position, scaling and dimming are written even when there is no image, so the settings
    // survive until one is chosen again.
    record["backgroundImagePosition"] = std::string(rawValue(backgroundImagePosition));
    record["backgroundImageScaling"] = std::string(rawValue(backgroundImageScaling));
    record["backgroundImageDimmed"] = backgroundImageDimmed;
    return record;
}

// --- LocalizedContentFile ----------------------------------------------------

PkgInstaller::LocalizedContentFile
PkgInstaller::LocalizedContentFile::fromDictionary(LocalizedContentFileIdentifier identifier,
                                                   const nlohmann::json& dictionary,
                                                   const ReadingContext& context) {
    // The keys of the record are the locales themselves, so there is no list of known members to
    // check against. The identifier comes from the caller because the record does not hold it.
    LocalizedContentFile content(identifier);
    for (const auto& [locale, value] : dictionary.items()) {
        // A value of the wrong kind ends the reading with an error that names the locale's place
        // in the document; it is not skipped with a warning.
        if (!value.is_object()) {
            throw PkgInstallerReadingError::corrupted(context.pathOf(locale),
                                                      "must be a file reference (an object), not " +
                                                          kindOf(value));
        }
        // Both members are filled together, so after reading every locale has a file. Other code
        // must not count on that, as hasMixedFileTypes shows by its lookup.
        content.locales.insert(locale);
        content.fileByLocale[locale] =
            PkgFileReference::fromDictionary(value, std::nullopt, context.member(locale));
    }
    return content;
}

// One file, the first in the map's order, stands for the whole content. The type found for the
// file itself wins; the extension is the fallback when there is no URL or no type for it.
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
    // Lower-cased so that "Welcome.RTF" meets the comparisons below. Works on the path's text, so
    // it also serves a relative path that has no root.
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
    // The extensions named above have returned by now and do not depend on this test. For the
    // others a type is accepted only when it conforms to data; an unknown extension gives none.
    auto type = ov::ContentType::withFilenameExtension(extension);
    if (type && type->conforms(ov::ContentType::data())) {
        return type;
    }
    return std::nullopt;
}

// Compares the files with the type that contentType took from the first one. With "Welcome.rtf"
// first, an "html" file for another locale makes the content mixed, since the RTF type does not
// claim that extension.
bool PkgInstaller::LocalizedContentFile::hasMixedFileTypes() const {
    auto type = contentType();
    if (!type) {
        return false;
    }
    // A type without extensions can claim none of the files, so the content counts as mixed
    // without looking at them.
    if (type->filenameExtensions().empty()) {
        return true;
    }
    // Goes by the locales, not by the files: a locale without a file is passed over, and so is a
    // reference that cannot be resolved to a URL.
    for (const std::string& locale : locales) {
        auto entry = fileByLocale.find(locale);
        if (entry == fileByLocale.end()) {
            continue;
        }
        auto url = entry->second.url();
        if (!url) {
            continue;
        }
        // Each file is copied under the type's preferred extension, so any extension of the
        // type will do.
        if (!type->claimsFilenameExtension(pathExtension(url->string()))) {
            return true;
        }
    }
    return false;
}

// Built from the files alone, so a locale that has no file leaves no trace in the record and is
// gone after the next reading.
nlohmann::json PkgInstaller::LocalizedContentFile::dictionaryRepresentation() const {
    nlohmann::json record = nlohmann::json::object();
    for (const auto& [locale, reference] : fileByLocale) {
        record[locale] = reference.dictionaryRepresentation();
    }
    return record;
}

// --- PkgInstaller -------------------------------------------------------------

const std::string& PkgInstaller::ComponentsDidChange() {
    // A local static is made on the first call, so the name can be used while other statics are
    // still being initialised, and the returned reference stays valid.
    static const std::string kName = "com.orvanegroup.cratewright.PkgInstaller.ComponentsDidChange";
    return kName;
}

const std::string& PkgInstaller::NameDidChange() {
    static const std::string kName = "com.orvanegroup.cratewright.PkgInstaller.NameDidChange";
    return kName;
}

// A new installer has one component from the start. fromDictionary relies on this: the default
// stays in place when the document gives no component list.
PkgInstaller::PkgInstaller() : m_uid(randomUID()), m_components{PkgComponent::defaultComponent()} {
    reindex();
}

// Rebuilds both indexes from the vector. It is needed after a change that adds, removes or moves
// components, because the entries are positions and would then point at the wrong element.
void PkgInstaller::reindex() {
    m_componentIndex.clear();
    m_fileIndex.clear();
    m_componentIndex.reserve(m_components.size());
    // Files are counted first so that the map can be sized once instead of growing while it is
    // filled.
    std::size_t files = 0;
    for (const auto& component : m_components) {
        files += component.files.size();
    }
    m_fileIndex.reserve(files);
    m_repeatedFileUIDs = false;
    // The first of equal uids is the one found, as a scan in order would find it.
    for (std::size_t c = 0; c < m_components.size(); ++c) {
        // emplace leaves an existing key alone: with component uids A, B, A the entry for A stays
        // at position 0.
        m_componentIndex.emplace(m_components[c].uid, c);
        const auto& componentFiles = m_components[c].files;
        for (std::size_t f = 0; f < componentFiles.size(); ++f) {
            // A refused insertion means the uid occurred before, in this component or an earlier
            // one. The flag tells reindexFilesOf that patching is not possible.
            if (!m_fileIndex.emplace(componentFiles[f].uid, FilePosition{c, f}).second) {
                m_repeatedFileUIDs = true;
            }
        }
    }
}

// Patches the file index after one component was replaced. The new files must already be in
// m_components[c], and the number and order of components must be unchanged, so that the entries
// of the others still hold. Going from files a, b to b, c removes both old entries and adds b at 0
// and c at 1.
void PkgInstaller::reindexFilesOf(std::size_t c, const std::vector<PkgComponentFile>& oldFiles) {
    // With repeated uids an entry may belong to another component, and erasing it would lose a
    // file that is still there. A full rebuild settles it.
    if (m_repeatedFileUIDs) {
        reindex();
        return;
    }
    // Every uid is unique, so each old file's entry is this component's own.
    for (const PkgComponentFile& file : oldFiles) {
        m_fileIndex.erase(file.uid);
    }
    const auto& files = m_components[c].files;
    for (std::size_t f = 0; f < files.size(); ++f) {
        // The index is half patched at this point, which does no harm because reindex clears it,
        // fills it afresh and sets the repeated flag where it applies.
        if (!m_fileIndex.emplace(files[f].uid, FilePosition{c, f}).second) {
            // A uid the installer already has: which one comes first is the rebuild's to say.
            reindex();
            return;
        }
    }
}

// Points into the vector, so the result must not be kept across a change to m_components. Null
// when the uid is not known.
const PkgComponent* PkgInstaller::findComponent(const std::string& uid) const {
    const auto found = m_componentIndex.find(uid);
    return found == m_componentIndex.end() ? nullptr : &m_components[found->second];
}

// The index gives a component position and a file position, so the lookup does not scan the
// components. The pointer is as short-lived as that of findComponent.
const PkgComponentFile* PkgInstaller::findComponentFile(const std::string& uid) const {
    const auto found = m_fileIndex.find(uid);
    return found == m_fileIndex.end()
               ? nullptr
               : &m_components[found->second.component].files[found->second.file];
}

// The notice goes out even when the new name equals the old one.
void PkgInstaller::setName(std::string name) {
    m_name = std::move(name);
    post(NameDidChange(), this);
}

void PkgInstaller::setComponents(std::vector<PkgComponent> components) {
    m_components = std::move(components);
    // An empty list is replaced by one default component, so a list assigned through here holds at
    // least one.
    if (m_components.empty()) {
        m_components.push_back(PkgComponent::defaultComponent());
    }
    reindex();
    post(ComponentsDidChange(), this);
}

// The copy keeps the random uid its constructor gave it, while components and their files keep
// their uids. Members are listed by hand, so a new one must be added here or the copy loses it.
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
    // Goes through the setter so that the copy gets an index of its own; the notice it posts
    // carries the copy, not this installer.
    copy->setComponents(m_components);
    return copy;
}

// Hands out a copy: changing it has no effect on the installer until it is given to update.
std::optional<PkgComponent> PkgInstaller::component(const std::string& uid) const {
    if (const PkgComponent* found = findComponent(uid)) {
        return *found;
    }
    return std::nullopt;
}

// Names are not indexed and may repeat, so this scans in order and returns a copy of the first
// match.
std::optional<PkgComponent> PkgInstaller::componentNamed(const std::string& name) const {
    for (const auto& component : m_components) {
        if (component.name == name) {
            return component;
        }
    }
    return std::nullopt;
}

// Replaces the component that has the same uid and leaves its position alone, so the component
// index needs no change. An unknown uid is ignored and posts no notice.
void PkgInstaller::update(PkgComponent component) {
    const auto found = m_componentIndex.find(component.uid);
    if (found == m_componentIndex.end()) {
        return;
    }
    const std::size_t c = found->second;
    // The old files are moved out before the component is overwritten, because their uids are
    // needed to remove their index entries.
    std::vector<PkgComponentFile> oldFiles = std::move(m_components[c].files);
    m_components[c] = std::move(component);
    reindexFilesOf(c, oldFiles);
    post(ComponentsDidChange(), this);
}

std::optional<PkgComponentFile> PkgInstaller::componentFile(const std::string& uid) const {
    if (const PkgComponentFile* found = findComponentFile(uid)) {
        return *found;
    }
    return std::nullopt;
}

// Takes the component's position from the file's entry, so with a repeated file uid the answer is
// the component that holds the first occurrence.
std::optional<PkgComponent> PkgInstaller::componentContainingFileUID(const std::string& uid) const {
    const auto found = m_fileIndex.find(uid);
    if (found == m_fileIndex.end()) {
        return std::nullopt;
    }
    return m_components[found->second.component];
}

void PkgInstaller::forEachFileReference(const std::function<void(PkgFileReference&)>& visit) {
    // In place: a large project is not copied to change its references, and since a visit
    // changes no uid the index stays as it is. The list counts as assigned: one notice, and a
    // list read empty becomes the default component.
    if (m_components.empty()) {
        m_components.push_back(PkgComponent::defaultComponent());
        reindex();
    }
    for (auto& component : m_components) {
        component.forEachFileReference(visit);
    }
    // Pointers to the optionals let one loop change the members in place; absent references are
    // skipped, so the visitor receives a present one.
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
    // After every reference is visited, so that observers see them all changed.
    post(ComponentsDidChange(), this);
}

// The read-only twin of forEachFileReference: same order, but it adds no default component and
// posts no notice. A new reference member has to be added to both.
void PkgInstaller::visitFileReferences(
    const std::function<void(const PkgFileReference&)>& visit) const {
    for (const auto& component : m_components) {
        component.visitFileReferences(visit);
    }
    for (const auto* reference : {&windowOptions.backgroundImageFile,
                                  &windowOptions.darkBackgroundImageFile, &options.installScript}) {
        if (*reference) {
            visit(**reference);
        }
    }
    for (const auto* content :
         {&welcomeContent, &readmeContent, &licenseContent, &conclusionContent}) {
        for (const auto& [locale, reference] : content->fileByLocale) {
            visit(reference);
        }
    }
}

// Changes the roots and leaves the paths as they are. A relative "art/back.png" therefore names
// the file below the new folder from now on, while an absolute path still names the same file.
void PkgInstaller::updateRootURL(const std::filesystem::path& documentURL) {
    std::filesystem::path root = standardizedDocumentFolder(documentURL);
    forEachFileReference([&root](PkgFileReference& reference) { reference.rootURL = root; });
}

// --- Reading and writing ------------------------------------------------------

std::unique_ptr<PkgInstaller>
PkgInstaller::fromDictionary(const nlohmann::json& dictionary,
                             const std::optional<std::filesystem::path>& documentURL,
                             const ReadingContext& context) {
    // The installer is owned locally until the end, so an error thrown along the way discards it
    // and no half-read project gets out. Members are set directly, without the setters' notices.
    auto installer = std::make_unique<PkgInstaller>();
    if (!dictionary.is_object()) {
        throw PkgInstallerReadingError::corrupted(context.keyPath(),
                                                  "must be an object, not " + kindOf(dictionary));
    }
    RecordReader record(dictionary, context);
    // Any text is a uid here; the build checks that it can name the build's folder.
    installer->m_uid = record.requiredString("uid");
    installer->m_name = record.requiredString("name");
    installer->suggestedFilePath = record.string("suggestedFilePath");
    installer->identifier = record.string("identifier");
    installer->version = record.string("version");
    installer->gatekeeperScheme = record.storedCase("gatekeeperScheme", GatekeeperScheme::none);
    installer->codeSigningIdentity = record.string("codeSigningIdentity");
    installer->notarizationIdentity = record.string("notarizationIdentity");

    // No root is passed down, here or to the components, because updateRootURL sets it for all
    // references in one pass at the end.
    installer->options = Options::fromDictionary(record.requiredObject("options"), std::nullopt,
                                                 context.member("options"));
    installer->windowOptions = WindowOptions::fromDictionary(record.requiredObject("windowOptions"),
                                                             context.member("windowOptions"));
    // Pairs each key with a pointer to its member, so that the four contents share one loop.
    const std::pair<const char*, LocalizedContentFile PkgInstaller::*> contents[] = {
        {"welcomeContent", &PkgInstaller::welcomeContent},
        {"readmeContent", &PkgInstaller::readmeContent},
        {"licenseContent", &PkgInstaller::licenseContent},
        {"conclusionContent", &PkgInstaller::conclusionContent},
    };
    // The identifier is taken from the content that the constructor put in place and carried into
    // the one that replaces it.
    for (const auto& [key, member] : contents) {
        (*installer).*member = LocalizedContentFile::fromDictionary(
            ((*installer).*member).identifier, record.requiredObject(key), context.member(key));
    }

    if (auto list = record.arrayOf(
            "components", [](const nlohmann::json& element) { return element.is_object(); },
            "objects")) {
        std::vector<PkgComponent> components;
        // The position goes into the context so that a warning or error inside a component names
        // the element it came from.
        for (std::size_t index = 0; index < list->size(); ++index) {
            components.push_back(PkgComponent::fromDictionary(
                (*list)[index], std::nullopt, context.element("components", index)));
        }
        installer->m_components = std::move(components);
        // The direct assignment bypasses setComponents, so the index still describes the
        // constructor's default component until this call.
        installer->reindex();
    }
    record.finish();
    // With a document URL this also turns an empty component list into the default one and posts
    // ComponentsDidChange. Without one the roots stay unset and relative paths do not resolve.
    if (documentURL) {
        installer->updateRootURL(*documentURL);
    }
    return installer;
}

// Members that fromDictionary requires are written unconditionally and optional ones only when
// present, so that the result can be read back. A member added here needs its counterpart there.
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

// extension() includes the dot, which is removed before the comparison. "Tool.CrateWright" passes;
// a file named just ".cratewright" has no extension in this sense and does not.
bool hasProjectExtension(const std::filesystem::path& url) {
    std::string extension = url.extension().string();
    if (extension.empty()) {
        return false;
    }
    extension.erase(0, 1);
    return lowercasedASCII(extension) == kProjectExtension;
}

// The JSON reader's error for text that is no JSON, with the line and column of the byte at
// which the parser gave up.
PkgDocumentSyntaxError syntaxError(const std::filesystem::path& url, const std::string& bytes,
                                   const nlohmann::json::parse_error& error) {
    const std::size_t end = std::min<std::size_t>(error.byte, bytes.size());
    // The parser counts the byte it stopped at; the column is that byte's, from 1.
    const std::size_t stop = end == 0 ? 0 : end - 1;
    std::size_t line = 1;
    std::size_t lineStart = 0;
    for (std::size_t index = 0; index < stop; ++index) {
        if (bytes[index] == '\n') {
            ++line;
            lineStart = index + 1;
        }
    }
    // The parser's words without its own prefix ("[json.exception.parse_error.101] parse error
    // at line 1, column 2: ").
    std::string message = error.what();
    // The first ": " ends the prefix; a message without one is kept whole.
    if (std::size_t colon = message.find(": "); colon != std::string::npos) {
        message.erase(0, colon + 2);
    }
    return PkgDocumentSyntaxError(url.string(), line, stop - lineStart + 1, message);
}

// Checks the text in stages, from size through NUL bytes, syntax and nesting to the version, so
// that the error describes the first thing that is wrong. Warnings are collected on the way and do
// not stop the reading.
std::unique_ptr<PkgInstaller> readDocumentFile(const std::filesystem::path& url,
                                               std::vector<ReadingWarning>* warnings) {
    std::string bytes = ov::readFileContents(url, ov::kProjectDocumentSizeLimit);
    // JSON text never holds a NUL byte, and the parser would read one as the end of the text
    // ("unexpected end of input"), which says nothing about a file that is no text at all.
    if (bytes.find('\0') != std::string::npos) {
        PkgInstallerReadingError error =
            PkgInstallerReadingError::corrupted("", "is not a text document: it holds NUL bytes");
        // The error is made with a place inside the document, empty for the whole of it, so the
        // file has to be added separately.
        error.setSubject(url.string());
        throw error;
    }
    nlohmann::json document;
    try {
        document = ov::parseJson(bytes);
    } catch (const nlohmann::json::parse_error& error) {
        throw syntaxError(url, bytes, error);
    } catch (const ov::JsonNestingError&) {
        PkgInstallerReadingError error = PkgInstallerReadingError::corrupted(
            "", "nests deeper than " + std::to_string(ov::kJsonNestingLimit) + " levels");
        error.setSubject(url.string());
        throw error;
    }
    // This block encloses the reading of the entire installer, so an error raised deep inside a
    // component also gets the file's path below.
    try {
        if (!document.is_object()) {
            throw PkgInstallerReadingError::corrupted("", "must be a JSON object, not " +
                                                              kindOf(document));
        }
        ReadingContext context(warnings);
        RecordReader topLevel(document, context);
        topLevel.knows({"version", "installer"});
        const nlohmann::json* version = record::member(document, "version");
        if (!version) {
            throw PkgInstallerReadingError::corrupted("version", "is missing");
        }
        std::optional<std::int64_t> number = record::integer(*version);
        // A boolean is refused explicitly, so that true cannot pass for the number 1. Text and
        // other kinds fail by giving no integer.
        if (!number || version->is_boolean()) {
            throw PkgInstallerReadingError::corrupted(
                "version", "must be the number " + std::to_string(kFormatVersion) + ", not " +
                               describedValue(*version));
        }
        // Tested before the installer is looked at, so a document in another format is reported as
        // such and not as one with missing members.
        if (*number != kFormatVersion) {
            throw PkgInstallerReadingError::unsupportedVersion(*number);
        }
        const nlohmann::json& installer = topLevel.requiredObject("installer");
        topLevel.finish();
        return PkgInstaller::fromDictionary(installer, url, context.member("installer"));
    } catch (PkgInstallerReadingError& error) {
        error.setSubject(url.string());
        throw;
    }
}

} // namespace

std::unique_ptr<PkgInstaller> PkgInstaller::read(const std::filesystem::path& given,
                                                 std::vector<ReadingWarning>* warnings) {
    // "Project.cratewright/", as shell completion writes a project package, names the package.
    std::filesystem::path url = given;
    // parent_path of "Project.cratewright/" is the same path without the separator. The first
    // condition stops at "/", whose parent is itself and would keep the loop going.
    while (url.has_relative_path() && !url.has_filename()) {
        url = url.parent_path();
    }
    // Checked before the file system is touched. The message shows the path as it was given, while
    // later errors use the shortened one.
    if (!hasProjectExtension(url)) {
        throw PkgInstallerReadingError::unknownFileType(given.string(),
                                                        "The name does not end in \"." +
                                                            std::string(kProjectExtension) + "\".");
    }
    switch (ov::FileManager::fileExisting(url.string())) {
    case ov::FileManager::FileExistsType::doesNotExist:
        throw PkgInstallerReadingError::unknownFileType(url.string(),
                                                        "There is nothing at this path.");
    // A folder is a project package, whose document is the entry named "Package". Its path goes on
    // as the document URL, from which the root of the references is derived.
    case ov::FileManager::FileExistsType::directory:
        return readDocumentFile(url / "Package", warnings);
    case ov::FileManager::FileExistsType::regular:
        break;
    }
    return readDocumentFile(url, warnings);
}

// Hands the text out in pieces, so that a large project can go to a file without being held as one
// string. documentText and write both use it and so produce the same bytes.
void PkgInstaller::writeDocumentText(const std::function<void(std::string_view)>& write) const {
    nlohmann::json document = nlohmann::json::object();
    document["installer"] = dictionaryRepresentation();
    document["version"] = kFormatVersion;
    try {
        // Objects keep their keys sorted, so the order in which a record's keys are
        // produced never shows in the file.
        ov::writeIndentedJsonText(document, write);
    } catch (const nlohmann::json::exception& error) {
        // Turns the JSON library's exception into the error type that write catches, keeping the
        // library's words as the failure reason.
        ov::OVError failure(
            "NSCocoaErrorDomain", 3851,
            "The data couldn\u2019t be written because it isn\u2019t in the correct format.");
        failure.setFailureReason(error.what());
        throw failure;
    }
    // Reached only when the document was written in full, so the closing line break does not
    // follow a failed one.
    write("\n");
}

std::string PkgInstaller::documentText() const {
    std::string text;
    writeDocumentText([&text](std::string_view piece) { text += piece; });
    return text;
}

// Not const, because the references take the folder of the new location first. That change and its
// notice remain even when the writing then fails.
void PkgInstaller::write(const std::filesystem::path& url) {
    updateRootURL(url);
    try {
        ov::writeFileAtomically(url,
                                [this](const ov::ByteWriter& write) { writeDocumentText(write); });
    } catch (ov::OVError& failure) {
        // An error from writeDocumentText does not know the destination, so the path is added here
        // before the same object is passed on.
        failure.setSubject(url.string());
        throw;
    }
}

} // namespace cw
