// Helpers for the script editor's tests: a private preferences folder for the whole binary,
// texts with a marked selection, and the colour the highlighting gives a position.
#pragma once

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

std::string readFile(const std::filesystem::path& path);
void writeFile(const std::filesystem::path& path, const std::string& bytes);

// A fresh folder, removed when the test ends.
class TemporaryFolder {
public:
    TemporaryFolder();
    ~TemporaryFolder();
    [[nodiscard]] const std::filesystem::path& path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

} // namespace ov::test
