#include "app/build/localized_content.h"

#include "app/build/build_error.h"
#include "app/build/build_file_contents.h"
#include "app/build/build_file_operations.h"
#include "app/build/build_installer_operation.h"
#include "app/build/pkg_distribution_file.h"
#include "app/build/product_archive.h"
#include "app/build/reference_item_name.h"

namespace cw {

namespace fs = std::filesystem;

namespace {

// Stands in for an RTFD document until the RTFD pass replaces it.
constexpr const char* kPlaceholderText = "Temporary";

} // namespace

void copyWindowContentFiles(BuildInstallerOperation& operation) {
    operation.logStep("Copying Window Content Files");
    copyContentFiles(operation, false);
    operation.finishStep();
}

void copyContentFiles(BuildInstallerOperation& operation, bool insertRTFD) {
    const PkgInstaller& installer = operation.installer();
    copyContentFile(operation, installer.welcomeContent, LocalizedContentFileIdentifier::welcome,
                    "Welcome content file", insertRTFD);
    copyContentFile(operation, installer.readmeContent, LocalizedContentFileIdentifier::readme,
                    "Read Me content file", insertRTFD);
    copyContentFile(operation, installer.licenseContent, LocalizedContentFileIdentifier::license,
                    "License content file", insertRTFD);
    copyContentFile(operation, installer.conclusionContent,
                    LocalizedContentFileIdentifier::conclusion, "Conclusion content file",
                    insertRTFD);
}

void copyContentFile(BuildInstallerOperation& operation,
                     const PkgInstaller::LocalizedContentFile& contentFile,
                     LocalizedContentFileIdentifier kind, const std::string& kindText,
                     bool insertRTFD) {
    // A set with languages but no file at all counts as unused; once it has one file, each listed
    // language needs its own or the loop below throws.
    if (contentFile.fileByLocale.empty()) {
        return;
    }
    std::optional<ov::ContentType> type = contentFile.contentType();
    if (!type) {
        return;
    }
    const bool isRTFD = type->conforms(ov::ContentType::rtfd());
    // The ordinary pass has already copied the other types, so the second pass leaves them alone.
    if (insertRTFD && !isRTFD) {
        return;
    }
    const std::string fileName = PkgDistributionFile::contentFileName(kind, *type);
    const fs::path base = insertRTFD ? expandedProductURL(operation) / "Resources"
                                     : operation.temporaryFolderURL() / "Resources";

    // The language list drives the copying, not the file map: a file whose language is missing
    // from the list is not copied.
    for (const std::string& locale : contentFile.locales) {
        const fs::path folder = base / (locale + ".lproj");
        const fs::path document = folder / fileName;
        auto entry = contentFile.fileByLocale.find(locale);
        std::optional<std::string> name;
        std::optional<fs::path> source;
        if (entry != contentFile.fileByLocale.end()) {
            name = referenceItemName(entry->second);
            source = entry->second.url();
        }
        // Logged before the check, so the log of a failed build ends with the document and
        // language that caused it.
        operation.log().appendLine("Copying " + fileName + " [" + locale + "] from " +
                                       name.value_or(kMissingItemName),
                                   false);
        // The test comes before the RTFD branch, so an RTFD document that does not resolve stops
        // the build in the ordinary pass, before a product exists.
        if (!source || !name) {
            operation.log().appendLine("File does not exist", false);
            throw BuildError::fileDoesNotExist(name.value_or(kMissingItemName), kindText);
        }
        createFolder(folder);
        if (isRTFD) {
            fs::path placeholder = document;
            placeholder.replace_extension("rtf");
            if (insertRTFD) {
                try {
                    removeItem(placeholder);
                } catch (const ov::OVError&) {
                    // Nothing there is as good as removed.
                }
                copyItem(*source, document);
            } else {
                writeFileContents(placeholder, kPlaceholderText);
            }
        } else {
            copyItem(*source, document);
        }
    }
}

} // namespace cw
