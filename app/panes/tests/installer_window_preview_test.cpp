/*
 * Checks the mock-up of the installer window from plain geometry up to painted pixels. The layout
 * tests call free functions that place an image and pick its path. The drawing tests change the
 * installer's options, grab the view and compare colours at chosen points, with real PNG files
 * from a temporary folder because the options refer to files. Rectangles are given in window
 * coordinates with the origin at the bottom left, and toViewRect turns them into the view's, where
 * y grows downwards.
 */
#include "app/model/pkg_installer.h"
#include "app/panes/installer/installer_window_preview_layout.h"
#include "app/panes/installer/installer_window_preview_view.h"
#include "appkit/tests/screenshot.h"

#include <QImage>
#include <filesystem>
#include <gtest/gtest.h>
#include <unistd.h>

namespace cw::test {
namespace {

namespace fs = std::filesystem;
using Position = WindowBackgroundPosition;
using Scaling = WindowBackgroundScaling;

// Metres per inch, for resolutions given in dots per inch.
constexpr double kInch = 0.0254;

// Owns a temporary folder and deletes it with its contents at the end. The process id keeps test
// programs running side by side apart. Within one process the path is the same for each object, so
// keep one alive at a time: the first to go would remove the other's files.
class ImageFolder {
public:
    ImageFolder() {
        m_folder = fs::temp_directory_path() / ("cw-preview-" + std::to_string(::getpid()));
        fs::create_directories(m_folder);
    }
    ~ImageFolder() { fs::remove_all(m_folder); }
    // A PNG of one colour; `dotsPerInch` 0 leaves the file without a resolution.
    fs::path png(const std::string& name, QSize pixels, QColor colour, int dotsPerInch = 0) {
        QImage image(pixels, QImage::Format_ARGB32);
        image.fill(colour);
        if (dotsPerInch > 0) {
            // QImage keeps whole dots per metre, so the resolution is slightly off: 144 / 0.0254
            // is 5669.29, stored as 5669, which reads back as about 143.99 dots per inch. Sizes
            // computed from it must still come out as expected.
            image.setDotsPerMeterX(static_cast<int>(std::lround(dotsPerInch / kInch)));
            image.setDotsPerMeterY(static_cast<int>(std::lround(dotsPerInch / kInch)));
        }
        const fs::path path = m_folder / name;
        EXPECT_TRUE(image.save(QString::fromStdString(path.string()), "PNG"));
        return path;
    }
    [[nodiscard]] const fs::path& path() const { return m_folder; }

private:
    fs::path m_folder;
};

// The image area is 620 by 418. Proportional scaling takes the smaller ratio: 1240 by 418 is
// halved to 620 by 209, and at the top its y is 418 - 209 = 209. An image that already fits is not
// enlarged. Without scaling, centring may give halves, (620 - 101) / 2 = 259.5, or negative
// origins when the image is larger than the area, (620 - 2000) / 2 = -690.
TEST(InstallerWindowPreviewLayout, PlacesTheImageByScalingAndPosition) {
    struct Case {
        ov::Size image;
        Scaling scaling;
        Position position;
        ov::Rect frame;
    };
    const Case cases[] = {
        {{1240, 418}, Scaling::proportional, Position::top, {0, 209, 620, 209}},
        {{1240, 418}, Scaling::proportional, Position::bottomRight, {0, 0, 620, 209}},
        {{1000, 2000}, Scaling::proportional, Position::right, {411, 0, 209, 418}},
        {{300, 200}, Scaling::proportional, Position::bottomLeft, {0, 0, 300, 200}},
        {{101, 101}, Scaling::none, Position::center, {259.5, 158.5, 101, 101}},
        {{100, 50}, Scaling::none, Position::topLeft, {0, 368, 100, 50}},
        {{100, 50}, Scaling::none, Position::topRight, {520, 368, 100, 50}},
        {{100, 50}, Scaling::none, Position::left, {0, 184, 100, 50}},
        {{100, 50}, Scaling::none, Position::bottom, {260, 0, 100, 50}},
        {{2000, 1000}, Scaling::none, Position::center, {-690, -291, 2000, 1000}},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        EXPECT_EQ(backgroundImageFrame(c.image, c.scaling, c.position), c.frame) << "case " << i;
    }
    // Fitting stretches the image over the whole area, so neither its proportions nor the position
    // matter. The narrow, overly tall image would expose a dependence on either.
    for (Position position : allCases<Position>())
        EXPECT_EQ(backgroundImageFrame({50, 700}, Scaling::toFit, position), kPreviewImageArea)
            << rawValue(position);
}

// An appearance takes its own image first and the other's second. There is no path when neither is
// set.
TEST(InstallerWindowPreviewLayout, EachAppearanceFallsBackToTheOtherImage) {
    PkgInstaller::WindowOptions options;
    EXPECT_EQ(backgroundImagePath(options, ov::Appearance::light), std::nullopt);
    options.backgroundImageFile = PkgFileReference("/l.png");
    EXPECT_EQ(backgroundImagePath(options, ov::Appearance::dark), fs::path("/l.png"));
    options.darkBackgroundImageFile = PkgFileReference("/d.png");
    EXPECT_EQ(backgroundImagePath(options, ov::Appearance::dark), fs::path("/d.png"));
    EXPECT_EQ(backgroundImagePath(options, ov::Appearance::light), fs::path("/l.png"));
    // A reference that is set but yields no path counts as missing, so the light appearance now
    // falls back to the dark image.
    options.backgroundImageFile = PkgFileReference("relative.png"); // no root: no URL
    EXPECT_EQ(backgroundImagePath(options, ov::Appearance::light), fs::path("/d.png"));
}

// A point is 1/72 inch: 1240 pixels at 144 dots per inch are 1240 * 72 / 144 = 620 points. A file
// without a resolution counts one point per pixel.
TEST(InstallerWindowPreviewView, MeasuresImagesInPointsFromTheirResolution) {
    ImageFolder folder;
    const std::tuple<QSize, int, ov::Size> cases[] = {
        {{1240, 836}, 144, {620, 418}},
        {{300, 200}, 72, {300, 200}},
        {{300, 200}, 0, {300, 200}},
        {{300, 150}, 300, {72, 36}},
    };
    for (const auto& [pixels, dotsPerInch, points] : cases) {
        // The same file name is overwritten for each case, so loadImage has to read the file on
        // each call.
        const fs::path path = folder.png("i.png", pixels, Qt::red, dotsPerInch);
        EXPECT_EQ(InstallerWindowPreviewView::loadImage(path).pointSize, points) << dotsPerInch;
    }
    // A missing file gives a null image and no exception.
    EXPECT_TRUE(InstallerWindowPreviewView::loadImage(folder.path() / "none.png").image.isNull());
}

class PreviewDrawing : public ::testing::Test {
protected:
    // Sets the appearance explicitly, so that the expected colours do not depend on the one the
    // view would start with.
    void SetUp() override {
        m_view.setInstaller(&m_installer);
        m_view.setAppearance(ov::Appearance::light);
    }
    // Each call paints the view afresh, which is why the tests can change an option and sample at
    // once. The point is used directly as an image pixel, which matches the view's coordinates at
    // a device pixel ratio of 1.
    [[nodiscard]] QColor pixelAt(QPointF point) {
        const QImage image = m_view.grab().toImage();
        return image.pixelColor(point.toPoint());
    }
    // The middle of a rectangle in window coordinates, in the view.
    static QPointF middleOf(const ov::Rect& rect) {
        return InstallerWindowPreviewView::toViewRect(rect).center();
    }
    // The tolerance of 3 per channel leaves room for rounding when colours are blended.
    static void expectColour(QColor actual, QColor expected, const char* where) {
        EXPECT_NEAR(actual.red(), expected.red(), 3) << where;
        EXPECT_NEAR(actual.green(), expected.green(), 3) << where;
        EXPECT_NEAR(actual.blue(), expected.blue(), 3) << where;
    }

    ImageFolder m_folder;
    PkgInstaller m_installer;
    // Holds a pointer to m_installer, so it is declared after it and destroyed before it.
    InstallerWindowPreviewView m_view;
};

TEST_F(PreviewDrawing, ConvertsWindowGeometryToTheViewsCoordinates) {
    const int m = InstallerWindowPreviewView::kMargin;
    // The window is 446 high: the 418 of the image area and a title bar of 28. A rectangle's top
    // in the view is margin + 446 - (y + height), so y 209 with height 209 gives margin + 28.
    EXPECT_EQ(m_view.size(), QSize(620 + 2 * m, 446 + 2 * m));
    // y grows downwards in the view: the window's bottom edge is at 446 + margin.
    EXPECT_EQ(InstallerWindowPreviewView::toViewRect({0, 209, 620, 209}),
              QRectF(m, m + 28, 620, 209));
    EXPECT_EQ(InstallerWindowPreviewView::toViewRect({0, 0, 620, 209}),
              QRectF(m, m + 237, 620, 209));
    EXPECT_EQ(InstallerWindowPreviewView::toViewRect({411, 0, 209, 418}),
              QRectF(m + 411, m + 28, 209, 418));
    EXPECT_EQ(InstallerWindowPreviewView::toViewRect({259.5, 158.5, 101, 101}),
              QRectF(m + 259.5, m + 186.5, 101, 101));
}

TEST_F(PreviewDrawing, WithoutAnImageTheWindowFollowsTheAppearance) {
    EXPECT_EQ(m_view.imagePlacement(), std::nullopt);
    const QPointF box = middleOf(kPreviewContentBox);
    const QPointF body = middleOf({90, 100, 4, 4}); // left of the page box, under the steps
    expectColour(pixelAt(box), Qt::white, "light page box");
    expectColour(pixelAt(body), previewColors(ov::Appearance::light).windowBackground,
                 "light window");
    m_view.setAppearance(ov::Appearance::dark);
    expectColour(pixelAt(box), previewColors(ov::Appearance::dark).contentBoxBackground,
                 "dark page box");
    expectColour(pixelAt(body), previewColors(ov::Appearance::dark).windowBackground,
                 "dark window");
}

TEST_F(PreviewDrawing, ShowsTheImageOfTheAppearanceDimmedToFortyPercent) {
    auto& options = m_installer.windowOptions;
    options.backgroundImageFile =
        PkgFileReference(m_folder.png("light.png", {100, 100}, QColor(255, 0, 0)).string());
    // Unscaled at the bottom left, the 100 by 100 image covers 0 to 100 both ways, and the sample
    // around (45, 45) lies well inside it.
    options.backgroundImageScaling = Scaling::none;
    options.backgroundImagePosition = Position::bottomLeft;
    options.backgroundImageDimmed = false;
    const QPointF inImage = middleOf({40, 40, 10, 10});
    expectColour(pixelAt(inImage), QColor(255, 0, 0), "light image");

    // Dark with only a light image: the light image, on the dark window.
    m_view.setAppearance(ov::Appearance::dark);
    expectColour(pixelAt(inImage), QColor(255, 0, 0), "light image in the dark");
    options.darkBackgroundImageFile =
        PkgFileReference(m_folder.png("dark.png", {100, 100}, QColor(0, 0, 255)).string());
    expectColour(pixelAt(inImage), QColor(0, 0, 255), "dark image");

    options.backgroundImageDimmed = true;
    // An assertion, because the next line dereferences the optional.
    ASSERT_TRUE(m_view.imagePlacement());
    EXPECT_EQ(m_view.imagePlacement()->opacity, 0.4);
    const QColor window = previewColors(ov::Appearance::dark).windowBackground;
    // The image counts 0.4 and the window behind it 0.6. The image is pure blue, so red and green
    // keep 0.6 of the window's value, while a window blue of 50, say, would give 102 + 30 = 132.
    expectColour(pixelAt(inImage),
                 QColor(static_cast<int>(std::lround(0.6 * window.red())),
                        static_cast<int>(std::lround(0.6 * window.green())),
                        static_cast<int>(std::lround(0.4 * 255 + 0.6 * window.blue()))),
                 "dimmed dark image");
    EXPECT_FALSE(ov::test::saveScreenshot(m_view, QStringLiteral("installer-window-preview-dark"))
                     .isEmpty());
}

TEST_F(PreviewDrawing, ALargeImageStaysInsideTheWindow) {
    auto& options = m_installer.windowOptions;
    options.backgroundImageFile =
        PkgFileReference(m_folder.png("large.png", {2000, 1000}, QColor(0, 160, 0)).string());
    options.backgroundImageScaling = Scaling::none;
    options.backgroundImagePosition = Position::center;
    options.backgroundImageDimmed = false;
    expectColour(pixelAt(middleOf({5, 5, 2, 2})), QColor(0, 160, 0), "content region");
    // The image spans -690 to 1310 across and -291 to 709 upwards, so only clipping keeps it off
    // these points: title bar, left margin, margin below, and a pixel just inside the bottom left
    // corner of the window's rectangle.
    const QImage drawn = m_view.grab().toImage();
    const int m = InstallerWindowPreviewView::kMargin;
    // Not over the title bar, not in the margin around the window.
    for (const QPoint outside : {QPoint(m + 300, m + 14), QPoint(m / 2, m + 200),
                                 QPoint(m + 300, m + 446 + m / 2), QPoint(m + 1, m + 445)})
        EXPECT_NE(drawn.pixelColor(outside).green(), 160) << outside.x() << "," << outside.y();
}

TEST_F(PreviewDrawing, ReadsAnImageAgainOnlyWhenItsFileChanges) {
    auto& options = m_installer.windowOptions;
    const fs::path path = m_folder.png("cached.png", {50, 50}, QColor(255, 0, 0));
    options.backgroundImageFile = PkgFileReference(path.string());
    options.backgroundImageDimmed = false;
    for (int paint = 0; paint < 3; ++paint)
        (void)m_view.grab();
    EXPECT_EQ(m_view.imageReadCount(), 1);

    (void)m_folder.png("cached.png", {60, 60}, QColor(0, 0, 255));
    // A rewrite within one tick of the file system's clock could keep the old time. Two seconds
    // more make the change certain to show.
    fs::last_write_time(path, fs::last_write_time(path) + std::chrono::seconds(2));
    const QPointF inImage = middleOf({20, 20, 4, 4});
    options.backgroundImagePosition = Position::bottomLeft;
    expectColour(pixelAt(inImage), QColor(0, 0, 255), "the new picture");
    // The grab inside pixelAt caused the second read. No call told the view about the new file.
    EXPECT_EQ(m_view.imageReadCount(), 2);
}

} // namespace
} // namespace cw::test
