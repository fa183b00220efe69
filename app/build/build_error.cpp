/*
 * Makes the errors that the steps of a build throw and words the notice for each. A factory
 * function wraps the struct of its kind in the variant and hands it to the private constructor,
 * which also fills in the base error's domain, code and description. The kind is not stored: it is
 * the index of the variant's active alternative, so the structs in Details and the enumerators of
 * Kind must keep the same order. The text accessors share one helper that picks a field from the
 * active struct, and the title and detail functions read the fields through those accessors.
 */
#include "app/build/build_error.h"

#include "app/model/text_helpers.h"
#include "foundation/localized.h"

#include <type_traits>
#include <utility>

namespace cw {

// m_details must be set before the body runs, because kind(), noticeTitle() and noticeDetail() all
// read it. The code is the enumerator's position, so generic gives 0 and validationError gives 4;
// reordering Kind changes the codes.
BuildError::BuildError(Details details) : m_details(std::move(details)) {
    setDomain(kDomain);
    setCode(static_cast<int>(kind()));
    // A kind without a detail falls back to its title: cancelled has an empty detail, so its
    // description is "The build was cancelled."
    setDescription(noticeDetail().empty() ? noticeTitle() : noticeDetail());
}

BuildError BuildError::generic(std::string message) {
    return BuildError(Generic{std::move(message)});
}

BuildError BuildError::fileDoesNotExist(std::string itemName, std::string itemKind) {
    return BuildError(FileDoesNotExist{std::move(itemName), std::move(itemKind)});
}

BuildError BuildError::cannotResolveFileDestination(std::string path) {
    return BuildError(CannotResolveFileDestination{std::move(path)});
}

BuildError BuildError::taskError(std::string message, std::optional<ExecuteResult> result) {
    return BuildError(TaskError{std::move(message), std::move(result)});
}

BuildError BuildError::validationError(std::string message) {
    return BuildError(ValidationError{std::move(message)});
}

BuildError BuildError::notarizationToolError(std::string summary, std::string detail,
                                             std::string explanation) {
    return BuildError(
        NotarizationToolError{std::move(summary), std::move(detail), std::move(explanation)});
}

BuildError BuildError::notarizationError(std::string message) {
    return BuildError(NotarizationError{std::move(message)});
}

BuildError BuildError::cancelled() {
    return BuildError(Cancelled{});
}

BuildError BuildError::notaryToolUnavailable() {
    return BuildError(NotaryToolUnavailable{});
}

namespace {

// The text `select` picks from the details when their kind has it, else the empty text.
template <typename Select>
const std::string& textOf(const BuildError::Details& details, Select select) {
    // Static because the function returns a reference; a plain local would be gone before the
    // caller could read it.
    static const std::string kNone;
    return std::visit(
        [&](const auto& kind) -> const std::string& {
            // The selectors carry a requires clause, so each can be called only with a struct that
            // has the field. The choice is made at compile time for each alternative, and a new
            // kind with a field named `message` would be served by message() with no change here.
            if constexpr (std::is_invocable_v<Select, decltype(kind)>)
                return select(kind);
            else
                return kNone;
        },
        details);
}

} // namespace

// The reference points into this error or to the shared empty text, so it must not outlive the
// error. The same holds for the other accessors.
const std::string& BuildError::message() const {
    return textOf(
        m_details, [](const auto& kind) -> const std::string& requires requires { kind.message; } {
            return kind.message;
        });
}

const std::string& BuildError::itemName() const {
    return textOf(
        m_details, [](const auto& kind) -> const std::string& requires requires { kind.itemName; } {
            return kind.itemName;
        });
}

const std::string& BuildError::itemKind() const {
    return textOf(
        m_details, [](const auto& kind) -> const std::string& requires requires { kind.itemKind; } {
            return kind.itemKind;
        });
}

const std::string& BuildError::path() const {
    return textOf(
        m_details, [](const auto& kind) -> const std::string& requires requires { kind.path; } {
            return kind.path;
        });
}

const std::string& BuildError::summary() const {
    return textOf(
        m_details, [](const auto& kind) -> const std::string& requires requires { kind.summary; } {
            return kind.summary;
        });
}

const std::string& BuildError::detail() const {
    return textOf(
        m_details, [](const auto& kind) -> const std::string& requires requires { kind.detail; } {
            return kind.detail;
        });
}

const std::string& BuildError::explanation() const {
    return textOf(
        m_details, [](const auto& kind) -> const std::string& requires requires {
            kind.explanation;
        } { return kind.explanation; });
}

// An empty optional has two meanings: the error is of another kind, or it is a task error made
// without a tool run. Check kind() to tell them apart.
const std::optional<ExecuteResult>& BuildError::result() const {
    static const std::optional<ExecuteResult> kNoResult;
    const auto* task = std::get_if<TaskError>(&m_details);
    return task ? task->result : kNoResult;
}

std::string BuildError::noticeTitle() const {
    switch (kind()) {
    case Kind::generic:
    case Kind::fileDoesNotExist:
    case Kind::cannotResolveFileDestination:
    case Kind::taskError:
        return ov::localized("The build failed.", "Title of a build error notice");
    case Kind::validationError:
        return ov::localized("The build could not start.", "Title of a build error notice");
    // The one title that comes from the error's own data; an empty summary gives an empty title.
    case Kind::notarizationToolError:
        return summary();
    case Kind::notarizationError:
        return ov::localized("Notarizing the installer failed.", "Title of a build error notice");
    case Kind::cancelled:
        return ov::localized("The build was cancelled.", "Title of a build error notice");
    case Kind::notaryToolUnavailable:
        return ov::localized("Notarizing the installer could not start.",
                             "Title of a build error notice");
    }
    // Reached only for a value outside the enum. The switch has no default, which lets a compiler
    // warn when a new Kind lacks a case.
    return {};
}

std::string BuildError::noticeDetail() const {
    switch (kind()) {
    case Kind::generic:
    case Kind::taskError:
    case Kind::notarizationError:
        return message();
    case Kind::fileDoesNotExist:
        return "The " + itemKind() + " named \"" + itemName() + "\" could not be found.";
    case Kind::cannotResolveFileDestination:
        // This text leaves out the error's own message; buildFailureLines() reads message()
        // directly for this kind.
        return "The file path could not be resolved: " + path();
    case Kind::validationError:
        // The issues themselves are already in the log, written by the validation step.
        return "There are issues that must be resolved. See the build log for more information.";
    case Kind::notarizationToolError:
        // The blank line is put in even when one part is empty, so the joined text can begin or
        // end with line feeds before it is trimmed.
        return trimmed(explanation() + "\n\n" + detail());
    case Kind::cancelled:
        return {};
    case Kind::notaryToolUnavailable:
        return "The `notarytool` command line tool is not available. Install Xcode before "
               "building.";
    }
    return {};
}

} // namespace cw
