// OVCTokenField: a one-line text field in which a delegate turns parts of the text into tokens.
// On every edit the whole field is read back as one editing string (each token replaced by its
// editing text), handed to the delegate's tokenizer, and rebuilt from the tokens it reports, the
// caret staying where the user typed. Tokens are drawn as rounded shapes that follow their state
// (normal, under the mouse, selected) and the window's active state; a token's tool tip shows
// when the mouse rests on it. Copying puts the editing
// text of the selection on the clipboard as plain text; pasting plain text works as typing it.
// Which clipboard and drag types (MIME types) the field writes, reads and accepts in a drag is
// the delegate's to narrow or widen; only plain text is ever written or read.
//
// Every edit, whichever way it comes (keys, input methods, pastes, drops, the context menu's
// commands, programmatic cut and undo), rebuilds the value. Edits made by the field's own key
// and input handling are rebuilt before the event returns; the others when control returns to
// the event loop.
//
// Main thread only. Delegate reports that do not fit the text are ignored (token_editing.h).
#pragma once

#include "appkit/ovc_token_attachment_cell.h"
#include "appkit/token_editing.h"

#include <QPointer>
#include <QStringList>
#include <QTextEdit>
#include <optional>
#include <vector>

namespace ov {

class OVCTokenField;

// The field's default clipboard and drag types: plain text only.
[[nodiscard]] QStringList OVCTokenFieldCellGetDefaultPboardTypes();

// The application's side of a token field. Tokenizing and the editing text are required; the
// optional questions answer none to take the field's own choice.
class OVCTokenFieldDelegate {
public:
    virtual ~OVCTokenFieldDelegate() = default;
    // Calls foundToken once per token found in the editing string, in ascending order.
    virtual void tokenize(OVCTokenField& field, const QString& editingString,
                          const FoundToken& foundToken) = 0;
    // What the token turns into when the field is read as text, copied or tokenized again.
    virtual QString editingString(OVCTokenField& field, const QVariant& object) = 0;
    // The text shown on the token (none: the editing text).
    virtual std::optional<QString> displayString(OVCTokenField&, const QVariant&) {
        return std::nullopt;
    }
    virtual std::optional<QString> tooltipString(OVCTokenField&, const QVariant&) {
        return std::nullopt;
    }
    virtual std::optional<OVCTokenDrawingAttributes> drawingAttributes(OVCTokenField&,
                                                                       const QVariant&) {
        return std::nullopt;
    }
    // The token's style (none: the field's). TokenStyle::none shows the item as typed text.
    virtual std::optional<TokenStyle> style(OVCTokenField&, const QVariant&) {
        return std::nullopt;
    }
    // The types a drag may bring (none: the default types).
    virtual std::optional<QStringList> draggingPasteboardTypes(OVCTokenField&,
                                                               const QStringList& /*defaults*/) {
        return std::nullopt;
    }
    // The types copying writes and pasting reads, given the text editor's own list (none: the
    // default types).
    virtual std::optional<QStringList> writablePasteboardTypes(OVCTokenField&,
                                                               const QStringList& /*proposed*/) {
        return std::nullopt;
    }
    virtual std::optional<QStringList> readablePasteboardTypes(OVCTokenField&,
                                                               const QStringList& /*proposed*/) {
        return std::nullopt;
    }
};

class OVCTokenField : public QTextEdit {
    Q_OBJECT
public:
    explicit OVCTokenField(QWidget* parent = nullptr);
    ~OVCTokenField() override;

    // Not owned; must outlive the field or be cleared. Setting one tokenizes the current value.
    void setTokenDelegate(OVCTokenFieldDelegate* delegate);
    [[nodiscard]] OVCTokenFieldDelegate* tokenDelegate() const { return m_delegate; }

    [[nodiscard]] TokenStyle tokenStyle() const { return m_tokenStyle; }
    // Tokens already built keep their style until the field is rebuilt.
    void setTokenStyle(TokenStyle style);

    // The value: typed text items and tokens. Setting text tokenizes it; setting items shows
    // them as they are. An empty value empties the field.
    void setObjectValue(const std::vector<TokenFieldItem>& items);
    void setStringValue(const QString& text);
    [[nodiscard]] std::vector<TokenFieldItem> objectValue() const;
    // The editing string of the whole field.
    [[nodiscard]] QString stringValue() const;
    // Reads the field through the delegate again (nothing without one).
    void tokenizeIfNeeded();

    // The types a drag may bring, copying writes and pasting reads (see the delegate).
    [[nodiscard]] QStringList acceptableDragTypes() const;
    [[nodiscard]] QStringList writablePasteboardTypes() const;
    [[nodiscard]] QStringList readablePasteboardTypes() const;

    // The editing string of part of the field, with where `caret` falls in it.
    [[nodiscard]] EditingString editingStringOfRange(int from, int to, int caret) const;
    // Position of the token character under a point of the viewport (on the token's drawn
    // shape, not its margins), or none.
    [[nodiscard]] std::optional<int> tokenPositionAt(QPoint viewportPoint) const;
    [[nodiscard]] std::optional<int> hoveredTokenPosition() const { return m_hovered; }
    // The bounds of the token character at `position`, in viewport coordinates.
    [[nodiscard]] QRectF tokenRect(int position) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // Painting of one token (for the document's object handler).
    void drawToken(QPainter& painter, const QRectF& rect, int position,
                   const QTextFormat& format) const;
    [[nodiscard]] QSizeF tokenSize(const QTextFormat& format) const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool canInsertFromMimeData(const QMimeData* source) const override;
    void insertFromMimeData(const QMimeData* source) override;
    QMimeData* createMimeDataFromSelection() const override;

private:
    void rebuild(const std::vector<TokenFieldItem>& items);
    // Tokenizes the whole field after an edit, keeping the caret in place.
    void retokenizeAfterEdit();
    // Rebuilds after an edit that has not been rebuilt yet (not while an input method composes).
    void finishPendingEdit();
    [[nodiscard]] bool dragIsAcceptable(const QMimeData* data) const;
    [[nodiscard]] std::optional<QString> tokenEditingAt(qsizetype position) const;
    void setHovered(std::optional<int> position);

    QPointer<QObject> m_handlerOwner;
    OVCTokenFieldDelegate* m_delegate = nullptr;
    TokenStyle m_tokenStyle = TokenStyle::defaultStyle;
    std::optional<int> m_hovered;
    bool m_rebuilding = false;
    bool m_editPending = false;
    bool m_composing = false;
};

} // namespace ov
