/*
 * Wraps dlopen and dlsym, keeping the loader's reason as text when either fails.
 */
#include "foundation/runtime_library.h"

#include <dlfcn.h>

namespace ov {

namespace {

std::string loaderReason() {
    const char* reason = ::dlerror();
    return reason ? reason : "unknown reason";
}

} // namespace

RuntimeLibrary::RuntimeLibrary(const char* soname) {
    ::dlerror(); // clear any earlier reason
    m_handle = ::dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (!m_handle)
        m_failure = loaderReason();
}

void* RuntimeLibrary::lookup(const char* name) {
    if (!m_handle)
        return nullptr;
    ::dlerror();
    // The error state is cleared just before this call, so a reason read afterwards belongs to
    // this lookup, not an earlier one.
    void* symbol = ::dlsym(m_handle, name);
    if (!symbol)
        m_failure = loaderReason();
    return symbol;
}

} // namespace ov
