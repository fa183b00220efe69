#include "appkit/image_file_icons.h"

#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageReader>
#include <QPixmap>

namespace ov {
namespace {

// Null when the file is missing or is not a picture in the format its suffix names.
QPixmap readBySuffix(const QString& path) {
    QImageReader reader(path, QFileInfo(path).suffix().toLatin1().toLower());
    reader.setAutoDetectImageFormat(false);
    return QPixmap::fromImage(reader.read());
}

QString companionAt2x(const QString& path) {
    const QFileInfo info(path);
    const QString suffix = info.suffix();
    const QString base = suffix.isEmpty() ? path : path.left(path.size() - suffix.size() - 1);
    return base + QStringLiteral("@2x") +
           (suffix.isEmpty() ? QString() : QStringLiteral(".") + suffix);
}

} // namespace

QIcon iconFromImageFile(const QString& path) {
    const QPixmap picture = readBySuffix(path);
    if (picture.isNull())
        return {};
    QIcon icon(picture);
    if (qApp && qApp->devicePixelRatio() > 1) {
        const QString companion = companionAt2x(path);
        if (QFile::exists(companion)) {
            const QPixmap twice = readBySuffix(companion);
            if (!twice.isNull())
                icon.addPixmap(twice); // QIcon picks a picture by its pixel size
        }
    }
    return icon;
}

} // namespace ov
