// Helpers for the script editor's tests: the shared temporary folders and files,
// texts with a marked selection, and the colour the highlighting gives a position.
#pragma once

#include "testing/temporary_folder.h"
#include "testing/test_files.h"

#include <QColor>
#include <QString>
#include <filesystem>
#include <string>

class QTextDocument;

namespace ov {
class VXSourceTextView;
}

namespace ov::test {

// A text with its selection marked: "|" is an empty selection, "<" and ">" its start and end.
struct MarkedText {
    QString text;
    int location = 0;
    int length = 0;
};
[[nodiscard]] MarkedText parseMarked(const QString& marked);
[[nodiscard]] QString markedText(const VXSourceTextView& view);

// The foreground colour the highlighter gave the unit at `position`; invalid when none.
[[nodiscard]] QColor colorAt(const QTextDocument& document, int position);

// Removes every editor preference.
void clearEditorPreferences();

using cw::testing::readFile;
using cw::testing::TemporaryFolder;
using cw::testing::writeFile;

} // namespace ov::test
