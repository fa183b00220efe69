// OVCInputPanel: a small dialog that asks for one line of text, with an image, a title, an
// explanatory message, OK and Cancel, and optionally hidden (secure) entry with a "Show typing"
// check box. It runs as a sheet of a window (window-modal, open()) or application-modal
// (exec()); either way it ends with 1 after OK and 0 after Cancel.
//
//  1. layoutFields() hides the title and the message while they are empty; both presenting
//     calls run it first, so a text set after one presentation shows at the next.
//  2. While secure, stringValue() is what the user sees: the plain field while typing is shown,
//     else the hidden one. setStringValue() sets both fields, so switching "Show typing" either
//     way never brings back an older value; switching copies the visible field's text into the
//     field that becomes visible.
//  3. Making the panel secure (or not) starts with typing hidden.
//
// Main thread only. A panel made by inputPanelWithTitle() deletes itself once it has ended
// (after the completion handler of a sheet; for exec(), when control returns to the event loop).
#pragma once

#include <QDialog>
#include <QPixmap>
#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;

namespace ov {

class OVCInputPanel : public QDialog {
    Q_OBJECT
public:
    explicit OVCInputPanel(QWidget* parent = nullptr);
    // A panel with the title that deletes itself once it has ended.
    [[nodiscard]] static OVCInputPanel* inputPanelWithTitle(const QString& title,
                                                            QWidget* parent = nullptr);

    [[nodiscard]] QString title() const;
    void setTitle(const QString& title);
    [[nodiscard]] QString message() const;
    void setMessage(const QString& message);
    [[nodiscard]] QPixmap image() const;
    void setImage(const QPixmap& image);
    [[nodiscard]] bool isSecure() const { return m_isSecure; }
    void setIsSecure(bool secure);
    [[nodiscard]] bool showsTyping() const { return m_showsTyping; }
    [[nodiscard]] QString stringValue() const;
    void setStringValue(const QString& value);

    void layoutFields();
    // Application-modal; returns 1 after OK, 0 after Cancel.
    int runModal();
    // Window-modal on `window`; the handler receives 1 after OK, 0 after Cancel, and may read
    // stringValue().
    void beginSheetModalForWindow(QWidget* window, std::function<void(int)> completionHandler);

public slots:
    void ok();
    void cancel();
    // The check box's action.
    void setShowsTyping(bool shown);

private:
    void showFieldsForState();

    QLabel* m_imageView = nullptr;
    QLabel* m_titleField = nullptr;
    QLabel* m_messageField = nullptr;
    QLineEdit* m_inputField = nullptr;
    QLineEdit* m_secureInputField = nullptr;
    QCheckBox* m_showsTypingButton = nullptr;
    bool m_isSecure = false;
    bool m_showsTyping = false;
    bool m_deletesWhenEnded = false;
};

} // namespace ov
