/*
 * Builds and runs a dialog that reads one line of text through two stacked line edits, a plain one
 * and a password one, of which one is shown at a time. Two flags, secure and typing shown, decide
 * which field is visible and which one the value is read from; the setters change the flags and
 * then refresh the visibility. Both ways of presenting lay out the labels first and end through
 * done(), whose result reaches the caller as a return value or through the completion handler.
 */
#include "appkit/ovc_input_panel.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace ov {

namespace {

constexpr int kImageSize = 64;

// Needs the QApplication and a widget whose style can supply the fallback.
QPixmap applicationImage(const QWidget& widget) {
    const QIcon icon = QApplication::windowIcon();
    if (!icon.isNull())
        return icon.pixmap(kImageSize, kImageSize);
    // An application without an icon of its own gets the style's question icon, at the size
    // the style draws it best.
    const int size = widget.style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, &widget);
    return widget.style()->standardIcon(QStyle::SP_MessageBoxQuestion).pixmap(size, size);
}

} // namespace

OVCInputPanel::OVCInputPanel(QWidget* parent) : QDialog(parent) {
    // The child widgets are created without a parent; adding them to the layouts below hands them
    // to the dialog, which then deletes them.
    m_imageView = new QLabel;
    m_imageView->setMinimumWidth(kImageSize);
    m_imageView->setAlignment(Qt::AlignTop | Qt::AlignHCenter);

    m_titleField = new QLabel;
    QFont bold = m_titleField->font();
    bold.setBold(true);
    m_titleField->setFont(bold);
    m_titleField->setWordWrap(true);
    m_messageField = new QLabel;
    m_messageField->setWordWrap(true);

    m_inputField = new QLineEdit;
    m_secureInputField = new QLineEdit;
    m_secureInputField->setEchoMode(QLineEdit::Password);
    m_showsTypingButton = new QCheckBox(tr("Show typing"));
    connect(m_showsTypingButton, &QCheckBox::toggled, this, &OVCInputPanel::setShowsTyping);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &OVCInputPanel::ok);
    connect(buttons, &QDialogButtonBox::rejected, this, &OVCInputPanel::cancel);

    auto* rightSide = new QVBoxLayout;
    rightSide->addWidget(m_titleField);
    rightSide->addWidget(m_messageField);
    rightSide->addSpacing(4);
    rightSide->addWidget(m_inputField);
    rightSide->addWidget(m_secureInputField);
    rightSide->addWidget(m_showsTypingButton);
    rightSide->addStretch();
    rightSide->addWidget(buttons);

    auto* content = new QHBoxLayout(this);
    content->setContentsMargins(20, 20, 20, 20);
    content->setSpacing(16);
    content->addWidget(m_imageView, 0, Qt::AlignTop);
    content->addLayout(rightSide, 1);
    setMinimumWidth(420);

    setImage(applicationImage(*this));
    // Has to come last: it touches both fields and the check box, and gives them their first
    // consistent visibility.
    setIsSecure(false);
}

// The caller must present the panel for the self-deletion to happen; one that is never shown lives
// until its parent or the caller deletes it.
OVCInputPanel* OVCInputPanel::inputPanelWithTitle(const QString& title, QWidget* parent) {
    auto* panel = new OVCInputPanel(parent);
    panel->setTitle(title);
    panel->m_deletesWhenEnded = true;
    return panel;
}

QString OVCInputPanel::title() const {
    return m_titleField->text();
}
void OVCInputPanel::setTitle(const QString& title) {
    m_titleField->setText(title);
}
QString OVCInputPanel::message() const {
    return m_messageField->text();
}
void OVCInputPanel::setMessage(const QString& message) {
    m_messageField->setText(message);
}
QPixmap OVCInputPanel::image() const {
    return m_imageView->pixmap();
}
void OVCInputPanel::setImage(const QPixmap& image) {
    // Images are only ever scaled down, keeping their proportions: 128 by 64 becomes 64 by 32,
    // while 32 by 32 stays as it is.
    const bool tooLarge = image.width() > kImageSize || image.height() > kImageSize;
    m_imageView->setPixmap(tooLarge ? image.scaled(kImageSize, kImageSize, Qt::KeepAspectRatio,
                                                   Qt::SmoothTransformation)
                                    : image);
}

void OVCInputPanel::setIsSecure(bool secure) {
    m_isSecure = secure;
    m_showsTyping = false;
    // Blocks the toggled signal so that resetting the check box does not come back through
    // setShowsTyping().
    const QSignalBlocker quiet(m_showsTypingButton);
    m_showsTypingButton->setChecked(false);
    showFieldsForState();
}

void OVCInputPanel::setShowsTyping(bool shown) {
    if (shown == m_showsTyping)
        return;
    // Chosen by the direction of the switch: when typing becomes shown, the password field held
    // the current text, and the other way round.
    QLineEdit* wasVisible = shown ? m_secureInputField : m_inputField;
    m_showsTyping = shown;
    // Differs only when the slot is called from code. After a user's click the box already has the
    // new state, and the blocker stops a second call in the other case.
    if (m_showsTypingButton->isChecked() != shown) {
        const QSignalBlocker quiet(m_showsTypingButton);
        m_showsTypingButton->setChecked(shown);
    }
    QLineEdit* nowVisible = shown ? m_inputField : m_secureInputField;
    // Copied before the fields swap, so "abc" typed as dots is still "abc" once it becomes
    // readable.
    nowVisible->setText(wasVisible->text());
    showFieldsForState();
}

void OVCInputPanel::showFieldsForState() {
    // A panel that is not secure shows the plain field and no check box; a secure one shows the
    // password field until typing is shown.
    const bool plainShown = !m_isSecure || m_showsTyping;
    // setVisible on a hidden panel's children only marks them, so the fields appear with it.
    m_inputField->setVisible(plainShown);
    m_secureInputField->setVisible(!plainShown);
    m_showsTypingButton->setVisible(m_isSecure);
    (plainShown ? m_inputField : m_secureInputField)->setFocus();
    // The check box comes and goes; an open panel takes its new height at once.
    if (isVisible())
        adjustSize();
}

QString OVCInputPanel::stringValue() const {
    // This condition must stay the opposite of plainShown in showFieldsForState(), or the value
    // would come from the field the user cannot see.
    if (m_isSecure && !m_showsTyping)
        return m_secureInputField->text();
    return m_inputField->text();
}

void OVCInputPanel::setStringValue(const QString& value) {
    m_inputField->setText(value);
    m_secureInputField->setText(value);
}

void OVCInputPanel::layoutFields() {
    m_titleField->setVisible(!m_titleField->text().isEmpty());
    m_messageField->setVisible(!m_messageField->text().isEmpty());
    // Runs after the visibility changes so that hidden labels take no room in the new size.
    adjustSize();
}

int OVCInputPanel::runModal() {
    layoutFields();
    setWindowModality(Qt::ApplicationModal);
    // Blocks in a nested event loop until the dialog is done.
    const int result = exec();
    // Deletion is deferred, so the caller can still read stringValue() right after this returns,
    // but must not keep the pointer beyond that.
    if (m_deletesWhenEnded)
        deleteLater();
    return result;
}

void OVCInputPanel::beginSheetModalForWindow(QWidget* window,
                                             std::function<void(int)> completionHandler) {
    layoutFields();
    // The window flags are passed along because setParent() without them would turn the dialog
    // into a child widget embedded in the window.
    if (window && parentWidget() != window)
        setParent(window, windowFlags());
    setWindowModality(Qt::WindowModal);
    // The connection lasts for one ending only; otherwise a panel presented again would also run
    // the handler of its earlier presentation. The handler runs before the deferred deletion, so
    // the panel is still intact for it.
    connect(
        this, &QDialog::finished, this,
        [this, handler = std::move(completionHandler)](int result) {
            if (handler)
                handler(result);
            if (m_deletesWhenEnded)
                deleteLater();
        },
        Qt::SingleShotConnection);
    // Returns immediately; the outcome arrives through the connection above, which therefore has
    // to be made first.
    open();
}

void OVCInputPanel::ok() {
    done(1);
}

// Escape takes QDialog's own reject() path, which ends with the same 0.
void OVCInputPanel::cancel() {
    done(0);
}

} // namespace ov
