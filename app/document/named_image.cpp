/*
 * Loads the application's compiled-in images by name and recolours an icon into a one-colour
 * picture.
 */
#include "app/document/named_image.h"

#include "appkit/image_file_icons.h"

#include <QFile>
#include <QPainter>

// The images live in a static library: nothing would pull them into the program otherwise.
static void loadImageResources() {
    // Q_INIT_RESOURCE cannot be used inside a namespace, so this helper stands outside cw.
    Q_INIT_RESOURCE(images);
}

namespace cw {

QIcon namedImage(const QString& name) {
    // A static local is initialized once, so the resources are registered on the first call,
    // before the lookup below.
    static const bool loaded = (loadImageResources(), true);
    (void)loaded;
    const QString path = QStringLiteral(":/images/") + name + QStringLiteral(".png");
    if (!QFile::exists(path))
        return {};
    return ov::iconFromImageFile(path);
}

QPixmap tintedPixmap(const QIcon& icon, QSize size, qreal devicePixelRatio, const QColor& color) {
    QPixmap pixmap = icon.pixmap(size, devicePixelRatio);
    if (pixmap.isNull())
        return pixmap;
    QPainter painter(&pixmap);
    // SourceIn keeps the pixmap's alpha and replaces its colour.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(QRect(QPoint(0, 0), pixmap.size()), color);
    return pixmap;
}

} // namespace cw
