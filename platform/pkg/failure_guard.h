// The terminal state of a reader or writer: once one of its calls fails, every later call fails
// with the same error, so a caller that goes on after an error cannot produce a half-valid
// archive or read past the damage.
//
// Thread rules: those of the reader or writer that owns it (one thread at a time).
// Failures: run() rethrows what the call threw as PkgError; any other standard exception becomes
// a PkgError (ioFailure) with its text.
#pragma once

#include "platform/pkg/pkg_error.h"

#include <exception>
#include <optional>
#include <string>
#include <utility>

namespace cw::pkg {

class FailureGuard {
public:
    // `subject` (an archive's path) is given to errors that name none; empty leaves them as they
    // are.
    explicit FailureGuard(std::string subject = {}) : m_subject(std::move(subject)) {}

    // Runs `function` unless an earlier call failed; then throws that earlier error instead.
    template <typename Function> decltype(auto) run(Function&& function) {
        if (m_failure)
            throw *m_failure;
        try {
            return std::forward<Function>(function)();
        } catch (const PkgError& error) {
            fail(error);
        } catch (const std::exception& error) {
            fail(PkgError(PkgErrorCode::ioFailure, error.what()));
        }
    }

    [[nodiscard]] bool hasFailed() const { return m_failure.has_value(); }

private:
    [[noreturn]] void fail(const PkgError& error);

    std::string m_subject;
    std::optional<PkgError> m_failure;
};

} // namespace cw::pkg
