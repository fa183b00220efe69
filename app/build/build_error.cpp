#include "app/build/build_error.h"

#include "app/model/text_helpers.h"
#include "foundation/localized.h"

#include <utility>

namespace cw {

BuildError::BuildError(Kind kind, std::string first, std::string second, std::string third)
    : m_kind(kind), m_first(std::move(first)), m_second(std::move(second)),
      m_third(std::move(third)) {
    setDomain(kDomain);
    setCode(static_cast<int>(kind));
    setDescription(noticeDetail().empty() ? noticeTitle() : noticeDetail());
}

BuildError BuildError::generic(std::string message) {
    return BuildError(Kind::generic, std::move(message));
}

BuildError BuildError::fileDoesNotExist(std::string itemName, std::string itemKind) {
    return BuildError(Kind::fileDoesNotExist, std::move(itemName), std::move(itemKind));
}

BuildError BuildError::cannotResolveFileDestination(std::string path) {
    return BuildError(Kind::cannotResolveFileDestination, std::move(path));
}

BuildError BuildError::taskError(std::string message, std::optional<ExecuteResult> result) {
    BuildError error(Kind::taskError, std::move(message));
    error.m_result = std::move(result);
    return error;
}

BuildError BuildError::validationError(std::string message) {
    return BuildError(Kind::validationError, std::move(message));
}

BuildError BuildError::notarizationToolError(std::string summary, std::string detail,
                                             std::string explanation) {
    return BuildError(Kind::notarizationToolError, std::move(summary), std::move(detail),
                      std::move(explanation));
}

BuildError BuildError::notarizationError(std::string message) {
    return BuildError(Kind::notarizationError, std::move(message));
}

BuildError BuildError::cancelled() {
    return BuildError(Kind::cancelled, {});
}

BuildError BuildError::notaryToolUnavailable() {
    return BuildError(Kind::notaryToolUnavailable, {});
}

std::string BuildError::noticeTitle() const {
    switch (m_kind) {
    case Kind::generic:
    case Kind::fileDoesNotExist:
    case Kind::cannotResolveFileDestination:
    case Kind::taskError:
        return ov::localized("The build failed.", "Title of a build error notice");
    case Kind::validationError:
        return ov::localized("The build could not start.", "Title of a build error notice");
    case Kind::notarizationToolError:
        return m_first;
    case Kind::notarizationError:
        return ov::localized("Notarizing the installer failed.", "Title of a build error notice");
    case Kind::cancelled:
        return ov::localized("The build was cancelled.", "Title of a build error notice");
    case Kind::notaryToolUnavailable:
        return ov::localized("Notarizing the installer could not start.",
                             "Title of a build error notice");
    }
    return {};
}

std::string BuildError::noticeDetail() const {
    switch (m_kind) {
    case Kind::generic:
    case Kind::taskError:
    case Kind::notarizationError:
        return m_first;
    case Kind::fileDoesNotExist:
        return "The " + m_second + " named \"" + m_first + "\" could not be found.";
    case Kind::cannotResolveFileDestination:
        return "The file path could not be resolved: " + m_first;
    case Kind::validationError:
        // The issues themselves are already in the log, written by the validation step.
        return "There are issues that must be resolved. See the build log for more information.";
    case Kind::notarizationToolError:
        return trimmed(m_third + "\n\n" + m_second);
    case Kind::cancelled:
        return {};
    case Kind::notaryToolUnavailable:
        return "The `notarytool` command line tool is not available. Install Xcode before "
               "building.";
    }
    return {};
}

} // namespace cw
