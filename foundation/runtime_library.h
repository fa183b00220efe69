// Libraries opened when a program first needs them rather than when it starts. A library a
// program links is loaded, with every library it needs in turn, at each start, although most runs
// of the desktop application never call it (the secret store, the applications that open a type,
// window pictures, the network); each costs its mapping and relocation before the first window
// shows.
//
// A RuntimeLibrary is opened with local symbols, so they stay out of the global namespace, and is
// never closed: the functions looked up in it are kept for the life of the process. Tables of
// functions built on it open their library once, by their first caller, and remember a failure.
#pragma once

#include <string>

namespace ov {

class RuntimeLibrary {
public:
    // Opens the library by its soname, where the dynamic linker would find it; a program that
    // also links it gets the copy already loaded.
    explicit RuntimeLibrary(const char* soname);

    [[nodiscard]] bool isOpen() const { return m_handle != nullptr; }

    // The loader's reason when the library could not be opened or the last lookup failed.
    [[nodiscard]] const std::string& failure() const { return m_failure; }

    // Fills `function` with the symbol `name` of the library or of a library it loaded. False,
    // with failure() set, when there is none.
    template <typename Function> bool resolve(const char* name, Function& function) {
        void* symbol = lookup(name);
        if (!symbol)
            return false;
        function = reinterpret_cast<Function>(symbol);
        return true;
    }

private:
    void* lookup(const char* name);

    void* m_handle = nullptr;
    std::string m_failure;
};

} // namespace ov
