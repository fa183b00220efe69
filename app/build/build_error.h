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
#include <variant>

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

    // What each kind carries, one struct per kind, in the order of Kind.
    struct Generic {
        std::string message;
    };
    struct FileDoesNotExist {
        std::string itemName;
        std::string itemKind;
    };
    struct CannotResolveFileDestination {
        std::string path;
    };
    struct TaskError {
        std::string message;
        // The tool run, when the step had one.
        std::optional<ExecuteResult> result;
    };
    struct ValidationError {
        std::string message;
    };
    struct NotarizationToolError {
        std::string summary;
        std::string detail;
        std::string explanation;
    };
    struct NotarizationError {
        std::string message;
    };
    struct Cancelled {};
    struct NotaryToolUnavailable {};
    using Details = std::variant<Generic, FileDoesNotExist, CannotResolveFileDestination, TaskError,
                                 ValidationError, NotarizationToolError, NotarizationError,
                                 Cancelled, NotaryToolUnavailable>;

    [[nodiscard]] Kind kind() const { return static_cast<Kind>(m_details.index()); }
    [[nodiscard]] const Details& details() const { return m_details; }

    // The texts of the kinds that carry them; empty for any other kind.
    // message: generic, taskError, validationError, notarizationError.
    [[nodiscard]] const std::string& message() const;
    // fileDoesNotExist.
    [[nodiscard]] const std::string& itemName() const;
    [[nodiscard]] const std::string& itemKind() const;
    // cannotResolveFileDestination.
    [[nodiscard]] const std::string& path() const;
    // notarizationToolError.
    [[nodiscard]] const std::string& summary() const;
    [[nodiscard]] const std::string& detail() const;
    [[nodiscard]] const std::string& explanation() const;
    // taskError: the tool run, when the step had one.
    [[nodiscard]] const std::optional<ExecuteResult>& result() const;

    // The first line of the error's notice in the build log.
    [[nodiscard]] std::string noticeTitle() const;
    // The rest of the notice (may be empty, may hold line feeds).
    [[nodiscard]] std::string noticeDetail() const;

private:
    explicit BuildError(Details details);

    Details m_details;
};

} // namespace cw
