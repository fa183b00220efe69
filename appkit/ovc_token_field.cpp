/*
 * Edits a line of text in which each token is a single object character whose format carries the
 * represented object, title, style and colours. The document itself holds the value: objectValue
 * and stringValue read it back, and rebuild writes it anew from a list of items. User edits change
 * the document first and leave a pending flag; finishPendingEdit then converts the whole text to
 * its editing string, tokenizes that, rebuilds and puts the caret back. The layout sizes and
 * paints tokens through TokenObjectHandler, which calls back into tokenSize and drawToken.
 */
#include "appkit/ovc_token_field.h"

#include <QAbstractTextDocumentLayout>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextLayout>
#include <QTextObjectInterface>
#include <QToolTip>
#include <algorithm>
#include <cmath>

namespace ov {
namespace {

// The layout finds the handler by this number, and the reading methods tell a token from a stray
// object character by it, so registration and formats must use the same one.
constexpr int kTokenObjectType = QTextFormat::UserObject + 24;
const QString kPlainTextType = QStringLiteral("text/plain");

// What the text editor itself would write and read, offered to the delegate as the starting list.
QStringList textEditorPasteboardTypes() {
    return {kPlainTextType, QStringLiteral("text/html")};
}
// Keys under which a token's character format carries its data, starting above UserProperty, the
// range Qt leaves to applications. A further drawing colour needs a key here, a write in rebuild
// and a read in attributesOf.
enum TokenProperty {
    kObject = QTextFormat::UserProperty + 1,
    kTitle,
    kStyle,
    kHasAttributes,
    kBackground,
    kForeground,
    kBackgroundHighlighted,
    kForegroundHighlighted,
    kBackgroundSelected,
    kForegroundSelected,
};

std::optional<QColor> colorProperty(const QTextFormat& format, int property) {
    // A missing property would otherwise come back as an invalid QColor inside a filled optional,
    // and the fallbacks in OVCTokenAttachmentCell::colors, which go by presence, would not be
    // taken.
    if (!format.hasProperty(property))
        return std::nullopt;
    return format.colorProperty(property);
}

void setColorProperty(QTextFormat& format, int property, const std::optional<QColor>& color) {
    if (color)
        format.setProperty(property, *color);
}

std::optional<OVCTokenDrawingAttributes> attributesOf(const QTextFormat& format) {
    // The flag tells a token without attributes, which gets the default colours, from one whose
    // attributes are present but hold no colour, which gets no shape while the window is active.
    if (!format.boolProperty(kHasAttributes))
        return std::nullopt;
    return OVCTokenDrawingAttributes{
        colorProperty(format, kBackground),
        colorProperty(format, kForeground),
        colorProperty(format, kBackgroundHighlighted),
        colorProperty(format, kForegroundHighlighted),
        colorProperty(format, kBackgroundSelected),
        colorProperty(format, kForegroundSelected),
    };
}

} // namespace

// Sizes and paints the token characters of one field's document.
class TokenObjectHandler : public QObject, public QTextObjectInterface {
    Q_OBJECT
    Q_INTERFACES(QTextObjectInterface)
public:
    // The field is the handler's QObject parent and destroys it, so m_field stays valid for as
    // long as the handler is used.
    explicit TokenObjectHandler(OVCTokenField* field) : QObject(field), m_field(field) {}

    QSizeF intrinsicSize(QTextDocument*, int, const QTextFormat& format) override {
        return m_field->tokenSize(format);
    }
    void drawObject(QPainter* painter, const QRectF& rect, QTextDocument*, int position,
                    const QTextFormat& format) override {
        m_field->drawToken(*painter, rect, position, format);
    }

private:
    OVCTokenField* m_field;
};

OVCTokenField::OVCTokenField(QWidget* parent) : QTextEdit(parent) {
    setAcceptRichText(false);
    // Each finished edit clears and refills the document, so undo steps recorded by the editor
    // would not match what the user typed.
    setUndoRedoEnabled(false);
    setTabChangesFocus(true);
    setLineWrapMode(QTextEdit::NoWrap);
    setWordWrapMode(QTextOption::NoWrap);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Without tracking, move events arrive only while a button is held, and hovering would not be
    // noticed.
    viewport()->setMouseTracking(true);
    document()->setDocumentMargin(3);
    auto* handler = new TokenObjectHandler(this);
    m_handlerOwner = handler;
    document()->documentLayout()->registerHandler(kTokenObjectType, handler);
    // Any change of the text that the field did not make itself is an edit to rebuild. The
    // rebuild waits for the change to finish: the document may be in the middle of a command.
    connect(document(), &QTextDocument::contentsChanged, this, [this] {
        // The first test skips the field's own writes in rebuild. The second lets several changes
        // share one queued call; if a key, paste or drop handler finishes the edit earlier, the
        // queued call finds the flag clear and does nothing.
        if (m_rebuilding || m_editPending)
            return;
        m_editPending = true;
        QMetaObject::invokeMethod(this, &OVCTokenField::finishPendingEdit, Qt::QueuedConnection);
    });
}

OVCTokenField::~OVCTokenField() = default;

// A new delegate is applied to the present content at once: existing tokens are asked for their
// editing text through it, and the result is tokenized again. Passing null leaves the document as
// it was built.
void OVCTokenField::setTokenDelegate(OVCTokenFieldDelegate* delegate) {
    m_delegate = delegate;
    if (delegate)
        tokenizeIfNeeded();
}

void OVCTokenField::setTokenStyle(TokenStyle style) {
    m_tokenStyle = style;
    viewport()->update();
}

// The caret goes to the end, which suits a value set from code; edits by the user go through
// retokenizeAfterEdit instead, which keeps the caret's place.
void OVCTokenField::setObjectValue(const std::vector<TokenFieldItem>& items) {
    rebuild(items);
    moveCursor(QTextCursor::End);
}

void OVCTokenField::setStringValue(const QString& text) {
    Tokenizer tokenizer;
    if (m_delegate) {
        tokenizer = [this](const QString& editing, const FoundToken& found) {
            m_delegate->tokenize(*this, editing, found);
        };
    }
    setObjectValue(tokenizeEditingString(text, tokenizer));
}

void OVCTokenField::tokenizeIfNeeded() {
    if (!m_delegate)
        return;
    // characterCount includes the final paragraph separator, so the text ends at one less: an
    // empty document counts 1 and gives the range 0 to 0.
    const EditingString editing = editingStringOfRange(0, document()->characterCount() - 1, 0);
    setStringValue(editing.text);
}

// Collects typed characters into a run and closes the run at each token and at the end of the
// text: "ab", a token and "c" give three items, while two adjacent tokens give two with no empty
// text between them.
std::vector<TokenFieldItem> OVCTokenField::objectValue() const {
    std::vector<TokenFieldItem> items;
    const QString text = document()->toPlainText();
    QString typed;
    for (qsizetype i = 0; i < text.size(); ++i) {
        QTextCursor cursor(document());
        // charFormat describes the character before the cursor's position, so the cursor has to
        // end at i + 1 to read character i. toPlainText keeps one character for each document
        // position, which lets i serve for both.
        cursor.setPosition(static_cast<int>(i));
        cursor.setPosition(static_cast<int>(i + 1), QTextCursor::KeepAnchor);
        const QTextCharFormat format = cursor.charFormat();
        // A token character whose format is not a token's matches neither branch and is left out
        // of the value.
        if (text.at(i) == kTokenCharacter && format.objectType() == kTokenObjectType) {
            if (!typed.isEmpty())
                items.push_back(TokenFieldItem::typed(std::exchange(typed, {})));
            items.push_back(TokenFieldItem::token(format.property(kObject)));
        } else if (text.at(i) != kTokenCharacter) {
            typed.append(text.at(i));
        }
    }
    if (!typed.isEmpty())
        items.push_back(TokenFieldItem::typed(typed));
    return items;
}

QString OVCTokenField::stringValue() const {
    return editingStringOfRange(0, document()->characterCount() - 1, 0).text;
}

// Answers none for a character that is not a token, and several callers use it just for that yes
// or no. With a delegate, each call on a token asks it for the editing text, so editingString also
// runs during hit testing and painting and should be quick and free of side effects.
std::optional<QString> OVCTokenField::tokenEditingAt(qsizetype position) const {
    QTextCursor cursor(document());
    cursor.setPosition(static_cast<int>(position));
    cursor.setPosition(static_cast<int>(position + 1), QTextCursor::KeepAnchor);
    const QTextCharFormat format = cursor.charFormat();
    if (format.objectType() != kTokenObjectType)
        return std::nullopt;
    // Without a delegate the title was made from the item's own text, so it can serve as the
    // editing text.
    if (!m_delegate)
        return format.stringProperty(kTitle);
    return m_delegate->editingString(const_cast<OVCTokenField&>(*this), format.property(kObject));
}

// Out-of-range ends are clamped and a reversed range becomes empty: in a text of 5 characters, 7
// to 3 turns into 5 to 5. The callback receives positions counted from the start of the range, so
// `from` is added back before the document is read; the caret is shifted the other way, 6 in a
// range from 4 becoming 2.
EditingString OVCTokenField::editingStringOfRange(int from, int to, int caret) const {
    const QString text = document()->toPlainText();
    from = std::clamp(from, 0, static_cast<int>(text.size()));
    to = std::clamp(to, from, static_cast<int>(text.size()));
    return editingStringOf(
        text.mid(from, to - from),
        [this, from](qsizetype position) { return tokenEditingAt(from + position); },
        std::max(0, caret - from));
}

// Replaces the whole document. The flag must be set before clear, because clear and insertText
// report their changes straight away and would otherwise schedule another rebuild; a new early
// return would have to reset it, or later edits would go unnoticed.
void OVCTokenField::rebuild(const std::vector<TokenFieldItem>& items) {
    m_rebuilding = true;
    // The hovered token is remembered by position, which would point at some other character once
    // the text is replaced.
    setHovered(std::nullopt);
    document()->clear();
    QTextCursor cursor(document());
    QTextCharFormat plain;
    plain.setFont(font());
    plain.setForeground(palette().color(QPalette::Text));
    for (const TokenFieldItem& item : items) {
        if (!item.isToken) {
            cursor.insertText(item.text, plain);
            continue;
        }
        // The editing text is the fallback title for a delegate that gives no display text;
        // without a delegate the item's own text is the title.
        const QString editing =
            m_delegate ? m_delegate->editingString(*this, item.object) : item.text;
        const std::optional<QString> display =
            m_delegate ? m_delegate->displayString(*this, item.object) : std::nullopt;
        const QString title = display ? *display : editing;
        const std::optional<TokenStyle> ownStyle =
            m_delegate ? m_delegate->style(*this, item.object) : std::nullopt;
        const TokenStyle style = ownStyle ? *ownStyle : m_tokenStyle;
        // With this style the title goes in as ordinary characters and the object is not stored,
        // so objectValue reports it as typed text.
        if (style == TokenStyle::none) {
            cursor.insertText(title, plain);
            continue;
        }
        QTextCharFormat token = plain;
        token.setObjectType(kTokenObjectType);
        token.setVerticalAlignment(QTextCharFormat::AlignMiddle);
        token.setProperty(kObject, item.object);
        token.setProperty(kTitle, title);
        token.setProperty(kStyle, static_cast<int>(style));
        // What the delegate leaves out is not written to the format at all, so that tooltips and
        // colours read back as absent.
        if (m_delegate) {
            if (const auto tip = m_delegate->tooltipString(*this, item.object))
                token.setToolTip(*tip);
            if (const auto attributes = m_delegate->drawingAttributes(*this, item.object)) {
                token.setProperty(kHasAttributes, true);
                setColorProperty(token, kBackground, attributes->background);
                setColorProperty(token, kForeground, attributes->foreground);
                setColorProperty(token, kBackgroundHighlighted, attributes->backgroundHighlighted);
                setColorProperty(token, kForegroundHighlighted, attributes->foregroundHighlighted);
                setColorProperty(token, kBackgroundSelected, attributes->backgroundSelected);
                setColorProperty(token, kForegroundSelected, attributes->foregroundSelected);
            }
        }
        cursor.insertText(QString(kTokenCharacter), token);
    }
    m_rebuilding = false;
}

// The caret is carried over in two steps, because a token takes one position in the document but
// the length of its text in the editing string: first from document to editing string, then from
// there to the new items.
void OVCTokenField::retokenizeAfterEdit() {
    if (m_rebuilding)
        return;
    const EditingString editing =
        editingStringOfRange(0, document()->characterCount() - 1, textCursor().position());
    Tokenizer tokenizer;
    if (m_delegate) {
        tokenizer = [this](const QString& text, const FoundToken& found) {
            m_delegate->tokenize(*this, text, found);
        };
    }
    const std::vector<TokenFieldItem> items = tokenizeEditingString(editing.text, tokenizer);
    qsizetype caret = 0;
    if (items.empty()) {
        rebuild({});
    } else {
        rebuild(items);
        caret = caretAfterRebuild(items, editing.caret);
    }
    QTextCursor cursor(document());
    // The rebuilt document can be shorter than the old one, and QTextCursor refuses a position
    // beyond the end, so the caret is held within the text.
    cursor.setPosition(
        static_cast<int>(std::clamp<qsizetype>(caret, 0, document()->characterCount() - 1)));
    setTextCursor(cursor);
}

// May be called at any time, as it does nothing without a pending edit. While text is being
// composed the flag stays set, and inputMethodEvent calls again once the composition is over, so
// the edit is delayed and not lost.
void OVCTokenField::finishPendingEdit() {
    if (!m_editPending || m_composing)
        return;
    m_editPending = false;
    retokenizeAfterEdit();
}

void OVCTokenField::keyPressEvent(QKeyEvent* event) {
    // One line: Return and Enter belong to the window (default buttons).
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->ignore();
        return;
    }
    // The edit is finished before the handler returns, without waiting for the queued call, so the
    // next key already meets the rebuilt tokens.
    QTextEdit::keyPressEvent(event);
    finishPendingEdit();
}

void OVCTokenField::inputMethodEvent(QInputMethodEvent* event) {
    QTextEdit::inputMethodEvent(event);
    // Text being composed is not read until the input method commits it.
    m_composing = !event->preeditString().isEmpty();
    finishPendingEdit();
}

std::optional<int> OVCTokenField::tokenPositionAt(QPoint viewportPoint) const {
    // This gives the nearest gap between characters: for a point on the left half of a token the
    // gap before it, on the right half the gap after it.
    const QTextCursor cursor = cursorForPosition(viewportPoint);
    // The point may lie on the token before or after the cursor's place.
    for (const int position : {cursor.position(), cursor.position() - 1}) {
        // At the end of the text, the cursor's position has no character of its own; only the one
        // before it can be a token.
        if (position < 0 || position >= document()->characterCount() - 1)
            continue;
        if (document()->characterAt(position) != kTokenCharacter || !tokenEditingAt(position))
            continue;
        // A nearest gap is found even for a point far from the text, so the painted shape decides;
        // empty space beside a token and the side insets do not count as the token.
        const QRectF shape = OVCTokenAttachmentCell::drawingRectForBounds(tokenRect(position));
        if (shape.contains(viewportPoint))
            return position;
    }
    return std::nullopt;
}

// Works out where a token lies in viewport coordinates from the block's origin, the line and the
// scroll offsets. Hit testing and the repainting of selected tokens both rely on it, so it has to
// agree with where the layout places the token. The result is empty when the position has no
// laid-out line.
QRectF OVCTokenField::tokenRect(int position) const {
    const QTextBlock block = document()->findBlock(position);
    const QTextLayout* layout = block.layout();
    if (!layout)
        return {};
    const QTextLine line = layout->lineForTextPosition(position - block.position());
    if (!line.isValid())
        return {};
    QTextCursor cursor(document());
    cursor.setPosition(position);
    cursor.setPosition(position + 1, QTextCursor::KeepAnchor);
    const QSizeF size = tokenSize(cursor.charFormat());
    const QPointF origin = document()->documentLayout()->blockBoundingRect(block).topLeft();
    const double x =
        origin.x() + line.cursorToX(position - block.position()) - horizontalScrollBar()->value();
    // The token is centred in its line: 18 high in a line of 24, it starts 3 below the line's top.
    const double y =
        origin.y() + line.y() + (line.height() - size.height()) / 2 - verticalScrollBar()->value();
    return {x, y, size.width(), size.height()};
}

void OVCTokenField::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        if (const auto position = tokenPositionAt(event->position().toPoint())) {
            QTextCursor cursor = textCursor();
            // The selection's end is exclusive, so a token that starts right at the end is
            // outside. A press on a token within a larger selection leaves that selection as it
            // is.
            const bool inside = cursor.hasSelection() && cursor.selectionStart() <= *position &&
                                *position < cursor.selectionEnd();
            if (!inside) {
                cursor.setPosition(*position);
                cursor.setPosition(*position + 1, QTextCursor::KeepAnchor);
                setTextCursor(cursor);
            }
            setFocus(Qt::MouseFocusReason);
            // The base class is bypassed here, as its own handling would place the caret beside
            // the token and drop the selection just made.
            event->accept();
            return;
        }
    }
    QTextEdit::mousePressEvent(event);
}

void OVCTokenField::paintEvent(QPaintEvent* event) {
    QTextEdit::paintEvent(event);
    // The text layout washes selected objects with the selection colour; selected tokens show
    // their state by their own colours, so they are drawn again on top.
    const QTextCursor cursor = textCursor();
    if (!cursor.hasSelection())
        return;
    // Opened after the base class has finished painting, since a widget takes one active painter
    // at a time.
    QPainter painter(viewport());
    for (int position = cursor.selectionStart(); position < cursor.selectionEnd(); ++position) {
        // The character test comes first because it is cheap; plain text is passed over without
        // building a cursor or asking the delegate.
        if (document()->characterAt(position) != kTokenCharacter || !tokenEditingAt(position))
            continue;
        QTextCursor token(document());
        token.setPosition(position);
        token.setPosition(position + 1, QTextCursor::KeepAnchor);
        drawToken(painter, tokenRect(position), position, token.charFormat());
    }
}

bool OVCTokenField::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        if (const auto position = tokenPositionAt(help->pos())) {
            QTextCursor token(document());
            token.setPosition(*position);
            token.setPosition(*position + 1, QTextCursor::KeepAnchor);
            const QString tip = token.charFormat().toolTip();
            if (!tip.isEmpty()) {
                QToolTip::showText(help->globalPos(), tip, viewport());
                return true;
            }
        }
        // Away from a token, or on one without a tip, a tip still showing from another token is
        // taken down.
        QToolTip::hideText();
        event->ignore();
        return true;
    }
    return QTextEdit::viewportEvent(event);
}

void OVCTokenField::mouseMoveEvent(QMouseEvent* event) {
    setHovered(tokenPositionAt(event->position().toPoint()));
    QTextEdit::mouseMoveEvent(event);
}

void OVCTokenField::leaveEvent(QEvent* event) {
    setHovered(std::nullopt);
    QTextEdit::leaveEvent(event);
}

void OVCTokenField::setHovered(std::optional<int> position) {
    // Mouse moves arrive in quick succession, and most leave the hovered token unchanged; the
    // viewport is repainted just when it differs.
    if (position == m_hovered)
        return;
    m_hovered = position;
    viewport()->update();
}

void OVCTokenField::changeEvent(QEvent* event) {
    // Tokens switch between their normal and inactive colours with the window.
    if (event->type() == QEvent::ActivationChange)
        viewport()->update();
    QTextEdit::changeEvent(event);
}

// Serves both as the starting list offered to the delegate for drags and as the answer for
// dragging, writing and reading when the delegate gives none.
QStringList OVCTokenFieldCellGetDefaultPboardTypes() {
    return {kPlainTextType};
}

// None from the delegate means the default list, while an empty list is an answer of its own and
// refuses every drag. The writing and reading lists follow the same rule, but the delegate is
// offered plain text and HTML there as a start.
QStringList OVCTokenField::acceptableDragTypes() const {
    const QStringList defaults = OVCTokenFieldCellGetDefaultPboardTypes();
    if (m_delegate) {
        if (auto types =
                m_delegate->draggingPasteboardTypes(const_cast<OVCTokenField&>(*this), defaults))
            return *types;
    }
    return defaults;
}

QStringList OVCTokenField::writablePasteboardTypes() const {
    if (m_delegate) {
        if (auto types = m_delegate->writablePasteboardTypes(const_cast<OVCTokenField&>(*this),
                                                             textEditorPasteboardTypes()))
            return *types;
    }
    return OVCTokenFieldCellGetDefaultPboardTypes();
}

QStringList OVCTokenField::readablePasteboardTypes() const {
    if (m_delegate) {
        if (auto types = m_delegate->readablePasteboardTypes(const_cast<OVCTokenField&>(*this),
                                                             textEditorPasteboardTypes()))
            return *types;
    }
    return OVCTokenFieldCellGetDefaultPboardTypes();
}

// One common type is enough, and names must match exactly: "text/plain;charset=utf-8" alone does
// not satisfy "text/plain". Data that offers no formats is refused.
bool OVCTokenField::dragIsAcceptable(const QMimeData* data) const {
    const QStringList accepted = acceptableDragTypes();
    const QStringList offered = data->formats();
    return std::any_of(offered.begin(), offered.end(),
                       [&](const QString& type) { return accepted.contains(type); });
}

void OVCTokenField::dragEnterEvent(QDragEnterEvent* event) {
    if (!dragIsAcceptable(event->mimeData())) {
        event->setDropAction(Qt::IgnoreAction);
        event->ignore();
        return;
    }
    // The base class goes on to ask canInsertFromMimeData, so a type added by the delegate lets a
    // drag in only if the data also has text and plain text is readable.
    QTextEdit::dragEnterEvent(event);
}

void OVCTokenField::dragMoveEvent(QDragMoveEvent* event) {
    if (!dragIsAcceptable(event->mimeData())) {
        event->setDropAction(Qt::IgnoreAction);
        event->ignore();
        return;
    }
    QTextEdit::dragMoveEvent(event);
}

void OVCTokenField::dropEvent(QDropEvent* event) {
    if (!dragIsAcceptable(event->mimeData())) {
        event->ignore();
        return;
    }
    QTextEdit::dropEvent(event);
    // The base class inserts through insertFromMimeData, which finishes the edit itself; this call
    // picks up a change that is still pending and otherwise does nothing.
    finishPendingEdit();
}

// Only plain text is read, and only while it is among the readable types.
bool OVCTokenField::canInsertFromMimeData(const QMimeData* source) const {
    return source->hasText() && readablePasteboardTypes().contains(kPlainTextType);
}

void OVCTokenField::insertFromMimeData(const QMimeData* source) {
    if (!canInsertFromMimeData(source))
        return;
    QString text = source->text();
    // Keeps the field to one line: "a\r\nb" becomes "a b".
    text.replace(QLatin1Char('\n'), QLatin1Char(' ')).remove(QLatin1Char('\r'));
    // An object character from elsewhere has no represented object behind it and would leave a
    // hole in the text.
    text.remove(kTokenCharacter);
    textCursor().insertText(text);
    finishPendingEdit();
}

// Only plain text is written, and only while it is among the writable types.
QMimeData* OVCTokenField::createMimeDataFromSelection() const {
    auto* data = new QMimeData;
    // The caller receives an object to own even when plain text may not be written; it is then
    // empty.
    if (!writablePasteboardTypes().contains(kPlainTextType))
        return data;
    const QTextCursor cursor = textCursor();
    // Tokens are copied as their editing text, so pasting them into a field lets its tokenizer
    // form them again.
    data->setText(editingStringOfRange(cursor.selectionStart(), cursor.selectionEnd(),
                                       cursor.selectionStart())
                      .text);
    return data;
}

// The layout and tokenRect both take their size from here, so the reserved space and the computed
// rectangle cannot drift apart.
QSizeF OVCTokenField::tokenSize(const QTextFormat& format) const {
    return OVCTokenAttachmentCell::cellSize(format.stringProperty(kTitle), font());
}

// The state is worked out afresh at each painting and not stored in the format, so a change of
// selection, hover or window needs a repaint but no rebuild.
void OVCTokenField::drawToken(QPainter& painter, const QRectF& rect, int position,
                              const QTextFormat& format) const {
    const QTextCursor cursor = textCursor();
    TokenState state;
    state.selected = cursor.hasSelection() && cursor.selectionStart() <= position &&
                     position < cursor.selectionEnd();
    state.hovered = m_hovered == position;
    state.windowActive = isActiveWindow();
    // The invalid colour leaves the choice of title colour to the cell, which contrasts it with
    // the shape.
    OVCTokenAttachmentCell::draw(painter, rect, format.stringProperty(kTitle), font(),
                                 static_cast<TokenStyle>(format.intProperty(kStyle)),
                                 attributesOf(format), state, QColor());
}

QSize OVCTokenField::sizeHint() const {
    // Only the height is used, and that depends on the font and not on the letter. With a font
    // height of 15 the line is 17; a margin of 3 and a frame of 1 then give 17 + 6 + 2 + 2 = 27.
    const int line =
        static_cast<int>(std::ceil(OVCTokenAttachmentCell::cellSize("X", font()).height()));
    const int height =
        line + 2 * static_cast<int>(document()->documentMargin()) + 2 * frameWidth() + 2;
    return {240, height};
}

QSize OVCTokenField::minimumSizeHint() const {
    // The height is the same as in sizeHint, so a tight layout can narrow the field but not cut
    // its line.
    return {60, sizeHint().height()};
}

} // namespace ov

#include "ovc_token_field.moc"
