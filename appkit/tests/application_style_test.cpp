/*
 * Shows a main window with a menu bar and a file icon and looks in the process's memory map for
 * image format plugins, then compares icons of the installed proxy style with those of its base
 * style, pixel by pixel. The remaining tests write small files into a temporary folder and read
 * them back as icons. The tests that need a valid picture share one embedded byte array, and the
 * plugin test depends on nothing having read an image earlier in the process.
 */
#include "appkit/application_style.h"
#include "appkit/image_file_icons.h"

#include <QApplication>
#include <QFile>
#include <QMainWindow>
#include <QMenuBar>
#include <QProxyStyle>
#include <QTemporaryDir>
#include <array>
#include <fstream>
#include <gtest/gtest.h>
#include <string>

namespace {

// A 2×2 picture: red, green / blue, transparent.
constexpr std::array<unsigned char, 76> kPNG{
    0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52,
    0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x02, 0x08, 0x06, 0x00, 0x00, 0x00, 0x72, 0xb6, 0x0d,
    0x24, 0x00, 0x00, 0x00, 0x13, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9c, 0x63, 0xf8, 0xcf, 0xc0, 0xf0,
    0x1f, 0x0c, 0x81, 0x34, 0x88, 0x60, 0x00, 0x00, 0x3f, 0xd2, 0x05, 0xfb, 0xcb, 0x17, 0xa6, 0xce,
    0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};

// The stream is a temporary, so the file is flushed and closed by the end of the statement, before
// the path is handed to a reader.
QString writeFile(const QTemporaryDir& folder, const QString& name, const std::string& bytes) {
    const QString path = folder.filePath(name);
    std::ofstream(path.toStdString(), std::ios::binary) << bytes;
    return path;
}

// The length is given explicitly because the data contains zero bytes, at which a plain C string
// would end.
std::string pngBytes() {
    return std::string(reinterpret_cast<const char*>(kPNG.data()), kPNG.size());
}

// Linux lists the files mapped into the process here, and Qt loads these plugins from a folder
// named imageformats, so a match means one is loaded.
bool imageFormatPluginLoaded() {
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("/imageformats/");
}

// One fixed format lets two images compare equal by their pixels, since QImage also compares
// formats.
QImage iconImage(const QIcon& icon, int side, qreal pixelRatio = 1.0) {
    return icon.pixmap(QSize(side, side), pixelRatio)
        .toImage()
        .convertToFormat(QImage::Format_ARGB32);
}

// Each test runs in a process of its own (ctest), so nothing before it has read an image.
TEST(ApplicationStyle, AFirstWindowWithAMenuBarAndIconsLoadsNoImageFormatPlugin) {
    // A plugin already mapped would make the final check say nothing about the window.
    ASSERT_FALSE(imageFormatPluginLoaded()) << "an image was read before the test";
    ov::installApplicationStyle();
    QTemporaryDir folder;
    const QIcon icon = ov::iconFromImageFile(writeFile(folder, "Icon.png", pngBytes()));
    QMainWindow window;
    window.setWindowIcon(icon);
    window.menuBar()->addMenu(QStringLiteral("File"));
    window.show();
    QApplication::processEvents();
    EXPECT_FALSE(icon.isNull());
    EXPECT_FALSE(imageFormatPluginLoaded());
}

TEST(ApplicationStyle, DeferredIconsDrawAsTheBaseStylesOwn) {
    ov::installApplicationStyle();
    auto* style = qobject_cast<QProxyStyle*>(QApplication::style());
    ASSERT_NE(style, nullptr);
    for (const QStyle::StandardPixmap which :
         {QStyle::SP_ToolBarHorizontalExtensionButton, QStyle::SP_ToolBarVerticalExtensionButton,
          QStyle::SP_DirIcon}) {
        const QIcon deferred = style->standardIcon(which);
        const QIcon own = style->baseStyle()->standardIcon(which);
        ASSERT_FALSE(own.isNull()) << which;
        EXPECT_FALSE(deferred.isNull()) << which;
        EXPECT_EQ(deferred.availableSizes(), own.availableSizes()) << which;
        for (const int side : {16, 32}) {
            // A side of 16 at ratio 2 asks for 32 device pixels.
            for (const qreal ratio : {1.0, 2.0}) {
                EXPECT_EQ(iconImage(deferred, side, ratio), iconImage(own, side, ratio))
                    << which << " at " << side << " points, " << ratio << " pixels per point";
            }
            // A copy shares the picture once it is made.
            EXPECT_EQ(iconImage(QIcon(deferred), side), iconImage(own, side)) << which;
        }
    }
}

TEST(ImageFileIcons, ReadsThePictureInTheFormatItsNameSays) {
    QTemporaryDir folder;
    const QIcon icon = ov::iconFromImageFile(writeFile(folder, "Picture.png", pngBytes()));
    ASSERT_FALSE(icon.isNull());
    const QImage image = iconImage(icon, 2);
    ASSERT_EQ(image.size(), QSize(2, 2));
    EXPECT_EQ(image.pixel(0, 0), qRgba(255, 0, 0, 255));
    EXPECT_EQ(image.pixel(1, 0), qRgba(0, 255, 0, 255));
    EXPECT_EQ(image.pixel(0, 1), qRgba(0, 0, 255, 255));
    EXPECT_EQ(qAlpha(image.pixel(1, 1)), 0);
}

TEST(ImageFileIcons, AFileThatIsNoSuchPictureGivesANullIcon) {
    // The name decides the format, so the same bytes that load as .png must fail as .gif. The
    // truncated file keeps 40 of the 76 bytes.
    QTemporaryDir folder;
    const struct {
        const char* name;
        QString path;
    } cases[] = {
        {"missing", folder.filePath("Missing.png")},
        {"text named .png", writeFile(folder, "Text.png", "not a picture\n")},
        {"a PNG named .gif", writeFile(folder, "Picture.gif", pngBytes())},
        {"truncated", writeFile(folder, "Cut.png", pngBytes().substr(0, 40))},
    };
    for (const auto& c : cases)
        EXPECT_TRUE(ov::iconFromImageFile(c.path).isNull()) << c.name;
}

} // namespace
