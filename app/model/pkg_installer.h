// The root of an installer project: its identity and name, the settings of the
// installer package, options, window options, four localized documents and the
// ordered list of components. Read from and written to the project file.
//
// Thread rules: no locks; one thread at a time (in the application, the main
// thread). A build works on its own copy(). Notifications are posted
// synchronously on the thread that makes the change, with the installer as
// object and no user information.
//
// Failures: read() throws PkgInstallerReadingError (naming the key path at
// fault), PkgDocumentSyntaxError (line and column) when the file holds no JSON,
// or ov::OVError naming the file when it cannot be read; write() throws ov::OVError for
// text that is not UTF-8 and std::system_error when the file cannot be
// replaced (the old file then stays as it was). Nothing else fails.
#pragma once

#include "app/model/model_enums.h"
#include "app/model/pkg_component.h"
#include "app/model/pkg_component_file.h"
#include "app/model/pkg_file_reference.h"
#include "app/model/pkg_installer_reading_error.h"
#include "app/model/reading_context.h"
#include "foundation/content_type.h"
#include "foundation/operating_system_version.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace cw {

class PkgInstaller {
public:
    using InstallChoiceCustomization = cw::InstallChoiceCustomization;
    using AllowedDestination = cw::AllowedDestination;
    using LocalizedContentFileIdentifier = cw::LocalizedContentFileIdentifier;

    // Requirements, installer script and install destinations.
    struct Options {
        InstallChoiceCustomization installChoiceCustomization = InstallChoiceCustomization::always;
        std::optional<ov::OperatingSystemVersion> minOSVersion;
        std::optional<ov::OperatingSystemVersion> maxOSVersion;
        StoredSet<ProcessorArchitecture> architectures{ProcessorArchitecture::all};
        std::optional<PkgFileReference> installScript;
        bool installScriptAllowsExternalScripts = false;
        std::optional<std::string> installCheckExpression;
        std::optional<std::string> enableUserFolderDestinationExpression;
        std::optional<std::string> enableStartupDiskDestinationExpression;
        std::optional<std::string> enableAnyDiskDestinationExpression;
        StoredSet<AllowedDestination> allowedDestinations{AllowedDestination::userFolder,
                                                          AllowedDestination::startUpDisk,
                                                          AllowedDestination::anyDisk};
        // Least memory in gigabytes; 0 means no requirement.
        std::int64_t minMemoryGB = 0;
        // The texts the project file held for the minimum and maximum system
        // versions when they were no versions ("13,2"); the version fields then
        // hold what the texts read as. Set only by reading, never written: the
        // build reports them while the version is still that reading.
        std::optional<std::string> unreadableMinOSVersion;
        std::optional<std::string> unreadableMaxOSVersion;

        // Reads the options record; never fails (each member falls back to the
        // value of a new installer, with a warning into `context`). The installer
        // script takes the folder of `documentURL` as root when one is given.
        [[nodiscard]] static Options
        fromDictionary(const nlohmann::json& dictionary,
                       const std::optional<std::filesystem::path>& documentURL,
                       const ReadingContext& context = {});
        [[nodiscard]] nlohmann::json dictionaryRepresentation() const;

        // Whether the installer can install anywhere: a destination is allowed (the startup
        // disk alone counts), or an expression decides one at install time.
        [[nodiscard]] bool offersInstallDestination() const;

        // All fourteen fields; the installer script compares by path alone.
        friend bool operator==(const Options&, const Options&) = default;
    };

    // The background of the installer window.
    struct WindowOptions {
        std::optional<PkgFileReference> backgroundImageFile;
        std::optional<PkgFileReference> darkBackgroundImageFile;
        WindowBackgroundPosition backgroundImagePosition = WindowBackgroundPosition::left;
        WindowBackgroundScaling backgroundImageScaling = WindowBackgroundScaling::proportional;
        bool backgroundImageDimmed = true;

        // Reads the window options record; never fails (warnings go into
        // `context`). A record without "backgroundImageDimmed" reads as not dimmed.
        [[nodiscard]] static WindowOptions fromDictionary(const nlohmann::json& dictionary,
                                                          const ReadingContext& context = {});
        [[nodiscard]] nlohmann::json dictionaryRepresentation() const;
    };

    // One installer document in several languages.
    struct LocalizedContentFile {
        LocalizedContentFileIdentifier identifier = LocalizedContentFileIdentifier::welcome;
        // The locale codes the document has.
        std::set<std::string> locales;
        // The file of each locale.
        std::map<std::string, PkgFileReference> fileByLocale;

        LocalizedContentFile() = default;
        explicit LocalizedContentFile(LocalizedContentFileIdentifier identifier)
            : identifier(identifier) {}

        // The type of the set's documents, judged from one file (the first of the
        // map): the type the file system gives for the resolved file, else the
        // type the file name's extension names; none for an empty set.
        [[nodiscard]] std::optional<ov::ContentType> contentType() const;
        // True when the set's content type has no file name extension (a type no
        // installer shows, such as plain data), or a file of the set carries an
        // extension the type does not claim ("htm" and "html" are both HTML);
        // locales without a file, or whose file does not resolve, are skipped.
        [[nodiscard]] bool hasMixedFileTypes() const;

        // Reads the record: every member is a locale code with a file reference
        // record. Throws PkgInstallerReadingError (corrupted) for a member that is
        // not an object.
        [[nodiscard]] static LocalizedContentFile
        fromDictionary(LocalizedContentFileIdentifier identifier, const nlohmann::json& dictionary,
                       const ReadingContext& context = {});
        // One member per entry of fileByLocale; identifier and locales are not written.
        [[nodiscard]] nlohmann::json dictionaryRepresentation() const;

        friend bool operator==(const LocalizedContentFile&, const LocalizedContentFile&) = default;
    };

    // Posted after every assignment of the component list.
    static const std::string& ComponentsDidChange();
    // Posted after every assignment of the name.
    static const std::string& NameDidChange();

    // A new installer: a new uid, named "My App", one default component. Posts nothing.
    PkgInstaller();
    PkgInstaller(const PkgInstaller&) = delete;
    PkgInstaller& operator=(const PkgInstaller&) = delete;

    // A new, independent installer with this one's values but a uid of its own and
    // no document; posts NameDidChange, then ComponentsDidChange, for the copy.
    [[nodiscard]] std::unique_ptr<PkgInstaller> copy() const;

    // Reads a project file, or a project package (a folder holding "Package";
    // trailing separators after its name are ignored), and roots every file
    // reference at the folder of the file read. Posts ComponentsDidChange once for
    // the new installer. Values the reading drops or replaces, and keys it does not
    // know, are added to `warnings` when given, in document order per record.
    [[nodiscard]] static std::unique_ptr<PkgInstaller>
    read(const std::filesystem::path& url, std::vector<ReadingWarning>* warnings = nullptr);

    // Roots every file reference at the folder of `url`, then writes the project
    // file there atomically: pretty printed, keys sorted. Posts ComponentsDidChange.
    void write(const std::filesystem::path& url);

    // The project document's text for this installer, as write() stores it. Throws
    // ov::OVError for text that is not UTF-8.
    [[nodiscard]] std::string documentText() const;
    // The same text handed to `write` in pieces as it is made, so that saving a large project
    // needs no memory of its size; throws as documentText() does, possibly after some pieces.
    void writeDocumentText(const std::function<void(std::string_view)>& write) const;

    // Reads an installer record; the uid may be any text (the build checks it can
    // name a folder). Without `documentURL` no root is set and nothing is posted.
    // Throws PkgInstallerReadingError naming the key path within `context`.
    [[nodiscard]] static std::unique_ptr<PkgInstaller>
    fromDictionary(const nlohmann::json& dictionary,
                   const std::optional<std::filesystem::path>& documentURL,
                   const ReadingContext& context = {});
    // The installer record.
    [[nodiscard]] nlohmann::json dictionaryRepresentation() const;

    [[nodiscard]] const std::string& uid() const { return m_uid; }
    void setUid(std::string uid) { m_uid = std::move(uid); }

    [[nodiscard]] const std::string& name() const { return m_name; }
    // Posts NameDidChange, also when the name is unchanged.
    void setName(std::string name);

    std::optional<std::string> suggestedFilePath;
    // Package identifier; the build uses "com.cratewright.built-installer.<uid>" when absent.
    std::optional<std::string> identifier;
    // Package version; the build uses "1" when absent.
    std::optional<std::string> version;
    GatekeeperScheme gatekeeperScheme = GatekeeperScheme::none;
    std::optional<std::string> codeSigningIdentity;
    std::optional<std::string> notarizationIdentity;
    Options options;
    WindowOptions windowOptions;
    LocalizedContentFile welcomeContent{LocalizedContentFileIdentifier::welcome};
    LocalizedContentFile readmeContent{LocalizedContentFileIdentifier::readme};
    LocalizedContentFile licenseContent{LocalizedContentFileIdentifier::license};
    LocalizedContentFile conclusionContent{LocalizedContentFileIdentifier::conclusion};

    [[nodiscard]] const std::vector<PkgComponent>& components() const { return m_components; }
    // An empty list becomes one default component; posts ComponentsDidChange,
    // also when the list is unchanged.
    void setComponents(std::vector<PkgComponent> components);

    // A copy of the first component with this uid, or none.
    [[nodiscard]] std::optional<PkgComponent> component(const std::string& uid) const;
    // The first component with this uid, or null; found in constant time. The pointer is valid
    // until the component list next changes.
    [[nodiscard]] const PkgComponent* findComponent(const std::string& uid) const;
    // A copy of the first component with this name, or none.
    [[nodiscard]] std::optional<PkgComponent> componentNamed(const std::string& name) const;
    // Replaces the first component with the same uid, in place, and posts
    // ComponentsDidChange; without a match nothing changes and nothing is posted. The work is
    // that of the component's files, not of the whole installer's.
    void update(PkgComponent component);
    // The first payload item with this uid, searching components and their files in order.
    [[nodiscard]] std::optional<PkgComponentFile> componentFile(const std::string& uid) const;
    // The same payload item, or null, without a copy; found in constant time. The pointer is
    // valid until the component list next changes.
    [[nodiscard]] const PkgComponentFile* findComponentFile(const std::string& uid) const;
    // A copy of the first component one of whose payload items has this uid.
    [[nodiscard]] std::optional<PkgComponent>
    componentContainingFileUID(const std::string& uid) const;

    // Roots every file reference of the installer at the folder that holds
    // `documentURL` (the document file about to be written or just read);
    // reassigns the components (one ComponentsDidChange). Paths are not changed.
    void updateRootURL(const std::filesystem::path& documentURL);
    // Calls `visit` with every file reference of the installer (components first, then the
    // window backgrounds, the installer script and the localized content files), changing them in
    // place; the components count as reassigned (one ComponentsDidChange).
    void forEachFileReference(const std::function<void(PkgFileReference&)>& visit);
    // The same references, in the same order, for reading only; posts nothing.
    void visitFileReferences(const std::function<void(const PkgFileReference&)>& visit) const;

private:
    // Rebuilds the uid → position indexes; every change of m_components calls it.
    void reindex();
    // The same after the files of component `c` changed from `oldFiles`, touching only their
    // entries; the whole rebuild where a file uid occurs more than once.
    void reindexFilesOf(std::size_t c, const std::vector<PkgComponentFile>& oldFiles);

    struct FilePosition {
        std::size_t component;
        std::size_t file;
    };

    std::string m_uid;
    std::string m_name = "My App";
    std::vector<PkgComponent> m_components;
    std::unordered_map<std::string, std::size_t> m_componentIndex;
    std::unordered_map<std::string, FilePosition> m_fileIndex;
    // Whether some file uid occurs more than once: the index then names the first, which only
    // the whole rebuild finds.
    bool m_repeatedFileUIDs = false;
};

} // namespace cw
