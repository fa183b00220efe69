// What the document window's drags carry, read from and written to Qt's mime data: dropped
// files as URLs, and the sidebar's payload items as component-file records (one binary property
// list holding the array of records, under the component-file type).
//
// Readers give every object of the asked class as std::any, for typedPasteboardObjects(): an
// object that cannot be read as that class stays in the list as something else, so the list
// as a whole is refused rather than half taken.
//
// Thread rules: GUI thread (mime data belongs to it). Nothing throws.
#pragma once

#include "app/model/pkg_component_file_pasteboard_item.h"

#include <QString>
#include <any>
#include <vector>

class QMimeData;

namespace cw {

// The mime format of dragged component files.
[[nodiscard]] QString componentFileMimeType();

// Whether the data offers file URLs or component files.
[[nodiscard]] bool offersFilesOrComponentFiles(const QMimeData& data);

// The dropped URLs: a local file as its std::filesystem::path, any other URL as a QUrl.
[[nodiscard]] std::vector<std::any> readURLObjects(const QMimeData& data);
// The dragged component files as PkgComponentFilePasteboardItem; a record that does not read
// stays an ov::PlistValue. Empty when the data carries none or does not read at all.
[[nodiscard]] std::vector<std::any> readComponentFileObjects(const QMimeData& data);

// New mime data carrying `items` under the component-file type alone; the caller owns it.
[[nodiscard]] QMimeData*
writeComponentFiles(const std::vector<PkgComponentFilePasteboardItem>& items);

} // namespace cw
