// What the component tables share about drops and ordering: the files a drag carries, the
// project folder new references are made against, and the plain code-point order of texts
// (after canonical composition) in which dropped lists are sorted.
//
// Thread rules: any thread for the pure functions; nothing fails.
#pragma once

#include <QString>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QMimeData;
class QWidget;

namespace cw {

// The local paths of the drag's URLs, in their order; none when the drag offers no URLs or one
// of them is not a local file.
[[nodiscard]] std::optional<std::vector<std::filesystem::path>>
droppedFilePaths(const QMimeData& data);

// The folder of the saved project document whose window holds `widget`; none when the window
// shows no project document or the project was never saved.
[[nodiscard]] std::optional<std::filesystem::path> projectFolderOfWindow(const QWidget& widget);

// A key whose byte order is the code-point order of `text` in canonically composed (NFC) form:
// case-sensitive, with no locale and no numeric ordering ("B" < "a", "10" < "9").
[[nodiscard]] std::string codePointSortKey(std::string_view text);

} // namespace cw
