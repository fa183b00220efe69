// The find bar above a script's text: Ctrl+F shows it, Return finds the next match of the typed
// text (Shift+Return the previous one, wrapping round the end), Escape hides it and returns to
// the text.
//
// Thread rules: GUI thread only (the public members assert it in debug builds). Nothing throws.
#pragma once

#include <QWidget>

class QLabel;
class QLineEdit;
class QPlainTextEdit;

namespace ov {

class FindBar : public QWidget {
    Q_OBJECT

public:
    explicit FindBar(QPlainTextEdit* textView, QWidget* parent = nullptr);

    [[nodiscard]] QLineEdit* field() const { return m_field; }
    // Shows the bar with the selected text (when it is on one line) as what to find.
    void showFindBar();
    // Selects the next (or previous) match; false when there is none.
    bool findNext(bool backwards = false);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QPlainTextEdit* m_textView;
    QLineEdit* m_field;
    QLabel* m_status;
};

} // namespace ov
