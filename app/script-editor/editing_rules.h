// The code-editor rules of the script text view as pure functions over a text and a selection:
// Return keeps the line's indentation, Tab and Backtab indent and outdent whole lines or insert
// the spaces to the next tab stop, and in spaces mode the arrow and delete keys step over a run
// of spaces that fills one indentation level inside a line's leading indentation (soft tabs).
//
// Positions and lengths are UTF-16 offsets of the text (a tab counts as one); lines end with a
// line feed. A rule that does not apply answers nothing, and the caller runs the plain command.
//
// Thread rules: any thread (no state). Nothing throws.
#pragma once

#include <QString>
#include <optional>

namespace ov {

enum class SelectionMovementDirection { upstream = -1, either = 0, downstream = 1 };

struct TextSelection {
    int location = 0;
    int length = 0;
    friend bool operator==(const TextSelection&, const TextSelection&) = default;
};

struct IndentationSettings {
    bool useTabs = false; // tabs mode; spaces mode otherwise
    int spacesPerTab = 4; // the width of one level in columns; below 1 counts as 1
    bool autoIndentOnReturn = true;
};

// One rewrite of the text: replace `length` units at `start` by `text`, then select `selection`.
struct TextEdit {
    int start = 0;
    int length = 0;
    QString text;
    TextSelection selection;
    friend bool operator==(const TextEdit&, const TextEdit&) = default;
};

struct SelectionChange {
    TextSelection selection;
    SelectionMovementDirection direction = SelectionMovementDirection::either;
};

// Return: a line feed followed by the current line's leading whitespace up to the insertion point.
[[nodiscard]] TextEdit insertNewlineEdit(const QString& text, TextSelection selection,
                                         const IndentationSettings& settings);
// Tab: shifts the selected lines right when whole lines (or several) are selected; otherwise a
// tab (tabs mode) or the spaces up to the next tab stop in place of the selection.
[[nodiscard]] TextEdit insertTabEdit(const QString& text, TextSelection selection,
                                     const IndentationSettings& settings);
// Indents (levels > 0) or outdents (levels < 0) every line the selection touches, normalising
// each line's indentation to the mode; the selection stays on the same characters.
[[nodiscard]] std::optional<TextEdit> shiftLinesEdit(const QString& text, TextSelection selection,
                                                     const IndentationSettings& settings,
                                                     int levels);

// Soft tabs (spaces mode, empty selection): the new insertion point.
[[nodiscard]] std::optional<int> softTabMoveLeft(const QString& text, TextSelection selection,
                                                 const IndentationSettings& settings);
[[nodiscard]] std::optional<int> softTabMoveRight(const QString& text, TextSelection selection,
                                                  const IndentationSettings& settings);
// Soft tabs when extending the selection; `direction` says which end moved last.
[[nodiscard]] std::optional<SelectionChange> softTabExtendLeft(const QString& text,
                                                               TextSelection selection,
                                                               SelectionMovementDirection direction,
                                                               const IndentationSettings& settings);
[[nodiscard]] std::optional<SelectionChange>
softTabExtendRight(const QString& text, TextSelection selection,
                   SelectionMovementDirection direction, const IndentationSettings& settings);
// Soft-tab deletion: one level of spaces before (Backspace) or after (Delete) the insertion
// point. A level that holds a tab is left to the plain command, which removes one character.
[[nodiscard]] std::optional<TextEdit> softTabDeleteBackward(const QString& text,
                                                            TextSelection selection,
                                                            const IndentationSettings& settings);
[[nodiscard]] std::optional<TextEdit> softTabDeleteForward(const QString& text,
                                                           TextSelection selection,
                                                           const IndentationSettings& settings);

// Line helpers: the start of the line holding `position`, and its end after the line feed (the
// text's end for the last line).
[[nodiscard]] int lineStartOf(const QString& text, int position);
[[nodiscard]] int lineEndOf(const QString& text, int position);

} // namespace ov
