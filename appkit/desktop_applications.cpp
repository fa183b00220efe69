/*
 * Looks up and starts desktop applications through a table of GIO function pointers that is filled
 * on first use. Both public functions begin at gioFunctions() and give their empty answer, no
 * applications or false, when the table is missing. What GIO hands over is owned here: strings are
 * copied into std::string before the objects they belong to are released, and lists are freed
 * together with the references they hold.
 */
#include "appkit/desktop_applications.h"

#include "foundation/runtime_library.h"

#include <gio/gio.h>
#include <optional>

namespace ov {

namespace {

// GIO, opened the first time the registry is asked: linked, it would load at every start with the
// libraries it needs (libmount, libblkid, libselinux, libffi) for a menu most sessions never open.
// GObject's functions come from the libraries GIO loads; GLib's own are linked.
struct GioFunctions {
    decltype(&::g_content_type_from_mime_type) g_content_type_from_mime_type;
    decltype(&::g_app_info_get_default_for_type) g_app_info_get_default_for_type;
    decltype(&::g_app_info_get_all_for_type) g_app_info_get_all_for_type;
    decltype(&::g_app_info_get_all) g_app_info_get_all;
    decltype(&::g_app_info_get_id) g_app_info_get_id;
    decltype(&::g_app_info_get_display_name) g_app_info_get_display_name;
    decltype(&::g_app_info_equal) g_app_info_equal;
    decltype(&::g_app_info_launch) g_app_info_launch;
    decltype(&::g_file_new_for_path) g_file_new_for_path;
    // Called as (gio->g_object_ref)(x): GLib defines a macro of the same name.
    decltype(&::g_object_ref) g_object_ref;
    decltype(&::g_object_unref) g_object_unref;
};

// All or nothing: the chain of && stops at the first symbol that does not resolve and the result
// is empty, so a caller holding the table never has to check a single pointer.
std::optional<GioFunctions> loadGio() {
    RuntimeLibrary library("libgio-2.0.so.0");
    GioFunctions functions{};
// The symbol looked up and the member filled share one spelling, so they cannot drift apart.
// GLib's g_object_ref macro does not interfere, since it expands only when a parenthesis follows
// the name.
#define CW_RESOLVE(name) library.resolve(#name, functions.name)
    const bool complete =
        CW_RESOLVE(g_content_type_from_mime_type) && CW_RESOLVE(g_app_info_get_default_for_type) &&
        CW_RESOLVE(g_app_info_get_all_for_type) && CW_RESOLVE(g_app_info_get_all) &&
        CW_RESOLVE(g_app_info_get_id) && CW_RESOLVE(g_app_info_get_display_name) &&
        CW_RESOLVE(g_app_info_equal) && CW_RESOLVE(g_app_info_launch) &&
        CW_RESOLVE(g_file_new_for_path) && CW_RESOLVE(g_object_ref) && CW_RESOLVE(g_object_unref);
#undef CW_RESOLVE
    if (!complete)
        return std::nullopt;
    return functions;
}

// Null when GIO cannot be loaded: the registry then has no applications.
const GioFunctions* gioFunctions() {
    // A failed load is remembered too: the library is not tried again until the program restarts.
    static const std::optional<GioFunctions> loaded = loadGio();
    return loaded ? &*loaded : nullptr;
}

// Building a std::string from a null pointer is undefined, and GIO may give a null id for an
// application that has no desktop entry.
std::string text(const char* value) {
    return value ? std::string(value) : std::string();
}

} // namespace

std::vector<std::pair<std::string, std::string>>
desktopApplicationsForType(const std::string& mimeType) {
    std::vector<std::pair<std::string, std::string>> applications;
    const GioFunctions* gio = gioFunctions();
    if (!gio)
        return applications;
    gchar* contentType = gio->g_content_type_from_mime_type(mimeType.c_str());
    if (!contentType)
        return applications;
    // FALSE also admits applications that take only local paths, not URIs. The result is null when
    // the type has no default, otherwise a reference released below.
    GAppInfo* preferred = gio->g_app_info_get_default_for_type(contentType, FALSE);
    if (preferred) {
        applications.emplace_back(text(gio->g_app_info_get_id(preferred)),
                                  text(gio->g_app_info_get_display_name(preferred)));
    }
    GList* all = gio->g_app_info_get_all_for_type(contentType);
    for (GList* item = all; item; item = item->next) {
        auto* info = static_cast<GAppInfo*>(item->data);
        // The full list can contain the default application again. With B as the default and A, B,
        // C in the list, the result is B, A, C.
        if (preferred && gio->g_app_info_equal(info, preferred))
            continue;
        applications.emplace_back(text(gio->g_app_info_get_id(info)),
                                  text(gio->g_app_info_get_display_name(info)));
    }
    // Frees the list nodes and drops the reference held on each application.
    g_list_free_full(all, gio->g_object_unref);
    if (preferred)
        gio->g_object_unref(preferred);
    g_free(contentType);
    return applications;
}

bool launchDesktopApplication(const std::string& applicationIdentifier, const std::string& path) {
    const GioFunctions* gio = gioFunctions();
    if (!gio)
        return false;
    GAppInfo* chosen = nullptr;
    GList* all = gio->g_app_info_get_all();
    for (GList* item = all; item && !chosen; item = item->next) {
        auto* info = static_cast<GAppInfo*>(item->data);
        // The extra reference keeps the chosen application alive when the whole list is released
        // after the loop.
        if (text(gio->g_app_info_get_id(info)) == applicationIdentifier)
            chosen = static_cast<GAppInfo*>((gio->g_object_ref)(info));
    }
    g_list_free_full(all, gio->g_object_unref);
    if (!chosen)
        return false;
    // Creating the GFile does no I/O and succeeds for a missing path as well; such a problem can
    // surface only in the launch.
    GFile* file = gio->g_file_new_for_path(path.c_str());
    // A list of one element on the stack, with no next or previous node, so there is nothing to
    // free but the GFile itself.
    GList files{file, nullptr, nullptr};
    GError* error = nullptr;
    // No launch context is passed. The error's text is dropped, and callers learn only whether the
    // launch worked.
    const bool launched = gio->g_app_info_launch(chosen, &files, nullptr, &error);
    if (error)
        g_error_free(error);
    gio->g_object_unref(file);
    gio->g_object_unref(chosen);
    return launched;
}

} // namespace ov
