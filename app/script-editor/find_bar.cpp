/*
 * Searches a text view that the bar does not own and that must stay alive while the bar is in use.
 * The arrow buttons and the Return key both end in findNext, which moves the view's own cursor, so
 * the current selection is the only search position and no list of matches is kept. Showing the
 * bar seeds the field from that selection; hiding it by Done or Escape gives the focus back to the
 * text.
 */
#include "app/script-editor/find_bar.h"

#include "foundation/main_queue.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QToolButton>

namespace ov {

FindBar::FindBar(QPlainTextEdit* textView, QWidget* parent)
    : QWidget(parent), m_textView(textView), m_field(new QLineEdit), m_status(new QLabel) {
    OV_ASSERT_MAIN_THREAD();
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(6, 4, 6, 4);
    m_field->setPlaceholderText(QStringLiteral("Find"));
    m_field->setClearButtonEnabled(true);
    layout->addWidget(m_field, 1);
    layout->addWidget(m_status);
    auto* previous = new QToolButton;
    previous->setText(QStringLiteral("\u2039"));
    previous->setToolTip(QStringLiteral("Find Previous"));
    auto* next = new QToolButton;
    next->setText(QStringLiteral("\u203A"));
    next->setToolTip(QStringLiteral("Find Next"));
    auto* done = new QToolButton;
    done->setText(QStringLiteral("Done"));
    layout->addWidget(previous);
    layout->addWidget(next);
    layout->addWidget(done);
    connect(previous, &QToolButton::clicked, this, [this] { findNext(true); });
    connect(next, &QToolButton::clicked, this, [this] { findNext(false); });
    connect(done, &QToolButton::clicked, this, [this] {
        hide();
        m_textView->setFocus();
    });
    // textEdited fires for typing but not for setText, which is why showFindBar clears the status
    // itself.
    connect(m_field, &QLineEdit::textEdited, m_status, &QLabel::clear);
    hide();
}

void FindBar::showFindBar() {
    OV_ASSERT_MAIN_THREAD();
    const QString selected = m_textView->textCursor().selectedText();
    // selectedText marks line breaks with U+2029 instead of a line feed, so this test rejects a
    // selection spanning lines.
    if (!selected.isEmpty() && !selected.contains(QChar::ParagraphSeparator))
        m_field->setText(selected);
    m_status->clear();
    show();
    m_field->setFocus();
    m_field->selectAll();
}

bool FindBar::findNext(bool backwards) {
    OV_ASSERT_MAIN_THREAD();
    const QString wanted = m_field->text();
    if (wanted.isEmpty())
        return false;
    const QTextDocument::FindFlags flags =
        backwards ? QTextDocument::FindBackward : QTextDocument::FindFlags();
    bool found = m_textView->find(wanted, flags);
    if (!found) {
        // Wrap round: search again from the other end.
        const QTextCursor kept = m_textView->textCursor();
        // With "ab ab" and the second "ab" selected, a forward search from 5 fails, restarts at 0
        // and selects the first.
        QTextCursor from = kept;
        from.movePosition(backwards ? QTextCursor::End : QTextCursor::Start);
        m_textView->setTextCursor(from);
        found = m_textView->find(wanted, flags);
        // The failed wrap has left the cursor at one end of the text; this puts the user's
        // selection back.
        if (!found)
            m_textView->setTextCursor(kept);
    }
    m_status->setText(found ? QString() : QStringLiteral("Not found"));
    return found;
}

// A line edit leaves Return and Escape unhandled, so they pass up to the bar while the field has
// the focus.
void FindBar::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        findNext(event->modifiers() & Qt::ShiftModifier);
        return;
    case Qt::Key_Escape:
        hide();
        m_textView->setFocus();
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

} // namespace ov
