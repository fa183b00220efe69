/*
 * Supplies fixed light and dark palettes and two helpers that render a widget through grab(), one
 * to save a PNG file and one to tell whether anything has been drawn. The palettes make pictures
 * independent of the desktop's own colours for the roles they set.
 */
#include "screenshot.h"

#include <QDir>
#include <QImage>
#include <QPixmap>
#include <QWidget>

namespace ov::test {

QPalette lightPalette() {
    // Without a colour group, setColor sets the active, inactive and disabled colours alike.
    QPalette palette;
    palette.setColor(QPalette::Window, QColor(0xEC, 0xEC, 0xEC));
    palette.setColor(QPalette::WindowText, Qt::black);
    palette.setColor(QPalette::Base, Qt::white);
    palette.setColor(QPalette::AlternateBase, QColor(0xF5, 0xF5, 0xF5));
    palette.setColor(QPalette::Text, Qt::black);
    palette.setColor(QPalette::Button, QColor(0xF4, 0xF4, 0xF4));
    palette.setColor(QPalette::ButtonText, Qt::black);
    palette.setColor(QPalette::Highlight, QColor(0x2A, 0x82, 0xDA));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    return palette;
}

QPalette darkPalette() {
    QPalette palette;
    palette.setColor(QPalette::Window, QColor(0x32, 0x32, 0x32));
    palette.setColor(QPalette::WindowText, QColor(0xE6, 0xE6, 0xE6));
    palette.setColor(QPalette::Base, QColor(0x1E, 0x1E, 0x1E));
    palette.setColor(QPalette::AlternateBase, QColor(0x2A, 0x2A, 0x2A));
    palette.setColor(QPalette::Text, QColor(0xE6, 0xE6, 0xE6));
    palette.setColor(QPalette::Button, QColor(0x46, 0x46, 0x46));
    palette.setColor(QPalette::ButtonText, QColor(0xE6, 0xE6, 0xE6));
    palette.setColor(QPalette::Highlight, QColor(0x2A, 0x82, 0xDA));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    // Placeholder text, Mid, Dark and Light are set here but not in the light palette. Light (5A)
    // must stay brighter than Window (32) and Dark (23) darker, or frames drawn from them lose
    // their relief.
    palette.setColor(QPalette::PlaceholderText, QColor(0x90, 0x90, 0x90));
    palette.setColor(QPalette::Mid, QColor(0x5A, 0x5A, 0x5A));
    palette.setColor(QPalette::Dark, QColor(0x23, 0x23, 0x23));
    palette.setColor(QPalette::Light, QColor(0x5A, 0x5A, 0x5A));
    return palette;
}

QString saveScreenshot(QWidget& widget, const QString& name) {
    QDir folder(QDir::currentPath());
    // mkpath also succeeds when the folder is already there, so repeated runs pass. It makes this
    // one folder, so a name with a slash would need its subfolder beforehand.
    if (!folder.mkpath("screenshots"))
        return {};
    const QString path = folder.filePath("screenshots/" + name + ".png");
    // The .png ending selects the file format.
    return widget.grab().save(path) ? path : QString();
}

bool showsContent(QWidget& widget) {
    const QImage image = widget.grab().toImage();
    if (image.isNull())
        return false;
    const QRgb first = image.pixel(0, 0);
    // Steps of two read about a quarter of the pixels. A differing block of two by two pixels
    // still covers one of those read, wherever it lies.
    for (int y = 0; y < image.height(); y += 2) {
        for (int x = 0; x < image.width(); x += 2) {
            if (image.pixel(x, y) != first)
                return true;
        }
    }
    return false;
}

} // namespace ov::test
