// The editor pane of a script window: the source text view with its ruler and the highlighter
// of the document's language. It applies the editor preferences when it is configured and
// whenever kCodeEditorPrefsDidChange is posted, and chooses its colour theme: light, dark, or
// following the desktop's appearance (the default).
//
// Thread rules: GUI thread only (the public members assert it in debug builds). Nothing throws.
#pragma once

#include "foundation/notification_center.h"

#include <QWidget>

namespace ov {

class CodeDocument;
class FindBar;
class SyntaxHighlighter;
class VXSourceTextView;

// The raw value is the index of the mode in the window's theme pop-up ("Auto", "Light", "Dark").
enum class CodeDocEditorThemeMode { light = 1, dark = 2, automatic = 0 };

class CodeDocEditorViewController : public QWidget {
    Q_OBJECT

public:
    explicit CodeDocEditorViewController(QWidget* parent = nullptr);
    ~CodeDocEditorViewController() override;

    [[nodiscard]] VXSourceTextView* textView() const { return m_textView; }
    [[nodiscard]] FindBar* findBar() const { return m_findBar; }
    // None for plain text, which no highlighter colours.
    [[nodiscard]] SyntaxHighlighter* textHighlighter() const { return m_highlighter; }
    [[nodiscard]] CodeDocEditorThemeMode themeMode() const { return m_themeMode; }
    void setThemeMode(CodeDocEditorThemeMode mode) { m_themeMode = mode; }

    // Sets up the ruler, the highlighter, the preferences and the theme for the document; once.
    void configure(const CodeDocument& document);
    // Puts the script's whole text into the view; a long one is coloured in slices.
    void setText(const QString& text);
    void applyEditorPreferences();
    void updateTheme();
    // Whether the pane shows the dark theme now.
    [[nodiscard]] bool showsDarkTheme() const;

protected:
    void changeEvent(QEvent* event) override;

private:
    VXSourceTextView* m_textView;
    FindBar* m_findBar;
    SyntaxHighlighter* m_highlighter = nullptr;
    CodeDocEditorThemeMode m_themeMode = CodeDocEditorThemeMode::automatic;
    ObservationToken m_preferencesObservation;
};

} // namespace ov
