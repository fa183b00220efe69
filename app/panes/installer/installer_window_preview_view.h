// A mock-up of the window the Installer shows while it installs a package (620 x 446 points: a
// title bar with three window buttons, the grey list of installation steps, the white page box
// and two push buttons), with the installer's background image placed in it as its window
// options say: the light or dark image for the view's appearance, scaled, aligned and dimmed.
// Nothing in it is interactive and nothing in it changes the project.
//
//  1. The view draws the installer it is given; setting it draws nothing by itself, the owner
//     then calls update(). The owner hands it the document's installer again whenever that may
//     have been replaced, and before the view is shown.
//  2. The appearance is the one set with setAppearance(), else the palette's.
//  3. The image's size in points comes from its resolution (72 dots per inch when the file
//     gives none). An image is read once per path and modification time, not on every paint.
//  4. The image is clipped to the window's content region: drawing stays inside the preview.
//  5. No installer, no image, a reference that does not resolve and a file that is no image all
//     draw the window without an image. Nothing is reported.
//
// Thread rules: GUI thread only (the public members assert it in debug builds). Nothing throws.
#pragma once

#include "appkit/appearance.h"
#include "appkit/geometry.h"

#include <QImage>
#include <QWidget>
#include <filesystem>
#include <optional>
#include <vector>

namespace cw {

class PkgInstaller;

class InstallerWindowPreviewView : public QWidget {
    Q_OBJECT

public:
    // Room around the window for its shadow.
    static constexpr int kMargin = 16;

    explicit InstallerWindowPreviewView(QWidget* parent = nullptr);
    ~InstallerWindowPreviewView() override;

    // Not owned; the document owns its installer.
    void setInstaller(const PkgInstaller* installer) { m_installer = installer; }
    [[nodiscard]] const PkgInstaller* installer() const { return m_installer; }

    // None follows the palette.
    void setAppearance(std::optional<ov::Appearance> appearance);
    [[nodiscard]] ov::Appearance effectiveAppearance() const;

    // The image as it would be drawn now: its frame in window coordinates (origin at the
    // window's bottom-left corner, y up) and its opacity; none when no image is shown.
    struct ImagePlacement {
        ov::Rect frame;
        double opacity = 1.0;
    };
    [[nodiscard]] std::optional<ImagePlacement> imagePlacement() const;

    // A rectangle in window coordinates as this view's coordinates.
    [[nodiscard]] static QRectF toViewRect(const ov::Rect& rect);

    // How often an image file was read (decoded) since the view was made.
    [[nodiscard]] int imageReadCount() const { return m_imageReadCount; }

    // The image of `path` and its size in points; a null image when the file cannot be read.
    struct LoadedImage {
        QImage image;
        ov::Size pointSize;
    };
    [[nodiscard]] static LoadedImage loadImage(const std::filesystem::path& path);

    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    struct CachedImage {
        std::filesystem::path path;
        std::filesystem::file_time_type modified;
        std::uintmax_t byteCount = 0;
        LoadedImage loaded;
    };
    [[nodiscard]] const LoadedImage* image(const std::filesystem::path& path) const;
    struct ShownImage {
        ImagePlacement placement;
        // Valid until the next read of an image.
        const LoadedImage* loaded = nullptr;
    };
    [[nodiscard]] std::optional<ShownImage> shownImage() const;

    const PkgInstaller* m_installer = nullptr;
    std::optional<ov::Appearance> m_appearance;
    // One entry per image in use: light and dark.
    mutable std::vector<CachedImage> m_cache;
    mutable int m_imageReadCount = 0;
};

} // namespace cw
