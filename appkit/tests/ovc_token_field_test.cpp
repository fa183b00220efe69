/*
 * Drives a token field as a user would, with key clicks, mouse events, the clipboard and sent Qt
 * events, and checks the value, caret and colours it ends up with. A delegate turns words into
 * tokens and chooses their texts, style and pasteboard types; a fixture puts the field into a
 * shown, active window. In the field's document a token takes up a single character, so caret and
 * selection positions count it as 1 however long its word is. Values are compared in a bracket
 * notation that tells a token from typed text with the same letters.
 */
#include "appkit/ovc_token.h"
#include "appkit/ovc_token_field.h"

#include <QApplication>
#include <QClipboard>
#include <QDragEnterEvent>
#include <QHelpEvent>
#include <QMenu>
#include <QMimeData>
#include <QRegularExpression>
#include <QTest>
#include <QToolTip>
#include <QVBoxLayout>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

// Readable failures for texts.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace ov {
namespace {

// Every word of at least three letters is a token; its texts are the word itself unless the
// test shows display texts or asks for plain words.
class WordDelegate : public OVCTokenFieldDelegate {
public:
    // Makes the display text differ from the editing text, so that a test can see which of the two
    // the field used.
    bool upperCaseDisplay = false;
    bool plainStyle = false;
    int tokenizeCalls = 0;

    // Reports each match through the callback as an object with its start and length; what lies
    // between matches is not reported and stays plain text. In "ab cde fg" only cde is reported,
    // with start 3 and length 3.
    void tokenize(OVCTokenField&, const QString& text, const FoundToken& found) override {
        ++tokenizeCalls;
        // Static, so the pattern is built once for all delegates. The word boundaries make a match
        // cover a whole run of word characters: "abcd" is one token, never a token and a rest.
        static const QRegularExpression word("\\b\\w{3,}\\b");
        for (const auto& match : word.globalMatch(text)) {
            found(QVariant::fromValue(OVCToken(match.captured(), match.captured())),
                  match.capturedStart(), match.capturedLength());
        }
    }
    QString editingString(OVCTokenField&, const QVariant& object) override {
        return object.value<OVCToken>().editingString();
    }
    std::optional<QString> displayString(OVCTokenField&, const QVariant& object) override {
        if (!upperCaseDisplay)
            return std::nullopt;
        return object.value<OVCToken>().editingString().toUpper();
    }
    std::optional<QString> tooltipString(OVCTokenField&, const QVariant& object) override {
        return "Word: " + object.value<OVCToken>().editingString();
    }
    std::optional<TokenStyle> style(OVCTokenField&, const QVariant&) override {
        return plainStyle ? std::optional(TokenStyle::none) : std::nullopt;
    }
    // No value and an empty list differ: without a value the field uses its default types, while
    // an empty list of writable types stops copying altogether.
    std::optional<QStringList> dragTypes, writableTypes, readableTypes;
    // The lists the field passed in on its latest call, overwritten each time. They show that
    // plain text was proposed even when the delegate answers with an empty list.
    QStringList proposedWritable, proposedReadable;
    std::optional<QStringList> draggingPasteboardTypes(OVCTokenField&,
                                                       const QStringList&) override {
        return dragTypes;
    }
    std::optional<QStringList> writablePasteboardTypes(OVCTokenField&,
                                                       const QStringList& proposed) override {
        proposedWritable = proposed;
        return writableTypes;
    }
    std::optional<QStringList> readablePasteboardTypes(OVCTokenField&,
                                                       const QStringList& proposed) override {
        proposedReadable = proposed;
        return readableTypes;
    }
};

// Joins the items into one line, with tokens in brackets by their editing text and other text as
// it stands: the text "ab ", the token cde and the text " fg" give "ab [cde] fg".
QString describe(const std::vector<TokenFieldItem>& items) {
    QString text;
    for (const TokenFieldItem& item : items)
        text +=
            item.isToken ? "[" + item.object.value<OVCToken>().editingString() + "]" : item.text;
    return text;
}

// A window with one token field, shown and active.
class FieldWindow {
public:
    FieldWindow() {
        window.resize(420, 60);
        auto* layout = new QVBoxLayout(&window);
        field = new OVCTokenField;
        layout->addWidget(field);
        // Set before any text goes in, so that the first setStringValue is already tokenized by
        // this delegate.
        field->setTokenDelegate(&delegate);
        window.show();
        window.activateWindow();
        // googletest's fatal assertions return from the function and cannot be used in a
        // constructor, so a failed activation is recorded here and the constructor goes on.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        field->setFocus();
    }
    QWidget window;
    WordDelegate delegate;
    // Owned by the window, whose layout makes the field its child, so it is not deleted here.
    OVCTokenField* field = nullptr;
};

TEST(OVCTokenField, TokensFromTextAndTyping) {
    FieldWindow w;
    w.field->setStringValue("ab cde fg");
    EXPECT_EQ(describe(w.field->objectValue()), "ab [cde] fg");

    // The caret is at the end after setStringValue, so the h turns fg into fgh, which reaches
    // three letters and becomes a token with that very key.
    QTest::keyClick(w.field, Qt::Key_H);
    EXPECT_EQ(describe(w.field->objectValue()), "ab [cde] [fgh]");
    // Behind the new token: three characters, a token, a blank and a token.
    EXPECT_EQ(w.field->textCursor().position(), 6);

    QTest::keyClick(w.field, Qt::Key_Space);
    EXPECT_EQ(describe(w.field->objectValue()), "ab [cde] [fgh] ");
    EXPECT_EQ(w.field->textCursor().position(), 7);
    EXPECT_EQ(w.field->stringValue(), "ab cde fgh ");

    // Deleting the blank re-reads the field without changing the tokens.
    QTest::keyClick(w.field, Qt::Key_Backspace);
    EXPECT_EQ(w.field->stringValue(), "ab cde fgh");

    w.field->setStringValue("");
    EXPECT_TRUE(w.field->objectValue().empty());
}

TEST(OVCTokenField, TypingInTheMiddleKeepsTheCaretInPlace) {
    FieldWindow w;
    // The x is at offset 15 in this text but at position 4 in the document: token, hyphen, token,
    // blank. Long words make any mix-up of the two counts show.
    w.field->setStringValue("fourteen-chars x");
    ASSERT_EQ(describe(w.field->objectValue()), "[fourteen]-[chars] x");
    QTextCursor cursor = w.field->textCursor();
    cursor.setPosition(4); // after the second token and the blank, before x
    w.field->setTextCursor(cursor);
    // After the first key the field holds yx, still too short. The second makes yzx a token at
    // position 4, and as the caret cannot stay between z and x inside a single character, it moves
    // behind the token to 5.
    QTest::keyClicks(w.field, "yz");
    EXPECT_EQ(w.field->stringValue(), "fourteen-chars yzx");
    EXPECT_EQ(describe(w.field->objectValue()), "[fourteen]-[chars] [yzx]");
    EXPECT_EQ(w.field->textCursor().position(), 5) << "just behind the new token";
}

TEST(OVCTokenField, DisplayTextsShowButEditingTextsAreTheValue) {
    FieldWindow w;
    w.delegate.upperCaseDisplay = true;
    w.field->setStringValue("one two");
    EXPECT_EQ(w.field->stringValue(), "one two");
    // The document holds one placeholder character per token, so its plain text shows neither the
    // display nor the editing text.
    EXPECT_EQ(w.field->document()->toPlainText(), QString(kTokenCharacter) + " " + kTokenCharacter);

    // Tokens of style none show their display text as typed text and read back as such.
    w.delegate.plainStyle = true;
    // The new text is tokenized with the changed style. The word one is long enough for a token
    // but enters the document as the letters ONE, so its editing text is no longer part of the
    // value.
    w.field->setStringValue("one ab");
    EXPECT_EQ(w.field->document()->toPlainText(), "ONE ab");
    EXPECT_EQ(describe(w.field->objectValue()), "ONE ab");
}

TEST(OVCTokenField, CopyGivesEditingTextsAndPasteTokenizes) {
    FieldWindow w;
    w.delegate.upperCaseDisplay = true;
    w.field->setStringValue("ab cde fgh");
    w.field->selectAll();
    // The selection consists of typed text and placeholders, and the tokens show as CDE and FGH,
    // so the copied text has to be put together from the editing texts.
    w.field->copy();
    EXPECT_EQ(QApplication::clipboard()->text(), "ab cde fgh");

    // Two tokens and the blank between them.
    QTextCursor cursor = w.field->textCursor();
    // The letters a and b and the first blank take positions 0 to 2, so cde is at 3, the second
    // blank at 4 and fgh at 5, which makes 6 the end.
    cursor.setPosition(3);
    cursor.setPosition(6, QTextCursor::KeepAnchor);
    w.field->setTextCursor(cursor);
    w.field->copy();
    EXPECT_EQ(QApplication::clipboard()->text(), "cde fgh");

    // Also drops the selection; otherwise the paste would replace the two tokens instead of adding
    // behind them.
    w.field->moveCursor(QTextCursor::End);
    QApplication::clipboard()->setText(" xyz q");
    w.field->paste();
    EXPECT_EQ(describe(w.field->objectValue()), "ab [cde] [fgh] [xyz] q");

    // Only text can be pasted.
    auto* image = new QMimeData;
    image->setData("image/png", "\x89PNG");
    // The clipboard takes ownership of the mime data, so it is not deleted here.
    QApplication::clipboard()->setMimeData(image);
    EXPECT_FALSE(w.field->canPaste());
    // Pasting regardless must leave the value as it was, not merely be reported as impossible.
    w.field->paste();
    EXPECT_EQ(describe(w.field->objectValue()), "ab [cde] [fgh] [xyz] q");
}

TEST(OVCTokenField, EveryWayOfCuttingRebuildsTheValue) {
    // "ab cd" with the blank cut is one word of four letters: one token.
    const auto triggerMenuItem = [](OVCTokenField* field, const QString& title) {
        // The caller owns the menu that createStandardContextMenu returns, hence the unique_ptr.
        std::unique_ptr<QMenu> menu(field->createStandardContextMenu());
        for (QAction* action : menu->actions()) {
            // Qt may append the shortcut to an action's text behind a tab, as in "Cu&t" followed
            // by Ctrl+X, so only the part before the tab is compared.
            if (action->text().section(QLatin1Char('\t'), 0, 0) == title) {
                action->trigger();
                return true;
            }
        }
        // A missing entry returns false, so the case fails instead of passing without a cut.
        return false;
    };
    struct Case {
        const char* how;
        std::function<void(OVCTokenField*)> cut;
    };
    const Case cases[] = {
        {"context menu Cut",
         [&](OVCTokenField* field) { ASSERT_TRUE(triggerMenuItem(field, "Cu&t")); }},
        {"context menu Delete",
         [&](OVCTokenField* field) { ASSERT_TRUE(triggerMenuItem(field, "Delete")); }},
        {"Ctrl+X",
         [](OVCTokenField* field) { QTest::keyClick(field, Qt::Key_X, Qt::ControlModifier); }},
        {"cut()", [](OVCTokenField* field) { field->cut(); }},
    };
    for (const Case& c : cases) {
        FieldWindow w;
        w.field->setStringValue("ab cd");
        ASSERT_EQ(describe(w.field->objectValue()), "ab cd");
        QTextCursor cursor = w.field->textCursor();
        // Neither ab nor cd is long enough for a token, so positions equal text offsets here and
        // the blank is the range 2 to 3.
        cursor.setPosition(2);
        cursor.setPosition(3, QTextCursor::KeepAnchor);
        w.field->setTextCursor(cursor);
        // A failed ASSERT_TRUE in one of the lambdas leaves only that lambda, so the checks below
        // still run and name the case.
        c.cut(w.field);
        // Keeps the event loop running for up to 5 seconds, so a value that is rebuilt only after
        // the cut has returned is accepted too.
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return describe(w.field->objectValue()) == QLatin1String("[abcd]"); }, 5000))
            << c.how;
        // Repeats the comparison so that a time-out also prints the value the field was left with.
        EXPECT_EQ(describe(w.field->objectValue()), "[abcd]") << c.how;
        EXPECT_EQ(w.field->textCursor().position(), 1) << c.how << ": behind the new token";
    }
}

TEST(OVCTokenField, PasteboardTypesAreTheDelegatesToChoose) {
    EXPECT_EQ(OVCTokenFieldCellGetDefaultPboardTypes(), QStringList{"text/plain"});
    struct Case {
        const char* name;
        std::optional<QStringList> drag, writable, readable;
        // The expected outcome: whether copy puts the text on the clipboard, whether paste changes
        // the value, and whether a drag that carries plain text is accepted.
        bool copies, pastes, takesTextDrag;
    };
    const Case cases[] = {
        {"defaults", std::nullopt, std::nullopt, std::nullopt, true, true, true},
        {"nothing writable", std::nullopt, QStringList{}, std::nullopt, false, true, true},
        // A drop is read as a paste is.
        {"reads HTML only", std::nullopt, std::nullopt, QStringList{"text/html"}, true, false,
         false},
        {"drags of files only", QStringList{"text/uri-list"}, std::nullopt, std::nullopt, true,
         true, false},
        {"plain text among others", QStringList{"text/html", "text/plain"},
         QStringList{"text/html", "text/plain"}, QStringList{"text/plain"}, true, true, true},
    };
    for (const Case& c : cases) {
        FieldWindow w;
        w.delegate.dragTypes = c.drag;
        w.delegate.writableTypes = c.writable;
        w.delegate.readableTypes = c.readable;
        // The delegate was attached before its lists were changed, so the field has to ask it now
        // and not keep an answer from the time it was attached.
        EXPECT_EQ(w.field->acceptableDragTypes(),
                  c.drag.value_or(OVCTokenFieldCellGetDefaultPboardTypes()))
            << c.name;
        w.field->setStringValue("ab cde");

        // Replaces what the previous case left on the clipboard. Otherwise its "ab cde" could pass
        // for a successful copy in a case where nothing should be written.
        QApplication::clipboard()->setText("before");
        w.field->selectAll();
        w.field->copy();
        const QMimeData* copied = QApplication::clipboard()->mimeData();
        EXPECT_EQ(copied->hasText() && copied->text() == "ab cde", c.copies) << c.name;
        // Only plain text is ever written.
        EXPECT_FALSE(copied->hasHtml()) << c.name;
        EXPECT_TRUE(w.delegate.proposedWritable.contains("text/plain")) << c.name;

        w.field->moveCursor(QTextCursor::End);
        QApplication::clipboard()->setText(" xyz");
        w.field->paste();
        EXPECT_EQ(describe(w.field->objectValue()),
                  c.pastes ? QString("ab [cde] [xyz]") : QString("ab [cde]"))
            << c.name;

        QMimeData text;
        text.setText("dropped");
        const QPoint at = w.field->viewport()->rect().center();
        QDragEnterEvent enter(at, Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(w.field->viewport(), &enter);
        // Plain text must be among both the drag types and the readable types. Reading HTML only
        // fails on the second list, and so does its paste; drags of files only fail on the first,
        // while pasting text still works.
        EXPECT_EQ(enter.isAccepted(), c.takesTextDrag) << c.name;
    }
}

TEST(OVCTokenField, HoverHighlightsExactlyOneToken) {
    FieldWindow w;
    w.field->setStringValue("alpha beta");
    // Tokens are addressed by document position: alpha is 0, the blank 1 and beta 2.
    const QRectF first = w.field->tokenRect(0);
    const QRectF second = w.field->tokenRect(2);
    // Fatal, because the mouse moves below mean nothing unless the two rectangles exist and lie
    // apart.
    ASSERT_FALSE(first.isEmpty());
    ASSERT_GT(second.left(), first.right());

    QTest::mouseMove(w.field->viewport(), first.center().toPoint());
    EXPECT_EQ(w.field->hoveredTokenPosition(), 0);
    QTest::mouseMove(w.field->viewport(), second.center().toPoint());
    EXPECT_EQ(w.field->hoveredTokenPosition(), 2);
    // The 2-point margin beside a token's shape is no token.
    QTest::mouseMove(w.field->viewport(), QPoint(static_cast<int>(first.left()) + 1,
                                                 static_cast<int>(first.center().y())));
    EXPECT_EQ(w.field->hoveredTokenPosition(), std::nullopt);
    // Brings the hover back to beta first, so that the leave event has something to clear.
    QTest::mouseMove(w.field->viewport(), second.center().toPoint());
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(w.field, &leave);
    EXPECT_EQ(w.field->hoveredTokenPosition(), std::nullopt);
}

TEST(OVCTokenField, TokensShowTheirToolTips) {
    FieldWindow w;
    w.field->setStringValue("alpha beta");
    const QPoint onBeta = w.field->tokenRect(2).center().toPoint();
    // tokenRect is in viewport coordinates, so the event goes to the viewport and the global point
    // is mapped from there as well.
    QHelpEvent help(QEvent::ToolTip, onBeta, w.field->viewport()->mapToGlobal(onBeta));
    QApplication::sendEvent(w.field->viewport(), &help);
    EXPECT_EQ(QToolTip::text(), "Word: beta");
}

TEST(OVCTokenField, ClickSelectsTheToken) {
    FieldWindow w;
    w.field->setStringValue("alpha beta");
    QTest::mouseClick(w.field->viewport(), Qt::LeftButton, {},
                      w.field->tokenRect(2).center().toPoint());
    // Selecting a token means selecting its one character, here from 2 to 3.
    EXPECT_EQ(w.field->textCursor().selectionStart(), 2);
    EXPECT_EQ(w.field->textCursor().selectionEnd(), 3);
    // A click on a token inside a larger selection keeps it.
    w.field->selectAll();
    QTest::mouseClick(w.field->viewport(), Qt::LeftButton, {},
                      w.field->tokenRect(0).center().toPoint());
    // Token, blank and token make three characters. Had the click selected alpha alone, the end
    // would be 1.
    EXPECT_EQ(w.field->textCursor().selectionStart(), 0);
    EXPECT_EQ(w.field->textCursor().selectionEnd(), 3);
}

// The colour a little inside the left end of a token's shape, away from its title.
QColor shapeColour(OVCTokenField* field, int position) {
    const QRectF token = field->tokenRect(position);
    // Grabbing renders the viewport anew, so the colour belongs to the window state at the time of
    // the call.
    const QImage picture = field->viewport()->grab().toImage();
    // 6 from the left is beyond the 2-point margin and short of the title, which starts 14 points
    // in.
    return picture.pixelColor(static_cast<int>(token.left()) + 6,
                              static_cast<int>(token.center().y()));
}

TEST(OVCTokenField, InactiveWindowGreysTheTokens) {
    FieldWindow w;
    w.field->setStringValue("alpha");
    // Keeps the token out of any selection, so the colour taken next is the one of the plain
    // state.
    w.field->moveCursor(QTextCursor::End);
    const QColor active = shapeColour(w.field, 0);
    // The picture has 8-bit channels with steps of about 0.004, so a tolerance of 0.01 allows for
    // rounding but not for a different colour of the token.
    EXPECT_NEAR(active.redF(), 0.8235, 0.01);
    EXPECT_NEAR(active.greenF(), 0.9059, 0.01);
    EXPECT_NEAR(active.blueF(), 0.9843, 0.01);

    QWidget other;
    other.show();
    other.activateWindow();
    // Fatal, as is the next check: if the first window had stayed active, the colours below would
    // say nothing about the inactive state.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    ASSERT_FALSE(w.field->isActiveWindow());
    const QColor inactive = shapeColour(w.field, 0);
    EXPECT_NEAR(inactive.redF(), 0.898, 0.01);
    EXPECT_NEAR(inactive.greenF(), 0.898, 0.01);
    EXPECT_NEAR(inactive.blueF(), 0.9176, 0.01);
}

} // namespace
} // namespace ov
