#include "appkit/desktop_applications.h"

#include <gio/gio.h>

namespace ov {

namespace {

std::string text(const char* value) {
    return value ? std::string(value) : std::string();
}

} // namespace

std::vector<std::pair<std::string, std::string>>
desktopApplicationsForType(const std::string& mimeType) {
    std::vector<std::pair<std::string, std::string>> applications;
    gchar* contentType = g_content_type_from_mime_type(mimeType.c_str());
    if (!contentType)
        return applications;
    GAppInfo* preferred = g_app_info_get_default_for_type(contentType, FALSE);
    if (preferred) {
        applications.emplace_back(text(g_app_info_get_id(preferred)),
                                  text(g_app_info_get_display_name(preferred)));
    }
    GList* all = g_app_info_get_all_for_type(contentType);
    for (GList* item = all; item; item = item->next) {
        auto* info = static_cast<GAppInfo*>(item->data);
        if (preferred && g_app_info_equal(info, preferred))
            continue;
        applications.emplace_back(text(g_app_info_get_id(info)),
                                  text(g_app_info_get_display_name(info)));
    }
    g_list_free_full(all, g_object_unref);
    if (preferred)
        g_object_unref(preferred);
    g_free(contentType);
    return applications;
}

bool launchDesktopApplication(const std::string& applicationIdentifier, const std::string& path) {
    GAppInfo* chosen = nullptr;
    GList* all = g_app_info_get_all();
    for (GList* item = all; item && !chosen; item = item->next) {
        auto* info = static_cast<GAppInfo*>(item->data);
        if (text(g_app_info_get_id(info)) == applicationIdentifier)
            chosen = G_APP_INFO(g_object_ref(info));
    }
    g_list_free_full(all, g_object_unref);
    if (!chosen)
        return false;
    GFile* file = g_file_new_for_path(path.c_str());
    GList files{file, nullptr, nullptr};
    GError* error = nullptr;
    const bool launched = g_app_info_launch(chosen, &files, nullptr, &error);
    if (error)
        g_error_free(error);
    g_object_unref(file);
    g_object_unref(chosen);
    return launched;
}

} // namespace ov
