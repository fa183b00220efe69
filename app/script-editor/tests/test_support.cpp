/*
 * Converts between plain text with a selection and a string with the selection marked in it, so
 * that tests can write both as one literal, and reads back the colour stored in a block's layout.
 * parseMarked and markedText are inverses for text that contains none of the marker characters.
 */
#include "test_support.h"

#include "app/script-editor/editor_preferences.h"
#include "app/script-editor/source_text_view.h"
#include "foundation/user_defaults.h"

#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>

namespace ov::test {

namespace fs = std::filesystem;

namespace {} // namespace

// Offsets count units of the text without markers: "ab<cd>e" gives "abcde", location 2 and length
// 2. A "<" must come before its ">", or the location becomes -1. Without markers the selection is
// empty at 0.
MarkedText parseMarked(const QString& marked) {
    MarkedText result;
    int start = -1;
    for (QChar c : marked) {
        if (c == QLatin1Char('|')) {
            result.location = static_cast<int>(result.text.size());
        } else if (c == QLatin1Char('<')) {
            start = static_cast<int>(result.text.size());
        } else if (c == QLatin1Char('>')) {
            result.location = start;
            result.length = static_cast<int>(result.text.size()) - start;
        } else {
            result.text += c;
        }
    }
    return result;
}

QString markedText(const VXSourceTextView& view) {
    QString text = view.toPlainText();
    const TextSelection selection = view.selection();
    if (selection.length == 0)
        return text.insert(selection.location, QLatin1Char('|'));
    // The end goes in first, since inserting "<" would shift it by one.
    text.insert(selection.location + selection.length, QLatin1Char('>'));
    return text.insert(selection.location, QLatin1Char('<'));
}

QColor colorAt(const QTextDocument& document, int position) {
    const QTextBlock block = document.findBlock(position);
    const int offset = position - block.position();
    QColor found;
    // Ranges count from the start of the block. Where several cover the position, the last one
    // wins.
    for (const QTextLayout::FormatRange& range : block.layout()->formats()) {
        if (offset >= range.start && offset < range.start + range.length)
            found = range.format.foreground().color();
    }
    return found;
}

void clearEditorPreferences() {
    UserDefaults& defaults = UserDefaults::standard();
    for (const char* key : {kCodeEditorFontNameKey, kCodeEditorFontSizeKey, kCodeEditorUseTabsKey,
                            kCodeEditorTabWidthKey})
        defaults.remove(key);
}

} // namespace ov::test
