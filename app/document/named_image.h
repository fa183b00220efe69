// The application's own images by name ("Sidebar_Package3_20", "Toolbar_Build_20", …), compiled
// into the application (each at one and two pixels per point), so no icon theme is needed.
//
// Thread rules: GUI thread. A name the application does not carry gives a null icon.
#pragma once

#include <QIcon>
#include <QString>

namespace cw {

[[nodiscard]] QIcon namedImage(const QString& name);

// `icon` drawn at `size` as a template: its shape, filled with `color`.
[[nodiscard]] QPixmap tintedPixmap(const QIcon& icon, QSize size, qreal devicePixelRatio,
                                   const QColor& color);

} // namespace cw
