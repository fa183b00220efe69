// The Distribution file of a product: the installer-gui-script document that the product tool
// reads to assemble the installer (title, background, documents, options, destinations,
// requirements, checks, one package reference and one choice per component).
//
// Pure text building; any thread. Every attribute value and text node is escaped, so the document
// is well-formed XML whatever the project holds. xmlString() throws ov::OVError of the domain
// kErrorDomain (code 0) when the installer's expressions need an installer script that is not
// set or does not resolve, and the file system's error when the script cannot be read.
#pragma once

#include "app/model/model_enums.h"
#include "app/model/pkg_installer.h"
#include "foundation/content_type.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cw {

class BuildInstallerOperation;

class PkgDistributionFile {
public:
    static constexpr const char* kErrorDomain = "PkgDistributionFile";

    // The whole document. With `rtfdAsRTF`, an RTFD document is listed as "{Kind}.rtfd.rtf" of
    // type RTF: the product tool takes only flat files as resources, so the bundle goes into the
    // product afterwards and the reference is rewritten then (see product_archive.h).
    [[nodiscard]] static std::string xmlString(const PkgInstaller& installer, bool rtfdAsRTF);

    // The line of one installer document (indent and line feed included), or none when the set
    // has no files or its type cannot be told. `kind` decides the element and the file name.
    [[nodiscard]] static std::optional<std::string>
    contentElement(LocalizedContentFileIdentifier kind,
                   const PkgInstaller::LocalizedContentFile& contentFile, bool rtfdAsRTF);

    // "Welcome", "ReadMe", "License" or "Conclusion": the document's file name without extension,
    // also its name in messages.
    [[nodiscard]] static std::string contentBaseName(LocalizedContentFileIdentifier kind);

    // "Welcome.", "ReadMe.", "License." or "Conclusion." and the type's preferred extension, or
    // "xxx" for a type without one.
    [[nodiscard]] static std::string contentFileName(LocalizedContentFileIdentifier kind,
                                                     const ov::ContentType& type);

    // The architecture lists of the set (the set {all} when it is empty), in the order all,
    // intel, apple.
    [[nodiscard]] static std::vector<std::string>
    hostArchitectureStrings(const StoredSet<ProcessorArchitecture>& architectures);

    // Text escaped for an element's content: "&", "<" and ">".
    [[nodiscard]] static std::string escapeXML(std::string_view text);
    // Text escaped for a double-quoted attribute value: "&", "<", ">" and the double quote.
    [[nodiscard]] static std::string escapeAttribute(std::string_view text);
};

// The build step "Creating Distribution": writes "Distribution.xml" into the working tree.
// Throws what xmlString() and the file write throw, and BuildError::cancelled().
void createDistributionFile(BuildInstallerOperation& operation);

} // namespace cw
