/*
 * Builds an error in the updater's domain, setting the failure reason and recovery suggestion only
 * when they hold text, so absent ones stay unset.
 */
#include "update/update_error.h"

namespace ov {

OVError OVUpdateMakeError(std::string description, std::string failureReason,
                          std::string recoverySuggestion) {
    OVError error(kOVUpdaterErrorDomain, 0, std::move(description));
    if (!failureReason.empty())
        error.setFailureReason(std::move(failureReason));
    if (!recoverySuggestion.empty())
        error.setRecoverySuggestion(std::move(recoverySuggestion));
    return error;
}

} // namespace ov
