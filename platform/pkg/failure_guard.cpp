/*
 * Stores the error, completed with the guard's subject where it has none, before throwing it.
 */
#include "platform/pkg/failure_guard.h"

namespace cw::pkg {

void FailureGuard::fail(const PkgError& error) {
    m_failure =
        error.subject().empty() && !m_subject.empty() ? error.withSubject(m_subject) : error;
    throw *m_failure;
}

} // namespace cw::pkg
