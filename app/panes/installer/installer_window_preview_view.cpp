/*
 * Paints the mock-up of the Installer window with the installer's background image placed in it.
 * paintEvent() asks shownImage(), which picks the file for the effective appearance, gets its
 * pixels from image() and has backgroundImageFrame() turn its size in points into a frame.
 * imagePlacement() takes the same path, so it reports what a paint would draw. Decoded files stay
 * in m_cache, which const methods refill, and a pointer into it holds until image() next reads a
 * file.
 */
#include "app/panes/installer/installer_window_preview_view.h"

#include "app/model/pkg_installer.h"
#include "app/panes/installer/installer_window_preview_layout.h"
#include "foundation/main_queue.h"

#include <QEvent>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>
#include <cmath>
#include <system_error>

namespace cw {

namespace {

constexpr std::size_t kCachedImageCount = 2;
constexpr double kMetersPerInch = 0.0254;
constexpr double kPointsPerInch = 72;

QRectF windowRect() {
    return InstallerWindowPreviewView::toViewRect(ov::Rect(ov::Point(0, 0), kPreviewWindowSize));
}

QPainterPath roundedPath(const QRectF& rect, double radius) {
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

// A soft shadow under the window body: rings of falling opacity, offset downwards.
void drawShadow(QPainter& painter, const QRectF& body) {
    constexpr int kRings = 8;
    constexpr double kRadius = 11;
    constexpr double kOpacity = 0.15;
    painter.save();
    painter.setPen(Qt::NoPen);
    const QRectF shadow = body.translated(0, 3);
    for (int ring = kRings; ring >= 1; --ring) {
        // The spread runs from 11 points for the outermost ring down to 1.375. With the offset of
        // 3 the shadow reaches 14 points below the window, inside the margin of 16.
        const double spread = kRadius * ring / kRings;
        QColor colour(0, 0, 0);
        // The rings lie on top of one another: 0.15 / 8 = 0.01875 per ring adds up to about 0.14
        // next to the body and thins out to a single ring at the rim.
        colour.setAlphaF(static_cast<float>(kOpacity / kRings));
        painter.setBrush(colour);
        painter.drawPath(roundedPath(shadow.adjusted(-spread, -spread, spread, spread),
                                     kPreviewCornerRadius + spread));
    }
    painter.restore();
}

} // namespace

InstallerWindowPreviewView::InstallerWindowPreviewView(QWidget* parent) : QWidget(parent) {
    OV_ASSERT_MAIN_THREAD();
    setObjectName(QStringLiteral("previewView"));
    setFixedSize(sizeHint());
}

InstallerWindowPreviewView::~InstallerWindowPreviewView() = default;

QSize InstallerWindowPreviewView::sizeHint() const {
    OV_ASSERT_MAIN_THREAD();
    return {static_cast<int>(kPreviewWindowSize.width) + 2 * kMargin,
            static_cast<int>(kPreviewWindowSize.height) + 2 * kMargin};
}

void InstallerWindowPreviewView::setAppearance(std::optional<ov::Appearance> appearance) {
    OV_ASSERT_MAIN_THREAD();
    m_appearance = appearance;
    update();
}

ov::Appearance InstallerWindowPreviewView::effectiveAppearance() const {
    OV_ASSERT_MAIN_THREAD();
    return m_appearance ? *m_appearance : ov::appearanceOfPalette(palette());
}

// Flips y without scaling: the top edge, maxY in window coordinates, becomes the top of the view's
// rectangle. The button {444, 16, 74, 20} has its top at 36, so it lands at x = 16 + 444 = 460 and
// y = 16 + 446 - 36 = 426.
QRectF InstallerWindowPreviewView::toViewRect(const ov::Rect& rect) {
    return {kMargin + rect.minX(), kMargin + kPreviewWindowSize.height - rect.maxY(), rect.width(),
            rect.height()};
}

InstallerWindowPreviewView::LoadedImage
InstallerWindowPreviewView::loadImage(const std::filesystem::path& path) {
    QImageReader reader(QString::fromStdString(path.string()));
    // Applies the orientation stored in the file, so the width and height measured below are those
    // of the upright image.
    reader.setAutoTransform(true);
    LoadedImage loaded;
    loaded.image = reader.read();
    if (loaded.image.isNull())
        return loaded;
    // Readers leave the resolution of a file that gives none at the default; such a file is
    // measured at 72 dots per inch, one pixel per point.
    const QImage unspecified(1, 1, QImage::Format_ARGB32);
    const auto pointsAlong = [&](int pixels, int dotsPerMeter, int defaultDotsPerMeter) {
        if (dotsPerMeter <= 0 || dotsPerMeter == defaultDotsPerMeter)
            return static_cast<double>(pixels);
        // Files store whole dots per metre, so the rounding recovers the intended density: 11811
        // gives 299.9994, taken as 300, and 600 pixels become 600 * 72 / 300 = 144 points. A
        // density under half a dot per inch rounds to 0 and falls back to the pixel count instead
        // of dividing by zero.
        const double dotsPerInch = std::round(dotsPerMeter * kMetersPerInch);
        return dotsPerInch > 0 ? pixels * kPointsPerInch / dotsPerInch : pixels;
    };
    loaded.pointSize = ov::Size(pointsAlong(loaded.image.width(), loaded.image.dotsPerMeterX(),
                                            unspecified.dotsPerMeterX()),
                                pointsAlong(loaded.image.height(), loaded.image.dotsPerMeterY(),
                                            unspecified.dotsPerMeterY()));
    return loaded;
}

const InstallerWindowPreviewView::LoadedImage*
InstallerWindowPreviewView::image(const std::filesystem::path& path) const {
    std::error_code error;
    // The file is examined on each call, so a file changed on disk is read again at the next
    // paint, and one that has gone shows no image even while its pixels are still cached.
    const auto modified = std::filesystem::last_write_time(path, error);
    if (error)
        return nullptr;
    const std::uintmax_t byteCount = std::filesystem::file_size(path, error);
    if (error)
        return nullptr;
    for (const CachedImage& cached : m_cache) {
        // A file that could not be decoded is cached as a null image too, so it is not read again
        // on each paint.
        if (cached.path == path && cached.modified == modified && cached.byteCount == byteCount)
            return cached.loaded.image.isNull() ? nullptr : &cached.loaded;
    }
    ++m_imageReadCount;
    // The outdated entry of this path goes first; otherwise it would count towards the limit and
    // push out the other appearance's image.
    std::erase_if(m_cache, [&](const CachedImage& cached) { return cached.path == path; });
    if (m_cache.size() >= kCachedImageCount)
        m_cache.erase(m_cache.begin());
    m_cache.push_back({path, modified, byteCount, loadImage(path)});
    const LoadedImage& loaded = m_cache.back().loaded;
    return loaded.image.isNull() ? nullptr : &loaded;
}

std::optional<InstallerWindowPreviewView::ShownImage>
InstallerWindowPreviewView::shownImage() const {
    if (!m_installer)
        return std::nullopt;
    const PkgInstaller::WindowOptions& options = m_installer->windowOptions;
    const auto path = backgroundImagePath(options, effectiveAppearance());
    if (!path)
        return std::nullopt;
    const LoadedImage* loaded = image(*path);
    if (!loaded)
        return std::nullopt;
    return ShownImage{{backgroundImageFrame(loaded->pointSize, options.backgroundImageScaling,
                                            options.backgroundImagePosition),
                       options.backgroundImageDimmed ? kDimmedBackgroundOpacity : 1.0},
                      loaded};
}

std::optional<InstallerWindowPreviewView::ImagePlacement>
InstallerWindowPreviewView::imagePlacement() const {
    OV_ASSERT_MAIN_THREAD();
    if (const auto shown = shownImage())
        return shown->placement;
    return std::nullopt;
}

// Without a set appearance the colours and the choice of image follow the palette, so a new
// palette needs a repaint.
void InstallerWindowPreviewView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        update();
}

void InstallerWindowPreviewView::paintEvent(QPaintEvent*) {
    const PreviewColors colours = previewColors(effectiveAppearance());
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);

    const QRectF body = windowRect();
    const QPainterPath bodyPath = roundedPath(body, kPreviewCornerRadius);
    drawShadow(painter, body);
    painter.fillPath(bodyPath, colours.windowBackground);

    painter.fillRect(toViewRect({0, kPreviewImageArea.maxY(), kPreviewWindowSize.width, 1}),
                     colours.titlebarSeparator);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colours.trafficLights);
    for (const ov::Rect& light : kPreviewTrafficLights)
        painter.drawEllipse(toViewRect(light));

    if (const auto shown = shownImage()) {
        painter.save();
        QPainterPath content;
        content.addRect(toViewRect(kPreviewImageArea));
        // The content region has square corners; intersecting it with the body keeps the image
        // inside the window's rounded bottom corners. The save and restore around it keep clip and
        // opacity away from the box and buttons drawn next.
        painter.setClipPath(bodyPath.intersected(content));
        painter.setOpacity(shown->placement.opacity);
        painter.drawImage(toViewRect(shown->placement.frame), shown->loaded->image);
        painter.restore();
    }

    painter.setPen(QPen(colours.contentBoxBorder, 1));
    painter.setBrush(colours.contentBoxBackground);
    // A pen one unit wide is centred on its path, so the inset of a half keeps the line within the
    // rectangle and on whole units. The buttons do the same.
    painter.drawRect(toViewRect(kPreviewContentBox).adjusted(0.5, 0.5, -0.5, -0.5));

    painter.setPen(QPen(colours.buttonsStroke, 1));
    painter.setBrush(colours.buttonsFill);
    for (const ov::Rect& button : kPreviewButtons)
        painter.drawRoundedRect(toViewRect(button).adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);

    painter.setPen(Qt::NoPen);
    painter.setBrush(colours.stepBars);
    for (const ov::Rect& bar : kPreviewStepBars)
        painter.drawRoundedRect(toViewRect(bar), 4, 4);
    painter.setBrush(colours.stepDots);
    for (const ov::Rect& dot : kPreviewStepDots)
        painter.drawEllipse(toViewRect(dot));

    // The border last, so the image never covers it.
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(colours.windowBorder, 0.5));
    painter.drawPath(bodyPath);
}

} // namespace cw
