// Recognises a dropped component package and reads its identity: the file must
// be a flat package (an xar archive) with a top-level "PackageInfo" entry and no
// "Distribution" entry (only product archives have one); its PackageInfo gives
// the package identifier and version. Also lists the processor architectures of
// a bundle's executable.
//
// Thread rules: every operation runs synchronously on the calling thread and
// blocks until the child process ("/usr/bin/xar" or "/usr/bin/lipo", found by
// the tool locator) has ended; calls are independent and may run on several
// threads at once (each inspection has a temporary folder of its own).
//
// Failures: PkgInspectionError for what the checks find; ov::OVError for what
// the system refuses (a tool that cannot be started or does not finish within
// kToolTimeLimit, a temporary folder that cannot be made, an extracted file
// that cannot be read).
#pragma once

#include "foundation/bundle.h"
#include "foundation/ov_error.h"

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace cw {

struct ComponentPkgInfo {
    // The package file as the caller gave it.
    std::filesystem::path pkgURL;
    // From PackageInfo; never empty.
    std::string identifier;
    // From PackageInfo; never empty.
    std::string version;
    // The file's name without its last extension ("Tool-1.2.pkg" gives "Tool-1.2").
    std::string name;
};

class PkgInspectionError : public ov::OVError {
public:
    enum class Code {
        xarFailed,
        fileNotFound,
        notAPkgFile,
        notComponentPackage,
        missingPackageInfo,
        invalidPackageInfoXML
    };

    static constexpr const char* kDomain = "Cratewright.PkgInspectionError";

    explicit PkgInspectionError(Code code, std::string subject = {});
    // xarFailed: the tool's exit status and standard error text.
    PkgInspectionError(int exitCode, std::string standardError, std::string subject);

    [[nodiscard]] Code inspectionCode() const { return m_code; }
    [[nodiscard]] int exitCode() const { return m_exitCode; }
    [[nodiscard]] const std::string& standardError() const { return m_stderr; }

private:
    Code m_code;
    int m_exitCode = 0;
    std::string m_stderr;
};

class PkgInspector {
public:
    // The longest a tool may run before it is stopped, so that a hostile file
    // cannot hang the caller.
    static constexpr std::chrono::seconds kToolTimeLimit{60};

    // What a tool printed (as UTF-8, ill-formed bytes replaced) and its exit status.
    struct ToolOutput {
        std::string output;
        std::string errorOutput;
        int exitStatus = 0;
    };

    PkgInspector() = delete;

    // Checks in order: something exists at `url` (fileNotFound); its extension,
    // lower-cased, is "pkg" (notAPkgFile); the archive lists (xarFailed); no
    // "Distribution" entry (notComponentPackage); a top-level "PackageInfo"
    // entry (missingPackageInfo); PackageInfo reads (invalidPackageInfoXML).
    [[nodiscard]] static ComponentPkgInfo inspect(const std::filesystem::path& url);

    // The entries of an archive's table of contents ("xar -tf").
    [[nodiscard]] static std::vector<std::string> listArchive(const std::filesystem::path& archive);
    // Extracts the named entries into `folder` ("xar -xf archive -C folder names...").
    static void extractFiles(const std::vector<std::string>& names,
                             const std::filesystem::path& archive,
                             const std::filesystem::path& folder);
    // The "identifier" and "version" attributes of the root element "pkg-info".
    // The document is outside input: no network, no DTD loading, no entity
    // substitution. Throws PkgInspectionError (invalidPackageInfoXML).
    [[nodiscard]] static std::pair<std::string, std::string>
    parsePackageInfo(std::string_view bytes);
    // Runs `executable` with `arguments` (no shell), collecting both outputs;
    // stops it and throws ov::OVError when it runs longer than `timeLimit`.
    [[nodiscard]] static ToolOutput runTool(const std::filesystem::path& executable,
                                            const std::vector<std::string>& arguments,
                                            std::chrono::milliseconds timeLimit = kToolTimeLimit);
};

// The architecture names ("x86_64", "arm64") of the bundle's executable
// (Contents/MacOS/<CFBundleExecutable>), as "lipo -archs" prints them; empty
// when the bundle names no executable (no tool runs) or the tool prints nothing.
[[nodiscard]] std::vector<std::string> executableArchitectures(const ov::Bundle& bundle);

} // namespace cw
