// The one error type that the steps of a build throw.
//
// A plain value; any thread may make, copy and throw one. The build operation ends a build as
// cancelled for the `cancelled` kind and as failed for every other error, after writing the
// notice made of noticeTitle() and noticeDetail() into the build log.
#pragma once

#include "app/build/execute_result.h"
#include "foundation/ov_error.h"

#include <optional>
#include <string>

namespace cw {

class BuildError : public ov::OVError {
public:
    enum class Kind {
        generic,
        fileDoesNotExist,
        cannotResolveFileDestination,
        taskError,
        validationError,
        notarizationToolError,
        notarizationError,
        cancelled,
        notaryToolUnavailable,
    };

    static constexpr const char* kDomain = "com.orvanegroup.cratewright.BuildError";

    [[nodiscard]] static BuildError generic(std::string message);
    // itemName: the name or path of the missing item; itemKind: "component file", "extra file"...
    [[nodiscard]] static BuildError fileDoesNotExist(std::string itemName, std::string itemKind);
    [[nodiscard]] static BuildError cannotResolveFileDestination(std::string path);
    [[nodiscard]] static BuildError taskError(std::string message,
                                              std::optional<ExecuteResult> result);
    [[nodiscard]] static BuildError validationError(std::string message);
    [[nodiscard]] static BuildError notarizationToolError(std::string summary, std::string detail,
                                                          std::string explanation);
    [[nodiscard]] static BuildError notarizationError(std::string message);
    [[nodiscard]] static BuildError cancelled();
    [[nodiscard]] static BuildError notaryToolUnavailable();

    [[nodiscard]] Kind kind() const { return m_kind; }

    // The texts the kind carries; empty where the kind carries none.
    // message: generic, taskError, validationError, notarizationError.
    [[nodiscard]] const std::string& message() const { return m_first; }
    // fileDoesNotExist.
    [[nodiscard]] const std::string& itemName() const { return m_first; }
    [[nodiscard]] const std::string& itemKind() const { return m_second; }
    // cannotResolveFileDestination.
    [[nodiscard]] const std::string& path() const { return m_first; }
    // notarizationToolError.
    [[nodiscard]] const std::string& summary() const { return m_first; }
    [[nodiscard]] const std::string& detail() const { return m_second; }
    [[nodiscard]] const std::string& explanation() const { return m_third; }
    // taskError: the tool run, when the step had one.
    [[nodiscard]] const std::optional<ExecuteResult>& result() const { return m_result; }

    // The first line of the error's notice in the build log.
    [[nodiscard]] std::string noticeTitle() const;
    // The rest of the notice (may be empty, may hold line feeds).
    [[nodiscard]] std::string noticeDetail() const;

private:
    BuildError(Kind kind, std::string first, std::string second = {}, std::string third = {});

    Kind m_kind;
    std::string m_first;
    std::string m_second;
    std::string m_third;
    std::optional<ExecuteResult> m_result;
};

} // namespace cw
