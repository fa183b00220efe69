// The interface through which a build operation reports a new status or a failure to the build
// process that owns it.
//
// Thread rules: both operations are called on the main thread only. They do not throw.
#pragma once

#include "app/build/build_process_status.h"

#include <exception>

namespace cw {

class BuildDelegate {
public:
    virtual ~BuildDelegate() = default;

    virtual void buildStatusDidChange(BuildProcessStatus status) = 0;
    // The build ended with `error` (a BuildError or any other exception).
    virtual void buildDidFail(std::exception_ptr error) = 0;
};

} // namespace cw
