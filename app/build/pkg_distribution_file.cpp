/*
 * Builds the text of an installer's distribution XML from a PkgInstaller and writes it to the
 * operation's temporary folder. PkgDistributionFile::xmlString controls the order: it appends to a
 * single string, and each append helper adds its own finished part at the end. Domain expressions
 * and the installation check may call JavaScript, so both are handled first and their need for a
 * script is passed on to appendScript, which throws if none is set. Component uids tie the last
 * part together, as packages, outline lines and choices refer to one another by that id. Values
 * pass through the escaping functions on their way into attributes and element text, so callers
 * hand over raw text.
 */
#include "app/build/pkg_distribution_file.h"

#include "app/build/build_file_contents.h"
#include "app/build/build_installer_operation.h"
#include "app/build/component_packages.h"
#include "app/build/reference_item_name.h"
#include "foundation/file_contents.h"
#include "foundation/ov_error.h"

namespace cw {

namespace {

const std::string kIndent4 = "    ";
const std::string kIndent8 = "        ";
const std::string kIndent12 = "            ";

// Replaces from left to right and goes on searching behind each replacement, so inserted text is
// never searched again. That lets "&" become "&amp;" without looping on the new ampersand. The
// text to find must not be empty, because an empty match would be found at every position and the
// loop would not end.
std::string replacingAll(std::string text, std::string_view find, std::string_view replacement) {
    std::size_t position = 0;
    while ((position = text.find(find, position)) != std::string::npos) {
        text.replace(position, find.size(), replacement);
        position += replacement.size();
    }
    return text;
}

// Each error made here has code 0, so the description and the recovery suggestion are what tells
// one failure from another.
ov::OVError distributionError(std::string description, std::string recoverySuggestion) {
    ov::OVError error(PkgDistributionFile::kErrorDomain, 0, std::move(description));
    error.setRecoverySuggestion(std::move(recoverySuggestion));
    return error;
}

// Escapes the value but not the name. Callers must pass the value unescaped, since a value that
// already holds "&amp;" would come out as "&amp;amp;".
std::string attribute(std::string_view name, std::string_view value) {
    return std::string(name) + "=\"" + PkgDistributionFile::escapeAttribute(value) + "\"";
}

std::string elementName(LocalizedContentFileIdentifier kind) {
    return std::string(rawValue(kind));
}

std::string boolText(bool value) {
    return value ? "true" : "false";
}

// A CDATA section cannot hold its own terminator: the script is split around each "]]>" so that
// the parsed text is the script exactly.
std::string cdataSection(const std::string& text) {
    // The section is left open here, and the caller has to append the closing "]]>". As an
    // example, the text a]]>b is split into a]] in the first section and >b in the second, which a
    // parser joins again.
    return "<![CDATA[" + replacingAll(text, "]]>", "]]]]><![CDATA[>");
}

// One image, light or dark, is enough for both elements to be written. They share type, alignment
// and scaling and differ only in their fixed file names, so the images must be stored under
// exactly these names to be found.
void appendBackground(std::string& xml, const PkgInstaller::WindowOptions& window) {
    if (!window.backgroundImageFile && !window.darkBackgroundImageFile) {
        return;
    }
    const std::string rest =
        " " + attribute("uti", ov::ContentType::png().identifier()) + " " +
        attribute("alignment", distributionAlignment(window.backgroundImagePosition)) + " " +
        attribute("scaling", rawValue(window.backgroundImageScaling)) + " />\n";
    xml += kIndent4 + "<background " + attribute("file", "Background.png") + rest;
    xml += kIndent4 + "<background-darkAqua " + attribute("file", "Background-Dark.png") + rest;
}

void appendOptions(std::string& xml, const PkgInstaller& installer) {
    const PkgInstaller::Options& options = installer.options;
    // With one component or none there is nothing to choose between, so the stored setting is
    // ignored and "never" is written.
    std::string customize = installer.components().size() > 1
                                ? std::string(rawValue(options.installChoiceCustomization))
                                : "never";
    std::string architectures;
    // An entry may itself hold several names joined by commas, so joining the entries with commas
    // again gives one flat list. An empty set still yields a value, because
    // hostArchitectureStrings treats it as all architectures.
    for (const std::string& text :
         PkgDistributionFile::hostArchitectureStrings(options.architectures)) {
        architectures += (architectures.empty() ? "" : ",") + text;
    }
    xml += kIndent4 + "<options " + attribute("customize", customize) + " " +
           attribute("hostArchitectures", architectures) + " ";
    if (options.installScriptAllowsExternalScripts) {
        xml += attribute("allow-external-scripts", "true") + " ";
    }
    xml += " />\n";
}

// Returns whether a destination expression asks for an installer script.
bool appendDomains(std::string& xml, const PkgInstaller::Options& options) {
    const auto& allowed = options.allowedDestinations;
    std::string userHome = boolText(allowed.contains(AllowedDestination::userFolder));
    std::string localSystem = boolText(allowed.contains(AllowedDestination::startUpDisk));
    std::string anywhere = boolText(allowed.contains(AllowedDestination::anyDisk));
    bool needsScript = false;
    // An absent expression keeps the plain true or false from the allowed set. A present one
    // replaces it, with an empty string standing for the default function call. Either way the
    // value is now JavaScript, so a script is required.
    auto replaceByExpression = [&](std::string& value, const std::optional<std::string>& expression,
                                   const char* fallback) {
        if (expression) {
            value = expression->empty() ? std::string(fallback) : *expression;
            needsScript = true;
        }
    };
    replaceByExpression(userHome, options.enableUserFolderDestinationExpression,
                        "canInstallIntoUserFolder()");
    replaceByExpression(localSystem, options.enableStartupDiskDestinationExpression,
                        "canInstallIntoStartupDisk()");
    replaceByExpression(anywhere, options.enableAnyDiskDestinationExpression,
                        "canInstallIntoAnyDisk()");

    // Applies only when this is the sole member of the set. It has to come after the expressions
    // because it overrides them too: a user folder expression set above ends up as "false" here.
    if (allowed == StoredSet<AllowedDestination>{AllowedDestination::startupDiskOnly}) {
        localSystem = "true";
        anywhere = "false";
        userHome = "false";
    }
    xml += kIndent4 + "<domains " + attribute("enable_localSystem", localSystem) + " " +
           attribute("enable_anywhere", anywhere) + " " +
           attribute("enable_currentUserHome", userHome) + " />\n";
    return needsScript;
}

void appendVolumeCheck(std::string& xml, const PkgInstaller::Options& options) {
    if (!options.minOSVersion && !options.maxOSVersion) {
        return;
    }
    // A maximum alone still needs a lower bound, so the range then starts at 10.0. The upper bound
    // is left out when no maximum is set.
    std::string minimum = options.minOSVersion ? options.minOSVersion->string() : "10.0";
    xml += kIndent4 + "<volume-check>\n";
    xml += kIndent8 + "<allowed-os-versions>\n";
    xml += kIndent12 + "<os-version " + attribute("min", minimum) + " \n";
    if (options.maxOSVersion) {
        xml += attribute("before", options.maxOSVersion->string()) + " ";
    }
    xml += " />\n";
    xml += kIndent8 + "</allowed-os-versions>\n";
    xml += kIndent4 + "</volume-check>\n";
}

// Must run after every part that can ask for a script, since needsScript has to be final. Without
// a script file it throws if one is needed and otherwise adds nothing. A script that is set but
// can't be located throws even when no expression needs it.
void appendScript(std::string& xml, const PkgInstaller::Options& options, bool needsScript) {
    if (!options.installScript) {
        if (needsScript) {
            throw distributionError("The installer uses JavaScript expressions, but does not "
                                    "have an Installer Script specified.",
                                    "Create and set the Installer Script file before building.");
        }
        return;
    }
    std::optional<std::filesystem::path> url = options.installScript->url();
    if (!url) {
        throw distributionError("The installer script file \"" +
                                    referenceItemName(*options.installScript).value_or("?") +
                                    "\" does not exist.",
                                "Resolve the missing Installer Script file before building.");
    }
    std::string script = readTextFile(*url, ov::kScriptSizeLimit);
    // An empty script file adds no script element at all.
    if (script.empty()) {
        return;
    }
    xml += kIndent4 + "<script>\n";
    xml += kIndent4 + cdataSection(script);
    // Puts the terminator on a line of its own. A script without a final line break gains one in
    // the parsed text, while one that already ends with a break stays as it is.
    if (!script.ends_with('\n')) {
        xml += '\n';
    }
    xml += "]]>\n";
    xml += kIndent4 + "</script>\n";
}

// Goes through the components several times because each group of elements refers to the others by
// uid: an outline line names a choice, and the choice names a package reference. The uids must
// therefore be distinct, and the same uid must be used in every group.
void appendComponents(std::string& xml, const PkgInstaller& installer) {
    const auto& components = installer.components();
    for (const PkgComponent& component : components) {
        xml += kIndent8 + "<pkg-ref " + attribute("id", component.uid) + " " +
               attribute("version", component.version.value_or("1.0")) + " " +
               attribute("onConclusion", rawValue(component.requireAfterInstall));
        if (component.requireAdminPassword) {
            xml += " " + attribute("auth", "root");
        }
        xml += ">" + PkgDistributionFile::escapeXML(componentPackageFileName(component)) +
               "</pkg-ref>\n";
        // Adds a second reference with the same id that carries only the applications to close.
        // The package file name and version stay on the first one.
        if (!component.requireAppsNotRunning.empty()) {
            xml += kIndent4 + "<pkg-ref " + attribute("id", component.uid) + ">\n";
            xml += kIndent8 + "<must-close>\n";
            for (const std::string& application : component.requireAppsNotRunning) {
                xml += kIndent12 + "<app " + attribute("id", application) + "/>\n";
            }
            xml += kIndent8 + "</must-close>\n";
            xml += kIndent4 + "</pkg-ref>\n";
        }
    }

    xml += kIndent4 + "<choices-outline>\n";
    for (const PkgComponent& component : components) {
        xml += kIndent8 + "<line " + attribute("choice", component.uid) + "/>\n";
    }
    xml += kIndent4 + "</choices-outline>\n";

    const InstallChoiceCustomization customization = installer.options.installChoiceCustomization;
    // The initial selection is written only for these two settings; otherwise the choice has no
    // start_selected attribute.
    const bool showsSelection = customization == InstallChoiceCustomization::allow ||
                                customization == InstallChoiceCustomization::always;
    for (const PkgComponent& component : components) {
        xml += kIndent4 + "<choice " + attribute("id", component.uid) + " " +
               attribute("title", component.name) + " ";
        if (showsSelection) {
            xml += attribute("start_selected", boolText(component.selectedByDefault)) + " ";
        }
        if (component.description) {
            xml += attribute("description", *component.description) + " ";
        }
        xml += ">\n";
        xml += kIndent8 + "<pkg-ref " + attribute("id", component.uid) + " />\n";
        xml += kIndent4 + "</choice>\n";
    }
}

} // namespace

// The ampersand must be replaced first. If it came last, "<" would turn into "&lt;" and then into
// "&amp;lt;", which reads back as the wrong text.
std::string PkgDistributionFile::escapeXML(std::string_view text) {
    std::string escaped = replacingAll(std::string(text), "&", "&amp;");
    escaped = replacingAll(std::move(escaped), "<", "&lt;");
    return replacingAll(std::move(escaped), ">", "&gt;");
}

// Quotes are replaced after escapeXML for the same reason: the ampersand of "&quot;" must not be
// escaped again. Single quotes can stay, because attribute() encloses values in double quotes.
std::string PkgDistributionFile::escapeAttribute(std::string_view text) {
    return replacingAll(escapeXML(text), "\"", "&quot;");
}

std::string PkgDistributionFile::contentBaseName(LocalizedContentFileIdentifier kind) {
    switch (kind) {
    case LocalizedContentFileIdentifier::welcome:
        return "Welcome";
    case LocalizedContentFileIdentifier::readme:
        return "ReadMe";
    case LocalizedContentFileIdentifier::license:
        return "License";
    case LocalizedContentFileIdentifier::conclusion:
        return "Conclusion";
    }
    // Reached only if the value is none of the four enumerators.
    return {};
}

// The distribution refers to a content file by this name alone, so the file must be stored under
// the same name. A type without a preferred extension gets "xxx", as in "Welcome.xxx".
std::string PkgDistributionFile::contentFileName(LocalizedContentFileIdentifier kind,
                                                 const ov::ContentType& type) {
    const std::string& extension = type.preferredFilenameExtension();
    return contentBaseName(kind) + "." + (extension.empty() ? std::string("xxx") : extension);
}

// Returns nothing when no locale has a file or no content type can be determined, and the caller
// then leaves the element out. One element covers all locales, as the name depends only on the
// kind and the type.
std::optional<std::string>
PkgDistributionFile::contentElement(LocalizedContentFileIdentifier kind,
                                    const PkgInstaller::LocalizedContentFile& contentFile,
                                    bool rtfdAsRTF) {
    if (contentFile.fileByLocale.empty()) {
        return std::nullopt;
    }
    std::optional<ov::ContentType> type = contentFile.contentType();
    if (!type) {
        return std::nullopt;
    }
    std::string file = contentFileName(kind, *type);
    std::string uti = type->identifier();
    // The extension is added to the existing name, not exchanged: "Welcome.rtfd" becomes
    // "Welcome.rtfd.rtf". The type has to change along with it so that name and type agree.
    if (rtfdAsRTF && type->conforms(ov::ContentType::rtfd())) {
        file += ".rtf";
        uti = ov::ContentType::rtf().identifier();
    }
    return kIndent4 + "<" + elementName(kind) + " " + attribute("file", file) + " " +
           attribute("uti", uti) + " />\n";
}

std::vector<std::string> PkgDistributionFile::hostArchitectureStrings(
    const StoredSet<ProcessorArchitecture>& architectures) {
    // Works on a copy so that an empty set can be read as all architectures without changing the
    // caller's options.
    StoredSet<ProcessorArchitecture> set = architectures;
    if (set.empty()) {
        set.insert(ProcessorArchitecture::all);
    }
    std::vector<std::string> strings;
    // Walks the enumeration instead of the set, so the order of the result follows the declared
    // cases.
    for (ProcessorArchitecture architecture : allCases<ProcessorArchitecture>()) {
        if (!set.contains(architecture)) {
            continue;
        }
        switch (architecture) {
        case ProcessorArchitecture::all:
            strings.emplace_back("ppc,i386,x86_64,arm64");
            break;
        case ProcessorArchitecture::intel:
            strings.emplace_back("i386,x86_64");
            break;
        case ProcessorArchitecture::apple:
            strings.emplace_back("arm64");
            break;
        }
    }
    return strings;
}

// Builds everything in memory and touches no output file. Throws when appendScript finds a needed
// script missing or unresolvable.
std::string PkgDistributionFile::xmlString(const PkgInstaller& installer, bool rtfdAsRTF) {
    const PkgInstaller::Options& options = installer.options;
    std::string xml = "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"no\"?>\n"
                      "<installer-gui-script minSpecVersion=\"2\">\n";
    xml += kIndent4 + "<title>" + escapeXML(installer.name()) + "</title>\n";
    appendBackground(xml, installer.windowOptions);

    const std::pair<LocalizedContentFileIdentifier, const PkgInstaller::LocalizedContentFile*>
        contents[] = {{LocalizedContentFileIdentifier::welcome, &installer.welcomeContent},
                      {LocalizedContentFileIdentifier::readme, &installer.readmeContent},
                      {LocalizedContentFileIdentifier::license, &installer.licenseContent},
                      {LocalizedContentFileIdentifier::conclusion, &installer.conclusionContent}};
    for (const auto& [kind, contentFile] : contents) {
        if (std::optional<std::string> line = contentElement(kind, *contentFile, rtfdAsRTF)) {
            xml += *line;
        }
    }

    appendOptions(xml, installer);
    bool needsScript = appendDomains(xml, options);
    appendVolumeCheck(xml, options);
    if (options.minMemoryGB > 0) {
        xml +=
            kIndent4 + "<ram " + attribute("min-gb", std::to_string(options.minMemoryGB)) + " />\n";
    }
    // Absent means no check element, while an empty expression means the default call
    // "canInstall()". Both forms that write the element need the script, so the flag must be set
    // before appendScript runs.
    if (options.installCheckExpression) {
        const std::string& expression = *options.installCheckExpression;
        xml += kIndent4 + "<installation-check " +
               attribute("script", expression.empty() ? std::string("canInstall()") : expression) +
               " />\n";
        needsScript = true;
    }
    appendScript(xml, options, needsScript);
    appendComponents(xml, installer);
    xml += "</installer-gui-script>\n";
    return xml;
}

void createDistributionFile(BuildInstallerOperation& operation) {
    operation.logStep("Creating Distribution");
    // The text is complete before the file is written, so an exception from xmlString leaves no
    // partial Distribution.xml and finishStep() isn't reached. Passing true makes RTFD content
    // appear under its RTF name and type.
    std::string xml = PkgDistributionFile::xmlString(operation.installer(), true);
    writeFileContents(operation.temporaryFolderURL() / "Distribution.xml", xml);
    operation.finishStep();
}

} // namespace cw
