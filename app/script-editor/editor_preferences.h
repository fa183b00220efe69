// The script editor's preferences, shared by every script window: the editor font, indentation
// with tabs or spaces, and the tab width, kept in the application's user defaults. A window
// that changes one writes it and then posts kCodeEditorPrefsDidChange on the default
// notification centre, and every open editor pane applies the preferences again.
//
// Thread rules: GUI thread (fonts). Reading never fails: an absent or unusable value gives the
// default; a write that cannot land throws the user defaults' OVError.
#pragma once

#include <QFont>
#include <array>

namespace ov {

inline constexpr const char* kCodeEditorPrefsDidChange = "CodeEditorPrefsDidChange";
inline constexpr const char* kCodeEditorFontNameKey = "codeEditorFontName";
inline constexpr const char* kCodeEditorFontSizeKey = "codeEditorFontSize";
inline constexpr const char* kCodeEditorUseTabsKey = "codeEditorUseTabs";
inline constexpr const char* kCodeEditorTabWidthKey = "codeEditorTabWidth";
inline constexpr std::array<int, 3> kCodeEditorTabWidths = {2, 4, 8};

// The named font at the stored size ("Monaco", 13 points by default); the system's fixed-pitch
// font at that size when the font database has no family of that name.
[[nodiscard]] QFont editorFontFromPreferences();
// A font of that family and size, or the fixed-pitch system font at that size.
[[nodiscard]] QFont editorFont(const QString& family, double pointSize);
void saveEditorFont(const QFont& font);
// The stored Boolean; true when nothing is stored.
[[nodiscard]] bool useTabsFromPreferences();
// The stored width when it is 2, 4 or 8; 4 otherwise.
[[nodiscard]] int tabWidthFromPreferences();

} // namespace ov
