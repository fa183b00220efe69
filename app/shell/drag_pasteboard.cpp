/*
 * Translates between Qt mime data and the typed object lists used by drags. Writing and reading
 * component files mirror each other: both use the same pasteboard type for the mime format and for
 * each record, so the two sides must change together.
 */
#include "app/shell/drag_pasteboard.h"

#include "foundation/plist_value.h"

#include <QMimeData>
#include <QUrl>
#include <filesystem>

namespace cw {

QString componentFileMimeType() {
    return QString::fromStdString(componentFilePasteboardType());
}

// Looks only at the formats, which is cheap but proves little: a web link also counts as a URL,
// and the records may still fail to read.
bool offersFilesOrComponentFiles(const QMimeData& data) {
    return data.hasUrls() || data.hasFormat(componentFileMimeType());
}

std::vector<std::any> readURLObjects(const QMimeData& data) {
    std::vector<std::any> objects;
    for (const QUrl& url : data.urls()) {
        if (url.isLocalFile())
            objects.emplace_back(std::filesystem::path(url.toLocalFile().toStdString()));
        else
            objects.emplace_back(url);
    }
    return objects;
}

std::vector<std::any> readComponentFileObjects(const QMimeData& data) {
    const QByteArray bytes = data.data(componentFileMimeType());
    if (bytes.isEmpty())
        return {};
    ov::PlistValue list;
    // The data may come from another process: anything unreadable carries nothing.
    try {
        // The view borrows from `bytes`, which therefore has to outlive the parse.
        list = ov::readPlist(std::string_view(bytes.constData(), bytes.size()));
    } catch (const std::exception&) {
        return {};
    }
    if (!list.isArray())
        return {};
    std::vector<std::any> objects;
    for (const ov::PlistValue& record : list.asArray()) {
        if (auto item = PkgComponentFilePasteboardItem::fromPasteboardPropertyList(
                record, componentFilePasteboardType()))
            objects.emplace_back(std::move(*item));
        else
            objects.emplace_back(record);
    }
    return objects;
}

QMimeData* writeComponentFiles(const std::vector<PkgComponentFilePasteboardItem>& items) {
    ov::PlistValue::Array records;
    for (const PkgComponentFilePasteboardItem& item : items) {
        // An item that yields no record is left out, so three items may become two records.
        if (auto record = item.pasteboardPropertyList(componentFilePasteboardType()))
            records.push_back(std::move(*record));
    }
    const std::string bytes = ov::writeBinaryPlist(ov::PlistValue(std::move(records)));
    auto* data = new QMimeData;
    // QByteArray copies the bytes here, so the local string may go.
    data->setData(componentFileMimeType(), QByteArray(bytes.data(), qsizetype(bytes.size())));
    return data;
}

} // namespace cw
