/*
 * Works out what Return, Tab, the arrow keys and the delete keys do to indentation, without
 * touching an editor. Each public function takes the text, a selection and the settings, and
 * returns an edit or a new position for the caller to apply; an empty optional means that the rule
 * does not apply. Positions are offsets into the QString, and an edit carries the selection to set
 * after it. The soft-tab functions share one idea: with spaces as indentation, a full level is
 * passed or deleted as if it were one character, but only within the leading whitespace of a line.
 */
#include "app/script-editor/editing_rules.h"

#include <algorithm>
#include <vector>

namespace ov {

namespace {

// Space, tab and the other horizontal space separators; line breaks are not whitespace here.
bool isWhitespace(QChar c) {
    return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space;
}

int levelWidth(const IndentationSettings& settings) {
    // At least 1, because the width is used as a divisor below; a setting of 0 would otherwise
    // divide by zero.
    return std::max(settings.spacesPerTab, 1);
}

int clampPosition(const QString& text, int position) {
    return std::clamp(position, 0, static_cast<int>(text.size()));
}

// An empty range counts as whitespace, which makes the start of a line a tab stop.
bool allWhitespace(const QString& text, int from, int to) {
    for (int i = from; i < to; ++i) {
        if (!isWhitespace(text[i]))
            return false;
    }
    return true;
}

bool allSpaces(const QString& text, int from, int count) {
    // Checked before the loop, which would otherwise read beyond the end of the text.
    if (from + count > text.size())
        return false;
    for (int i = from; i < from + count; ++i) {
        if (text[i] != QLatin1Char(' '))
            return false;
    }
    return true;
}

// At a column that is a multiple of n with only whitespace before it on its line.
bool atSoftTabStop(const QString& text, int position, int n) {
    // With n = 4 and a line of six spaces and a word, columns 0 and 4 qualify. Column 6 is no
    // multiple, and column 8 has part of the word before it.
    const int start = lineStartOf(text, position);
    return (position - start) % n == 0 && allWhitespace(text, start, position);
}

int columnOf(const QString& text, int position) {
    // Counts characters, so a tab is one column here, whatever its width on screen.
    return position - lineStartOf(text, position);
}

bool softTabsApply(TextSelection selection, const IndentationSettings& settings) {
    return !settings.useTabs && selection.length == 0;
}

// The caret may step right over one level of spaces at `position`.
bool canStepRight(const QString& text, int position, int n) {
    return lineEndOf(text, position) - position >= n && atSoftTabStop(text, position, n) &&
           allSpaces(text, position, n);
}

bool canStepLeft(const QString& text, int position, int n) {
    // Column 0 is a tab stop as well, so the first test is what keeps the step from crossing into
    // the line before.
    return columnOf(text, position) >= n && atSoftTabStop(text, position, n);
}

// Rewrites an indentation in the style of the settings. With spaces and a width of 4, each tab
// becomes four spaces regardless of its column. With tabs, the existing ones are counted and the
// spaces are converted: one tab and six spaces give 1 + 6 / 4 = 2 tabs and 2 spaces, the tabs
// first.
QString normalisedIndent(const QString& indent, const IndentationSettings& settings) {
    const int w = levelWidth(settings);
    if (!settings.useTabs) {
        QString result;
        for (QChar c : indent)
            result += c == QLatin1Char('\t') ? QString(w, QLatin1Char(' ')) : QString(c);
        return result;
    }
    const int tabs = static_cast<int>(indent.count(QLatin1Char('\t')));
    const int spaces = static_cast<int>(indent.size()) - tabs;
    return QString(tabs + spaces / w, QLatin1Char('\t')) + QString(spaces % w, QLatin1Char(' '));
}

// Removes one level from the front of a normalised indentation.
QString outdentOnce(const QString& indent, const IndentationSettings& settings) {
    if (indent.startsWith(QLatin1Char('\t')))
        return indent.mid(1);
    int spaces = 0;
    // Stops at the first character that is not a space, so an incomplete level goes as a whole:
    // with a width of 4, six spaces leave two and three leave none.
    while (spaces < indent.size() && spaces < levelWidth(settings) &&
           indent[spaces] == QLatin1Char(' '))
        ++spaces;
    return indent.mid(spaces);
}

QString indentationUnit(const IndentationSettings& settings) {
    return settings.useTabs ? QStringLiteral("\t")
                            : QString(levelWidth(settings), QLatin1Char(' '));
}

TextEdit replaceSelection(TextSelection selection, QString text) {
    // Computed before the text is moved into the edit. The caret ends up behind the inserted text
    // with nothing selected.
    const int caret = selection.location + static_cast<int>(text.size());
    return {selection.location, selection.length, std::move(text), {caret, 0}};
}

} // namespace

int lineStartOf(const QString& text, int position) {
    position = clampPosition(text, position);
    // Position 0 is handled apart because lastIndexOf takes a start of -1 to mean the last
    // character and would search the whole text. When nothing is found, -1 + 1 gives the start of
    // the text.
    const auto found = position == 0 ? -1 : text.lastIndexOf(QLatin1Char('\n'), position - 1);
    return static_cast<int>(found + 1);
}

// The end lies behind the line feed, so it is also the start of the next line. In "ab", LF, "cd",
// position 1 gives 3 and position 4 gives 5, the end of the text.
int lineEndOf(const QString& text, int position) {
    position = clampPosition(text, position);
    const auto found = text.indexOf(QLatin1Char('\n'), position);
    return found < 0 ? static_cast<int>(text.size()) : static_cast<int>(found + 1);
}

TextEdit insertNewlineEdit(const QString& text, TextSelection selection,
                           const IndentationSettings& settings) {
    QString inserted = QStringLiteral("\n");
    if (settings.autoIndentOnReturn) {
        const int start = lineStartOf(text, selection.location);
        // Looks for the end of the indentation. A line feed is not whitespace here, so a blank
        // line that has one still passes its indentation on.
        int first = start;
        while (first < text.size() && isWhitespace(text[first]))
            ++first;
        // A last line of nothing but whitespace has no such character: no indentation then.
        if (first < text.size())
            inserted += text.mid(start, std::min(first, selection.location) - start);
    }
    return replaceSelection(selection, inserted);
}

// Indents whole lines when the selection covers several lines or one complete line, with or
// without its feed. In other cases the selection is replaced by a tab or by spaces up to the next
// tab stop.
TextEdit insertTabEdit(const QString& text, TextSelection selection,
                       const IndentationSettings& settings) {
    const int loc = selection.location;
    const int len = selection.length;
    const int rangeStart = lineStartOf(text, loc);
    // Uses the last selected character rather than the position after it, so a selection that ends
    // right behind a line feed still ends on that line.
    const int rangeEnd = lineEndOf(text, len > 0 ? loc + len - 1 : loc);
    if (len > 0 && rangeEnd > rangeStart) {
        const bool spansLines = text.mid(loc, len).contains(QLatin1Char('\n'));
        const bool wholeRange = loc == rangeStart && loc + len == rangeEnd;
        const bool lineButItsFeed = loc == rangeStart && rangeEnd - rangeStart == len + 1 &&
                                    text[rangeEnd - 1] == QLatin1Char('\n');
        if (spansLines || wholeRange || lineButItsFeed) {
            if (auto shifted = shiftLinesEdit(text, selection, settings, 1))
                return *shifted;
        }
    }
    if (settings.useTabs)
        return replaceSelection(selection, QStringLiteral("\t"));
    const int n = levelWidth(settings);
    const int column = loc - rangeStart;
    // Fills up to the next multiple of n: with n = 4, column 6 gets two spaces and column 4 gets a
    // full four.
    return replaceSelection(selection, QString(n - column % n, QLatin1Char(' ')));
}

// Shifts the lines by the given number of levels, to the right when positive and to the left when
// negative, and returns one edit that replaces the whole block. The result is empty for zero
// levels or when there is no line to shift, as with the caret on an empty last line.
std::optional<TextEdit> shiftLinesEdit(const QString& text, TextSelection selection,
                                       const IndentationSettings& settings, int levels) {
    if (levels == 0)
        return std::nullopt;
    const int length = static_cast<int>(text.size());
    const int loc = clampPosition(text, selection.location);
    const int blockStart = lineStartOf(text, loc);
    const int blockEnd = lineEndOf(text, std::min(length, loc + selection.length));

    struct Line {
        int start;
        int end;
    };
    std::vector<Line> lines;
    for (int position = blockStart; position < blockEnd;) {
        // Each line keeps its feed, so the rewritten lines can be joined without adding any.
        const int end = lineEndOf(text, position);
        if (end <= position)
            break;
        lines.push_back({position, end});
        position = end;
    }
    if (lines.empty())
        return std::nullopt;

    int newLocation = loc;
    int newLength = selection.length;
    QString block;
    for (const Line& line : lines) {
        const QString original = text.mid(line.start, line.end - line.start);
        int indentLength = 0;
        while (indentLength < original.size() && (original[indentLength] == QLatin1Char(' ') ||
                                                  original[indentLength] == QLatin1Char('\t')))
            ++indentLength;
        // The indentation is brought into the style of the settings before it is shifted, so a
        // mixed one is converted even where the level would have stayed the same.
        QString indent = normalisedIndent(original.left(indentLength), settings);
        if (levels > 0) {
            for (int i = 0; i < levels; ++i)
                indent += indentationUnit(settings);
        } else {
            // Ends early once nothing is left, so a line without indentation stays as it is when
            // shifted left.
            for (int i = 0; i < -levels && !indent.isEmpty(); ++i)
                indent = outdentOnce(indent, settings);
        }
        const QString rewritten = indent + original.mid(indentLength);
        const int delta = static_cast<int>(rewritten.size() - original.size());
        // Text added or removed before the selection moves its start, and text after its start
        // changes its length. With "foo", LF, "bar" fully selected as {0, 7} and four spaces added
        // per line, the first line moves the start to 4 and the second makes the length 11.
        if (loc < line.start + indentLength)
            newLength += delta;
        else
            newLocation += delta;
        block += rewritten;
    }
    // Shifting left can take more from the length than it has: a caret at the start of a line with
    // four spaces would get -4, which becomes 0.
    return TextEdit{
        blockStart, blockEnd - blockStart, block, {newLocation, std::max(newLength, 0)}};
}

std::optional<int> softTabMoveLeft(const QString& text, TextSelection selection,
                                   const IndentationSettings& settings) {
    const int n = levelWidth(settings);
    if (!softTabsApply(selection, settings) || !canStepLeft(text, selection.location, n))
        return std::nullopt;
    // With n = 4 and eight leading spaces, a caret at column 8 goes to 4, and from there to 0.
    return selection.location - n;
}

std::optional<int> softTabMoveRight(const QString& text, TextSelection selection,
                                    const IndentationSettings& settings) {
    const int n = levelWidth(settings);
    if (!softTabsApply(selection, settings) || !canStepRight(text, selection.location, n))
        return std::nullopt;
    return selection.location + n;
}

std::optional<SelectionChange> softTabExtendLeft(const QString& text, TextSelection selection,
                                                 SelectionMovementDirection direction,
                                                 const IndentationSettings& settings) {
    if (settings.useTabs)
        return std::nullopt;
    const int n = levelWidth(settings);
    const int loc = selection.location;
    const int len = selection.length;
    // An empty selection, or one whose moving end is its start, grows to the left. Otherwise the
    // end moves back and the selection shrinks.
    if (len == 0 || direction != SelectionMovementDirection::downstream) {
        if (canStepLeft(text, loc, n))
            return SelectionChange{{loc - n, len + n}, SelectionMovementDirection::upstream};
        return std::nullopt;
    }
    const int end = loc + len;
    // A selection shorter than a level cannot shrink by one; the plain command handles it.
    if (len >= n && canStepLeft(text, end, n))
        return SelectionChange{{loc, end - n - loc}, SelectionMovementDirection::downstream};
    return std::nullopt;
}

std::optional<SelectionChange> softTabExtendRight(const QString& text, TextSelection selection,
                                                  SelectionMovementDirection direction,
                                                  const IndentationSettings& settings) {
    if (settings.useTabs)
        return std::nullopt;
    const int n = levelWidth(settings);
    const int loc = selection.location;
    const int len = selection.length;
    // The mirror image of softTabExtendLeft: the end moves right unless the selection was extended
    // upstream, in which case its start does. With n = 4, an upstream {4, 8} becomes {8, 4} if
    // four spaces follow position 4.
    if (len == 0 || direction != SelectionMovementDirection::upstream) {
        if (canStepRight(text, loc + len, n))
            return SelectionChange{{loc, len + n}, SelectionMovementDirection::downstream};
        return std::nullopt;
    }
    if (len >= n && canStepRight(text, loc, n))
        return SelectionChange{{loc + n, len - n}, SelectionMovementDirection::upstream};
    return std::nullopt;
}

std::optional<TextEdit> softTabDeleteBackward(const QString& text, TextSelection selection,
                                              const IndentationSettings& settings) {
    const int n = levelWidth(settings);
    const int loc = selection.location;
    // canStepLeft accepts any whitespace before the caret, so the characters to be deleted are
    // also checked to be spaces. A tab among them leaves the key to its plain behaviour.
    if (!softTabsApply(selection, settings) || !canStepLeft(text, loc, n) ||
        !allSpaces(text, loc - n, n))
        return std::nullopt;
    return TextEdit{loc - n, n, QString(), {loc - n, 0}};
}

std::optional<TextEdit> softTabDeleteForward(const QString& text, TextSelection selection,
                                             const IndentationSettings& settings) {
    const int n = levelWidth(settings);
    const int loc = selection.location;
    if (!softTabsApply(selection, settings) || !canStepRight(text, loc, n))
        return std::nullopt;
    // The spaces after the caret are removed, so the caret itself stays where it is.
    return TextEdit{loc, n, QString(), {loc, 0}};
}

} // namespace ov
