// The errors of reading a project: a name without the project extension or
// nothing at the path, a document whose structure is not what the format says,
// or a format version this system does not know. A structural error names the
// value at fault by its key path ("installer.components[1].files[0].destination")
// and says what is wrong with it; the failure reason puts both into one sentence.
//
// Also the JSON reader's error for a document that is no JSON, with the line and
// column where the text stops being JSON.
//
// Plain values; any thread may make, copy and throw one.
#pragma once

#include "foundation/ov_error.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace cw {

class PkgInstallerReadingError : public ov::OVError {
public:
    enum class Code { unknownFileType, corrupted, unsupportedVersion };

    static constexpr const char* kDomain = "Cratewright.PkgInstallerReadingError";

    explicit PkgInstallerReadingError(Code code, std::string subject = {});

    // A corrupted document: `keyPath` names the value at fault (empty: the document
    // as a whole) and `problem` says what is wrong with it ("is missing", "must be a
    // string, not a number").
    [[nodiscard]] static PkgInstallerReadingError corrupted(std::string keyPath,
                                                            std::string problem);
    // A document whose format version is `version`.
    [[nodiscard]] static PkgInstallerReadingError unsupportedVersion(std::int64_t version);
    // A path without the project extension, or with nothing at it.
    [[nodiscard]] static PkgInstallerReadingError unknownFileType(std::string subject,
                                                                  std::string reason);

    [[nodiscard]] Code readingCode() const { return m_code; }
    [[nodiscard]] const std::string& keyPath() const { return m_keyPath; }
    [[nodiscard]] const std::string& problem() const { return m_problem; }

private:
    Code m_code;
    std::string m_keyPath;
    std::string m_problem;
};

// The JSON reader's error (domain "NSCocoaErrorDomain", code 3840) for a project file whose text
// is no JSON; line and column count from 1, columns in bytes.
class PkgDocumentSyntaxError : public ov::OVError {
public:
    PkgDocumentSyntaxError(std::string subject, std::size_t line, std::size_t column,
                           const std::string& parserMessage);

    [[nodiscard]] std::size_t line() const { return m_line; }
    [[nodiscard]] std::size_t column() const { return m_column; }

private:
    std::size_t m_line;
    std::size_t m_column;
};

} // namespace cw
