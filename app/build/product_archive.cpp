/*
 * Runs two build steps that meet only through the operation, which gives them the paths, the log
 * and the tool runs. The first step leaves a product at the temporary package path, and the second
 * must come after it, because it unpacks that product, edits its Distribution text and packs it
 * again at the same path. The edit is a single pass over the text that copies everything except
 * the start tags of four elements. A tool that ends with a nonzero status stops its step by an
 * exception, before the step is marked finished.
 */
#include "app/build/product_archive.h"

#include "app/build/build_error.h"
#include "app/build/build_file_contents.h"
#include "app/build/build_file_operations.h"
#include "app/build/build_installer_operation.h"
#include "app/build/localized_content.h"
#include "foundation/file_contents.h"

#include <algorithm>
#include <array>

namespace cw {

namespace fs = std::filesystem;

namespace {

// The match runs from the end of the file name through the uti attribute, so both change together:
// file="License.rtfd.rtf" uti="public.rtf" becomes file="License.rtfd" uti="public.rtfd". It is
// exact text, so it depends on this attribute order, one space between them and double quotes.
constexpr std::string_view kRTFReference = ".rtfd.rtf\" uti=\"public.rtf\"";
constexpr std::string_view kRTFDReference = ".rtfd\" uti=\"public.rtfd\"";

// Compared with the whole tag name, case included.
constexpr std::array<std::string_view, 4> kDocumentElements = {"welcome", "readme", "license",
                                                               "conclusion"};

// Stopping at "/" gives "license" for "<license/>" and an empty name for "</license>".
bool isNameCharacter(char c) {
    return c != '>' && c != '/' && c != ' ' && c != '\t' && c != '\n' && c != '\r';
}

// Where a construct that starts at `start` with `opening` ends (just past `closing`), or the
// end of the text when it is not closed.
std::size_t endOf(std::string_view text, std::size_t start, std::string_view opening,
                  std::string_view closing) {
    // The search starts behind the opening, so that the two cannot share characters: in "<!-->"
    // the "-->" at offset 2 does not close the comment.
    std::size_t end = text.find(closing, start + opening.size());
    return end == std::string_view::npos ? text.size() : end + closing.size();
}

// Just past the ">" that closes the tag at `start`, skipping quoted attribute values.
std::size_t endOfTag(std::string_view text, std::size_t start) {
    // Holds the quote character that opened the current value, or 0 outside one. The other kind of
    // quote inside a value is plain text, and so is a ">", which XML allows there.
    char quote = 0;
    for (std::size_t i = start + 1; i < text.size(); ++i) {
        char c = text[i];
        if (quote) {
            if (c == quote) {
                quote = 0;
            }
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '>') {
            return i + 1;
        }
    }
    // An unclosed tag runs to the end of the text, so the caller still moves forward and copies it
    // whole.
    return text.size();
}

std::string rewrittenTag(std::string_view tag) {
    std::string result(tag);
    std::size_t position = 0;
    while ((position = result.find(kRTFReference, position)) != std::string::npos) {
        result.replace(position, kRTFReference.size(), kRTFDReference);
        // Continues behind the replacement, so text already rewritten is not searched again.
        position += kRTFDReference.size();
    }
    return result;
}

ExecuteResult runTool(BuildInstallerOperation& operation, const std::string& tool,
                      const std::vector<std::string>& arguments) {
    ExecuteResult result = operation.execute(tool, arguments, {.log = &operation.log()});
    // Passes on the status and output with the last field empty, so a task error made from this
    // result carries nothing there.
    return ExecuteResult{result.status, result.output, {}};
}

} // namespace

fs::path expandedProductURL(const BuildInstallerOperation& operation) {
    fs::path expanded = operation.temporaryPackageURL();
    // "+=" adds to the last component where "/=" would add a new one: "Demo.pkg" becomes
    // "Demo.pkg.expanded" beside the product.
    expanded += ".expanded";
    return expanded;
}

std::vector<std::string> productbuildArguments(const PkgInstaller& installer,
                                               const fs::path& distribution,
                                               const fs::path& packages, const fs::path& resources,
                                               const fs::path& product) {
    // The defaults stand in only for values that are not set; one set to the empty text is passed
    // as it is. The product comes last because productbuild takes it by position, not by an
    // option.
    return {"--identifier",
            installer.identifier.value_or("com.cratewright.built-installer." + installer.uid()),
            "--version",
            installer.version.value_or("1"),
            "--distribution",
            distribution.string(),
            "--package-path",
            packages.string(),
            "--resources",
            resources.string(),
            product.string()};
}

std::string rewritingRTFDReferences(std::string_view text) {
    std::string result;
    // The RTFD reference is shorter than the one it replaces, so the result never outgrows the
    // input.
    result.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t start = text.find('<', i);
        if (start == std::string_view::npos) {
            result.append(text.substr(i));
            break;
        }
        result.append(text.substr(i, start - i));
        std::string_view rest = text.substr(start);
        std::size_t end;
        // These three are told apart before ordinary tags because their content may hold quotes,
        // ">" or text that looks like a document element. With endOfTag, an apostrophe in a
        // comment would open a quoted value and swallow the tags after it.
        if (rest.starts_with("<![CDATA[")) {
            end = endOf(text, start, "<![CDATA[", "]]>");
        } else if (rest.starts_with("<!--")) {
            end = endOf(text, start, "<!--", "-->");
        } else if (rest.starts_with("<?")) {
            end = endOf(text, start, "<?", "?>");
        } else {
            end = endOfTag(text, start);
            std::size_t nameEnd = start + 1;
            while (nameEnd < end && isNameCharacter(text[nameEnd])) {
                ++nameEnd;
            }
            std::string_view name = text.substr(start + 1, nameEnd - start - 1);
            std::string_view tag = text.substr(start, end - start);
            // End tags arrive here with an empty name and are copied unchanged.
            if (std::find(kDocumentElements.begin(), kDocumentElements.end(), name) !=
                kDocumentElements.end()) {
                result += rewrittenTag(tag);
            } else {
                result.append(tag);
            }
            i = end;
            continue;
        }
        result.append(text.substr(start, end - start));
        i = end;
    }
    return result;
}

void createInstallerPackage(BuildInstallerOperation& operation) {
    operation.logStep("Creating Installer Package");
    const fs::path tree = operation.temporaryFolderURL();
    const fs::path product = operation.temporaryPackageURL();
    std::vector<std::string> arguments =
        productbuildArguments(operation.installer(), tree / "Distribution.xml", tree / "Build",
                              tree / "Resources", product);
    // Clears the path first, so a product found there after a successful run comes from that run.
    if (itemExists(product)) {
        removeItem(product);
    }
    ExecuteResult result = runTool(operation, "/usr/bin/productbuild", arguments);
    if (result.status != 0) {
        throw BuildError::taskError("Building the installer package failed.", result);
    }
    operation.finishStep();
}

bool hasRTFDContent(const PkgInstaller& installer) {
    for (const PkgInstaller::LocalizedContentFile* content :
         {&installer.welcomeContent, &installer.readmeContent, &installer.licenseContent,
          &installer.conclusionContent}) {
        // A document without files does not count, whatever its type.
        if (content->fileByLocale.empty()) {
            continue;
        }
        // A type that cannot be told counts as not RTFD, and the search goes on with the next
        // document.
        const std::optional<ov::ContentType> type = content->contentType();
        if (type && type->conforms(ov::ContentType::rtfd())) {
            return true;
        }
    }
    return false;
}

void insertRTFDIntoPackage(BuildInstallerOperation& operation) {
    operation.logStep("Inserting RTFD into Package");
    // Expanding and flattening rewrite the whole product: only worth it when there is an RTFD
    // document to put in.
    if (!hasRTFDContent(operation.installer())) {
        operation.finishStep();
        return;
    }
    const fs::path product = operation.temporaryPackageURL();
    const fs::path expanded = expandedProductURL(operation);

    ExecuteResult result =
        runTool(operation, "/usr/sbin/pkgutil", {"--expand", product.string(), expanded.string()});
    if (result.status != 0) {
        throw BuildError::taskError("Expanding the unsigned installer package failed.", result);
    }

    const fs::path distribution = expanded / "Distribution";
    // The new text is complete in memory before the old file is removed, so a failed read leaves
    // the expanded Distribution in place.
    std::string text =
        rewritingRTFDReferences(readTextFile(distribution, ov::kContentFileSizeLimit));
    removeItem(distribution);
    writeFileContents(distribution, text);

    // Must run between expanding and flattening: the rewritten references name bundles that have
    // to be in the tree when it is packed.
    copyContentFiles(operation, true);

    result =
        runTool(operation, "/usr/sbin/pkgutil", {"--flatten", expanded.string(), product.string()});
    if (result.status != 0) {
        throw BuildError::taskError("Flattening the unsigned installer package failed.", result);
    }
    operation.finishStep();
}

} // namespace cw
