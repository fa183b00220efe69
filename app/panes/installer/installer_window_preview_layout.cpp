/*
 * Works out where the background image lies in the installer window preview, which file it comes
 * from and which colours surround it. The three public functions keep no state and do not call
 * each other; each result depends only on the arguments. Frames are laid out with y growing
 * upwards, so top positions align with maxY and bottom ones with minY.
 */
#include "app/panes/installer/installer_window_preview_layout.h"

namespace cw {

namespace {

// Equal components give a neutral grey: 0.157 is about 40 on the 0 to 255 scale.
QColor grey(double value) {
    return QColor::fromRgbF(static_cast<float>(value), static_cast<float>(value),
                            static_cast<float>(value));
}

// A missing reference and a reference without a URL both come out as none, so the fallback between
// light and dark treats them alike.
std::optional<std::filesystem::path> urlOf(const std::optional<PkgFileReference>& reference) {
    return reference ? reference->url() : std::nullopt;
}

} // namespace

ov::Rect backgroundImageFrame(ov::Size imageSize, WindowBackgroundScaling scaling,
                              WindowBackgroundPosition position, const ov::Rect& area) {
    // Without scaling the image keeps its own size and may be larger than the area: 800 wide,
    // centred in 400, it sticks out 200 on either side.
    ov::Size size = imageSize;
    switch (scaling) {
    case WindowBackgroundScaling::none:
        break;
    case WindowBackgroundScaling::toFit:
        // The image takes the area's exact size, whatever its proportions, so every position then
        // gives the same frame.
        size = area.size;
        break;
    case WindowBackgroundScaling::proportional:
        size = imageSize.scaledDownToFit(area.size);
        break;
    }
    // From here on the size is settled and only the origin moves. For an area at (10, 20) of 400
    // by 300 and an image of 100 by 50, topRight gives the origin (310, 270) and bottomRight (310,
    // 20).
    ov::Rect frame(ov::Point(0, 0), size);
    switch (position) {
    case WindowBackgroundPosition::center:
        return frame.centeredOn(area.center());
    case WindowBackgroundPosition::top:
        return frame.movingMidX(area.midX()).movingMaxY(area.maxY());
    case WindowBackgroundPosition::topLeft:
        frame.origin.x = area.minX();
        return frame.movingMaxY(area.maxY());
    case WindowBackgroundPosition::topRight:
        return frame.movingMaxX(area.maxX()).movingMaxY(area.maxY());
    case WindowBackgroundPosition::left:
        frame.origin.x = area.minX();
        return frame.movingMidY(area.midY());
    case WindowBackgroundPosition::bottom:
        frame = frame.movingMidX(area.midX());
        frame.origin.y = area.minY();
        return frame;
    case WindowBackgroundPosition::bottomLeft:
        frame.origin = area.origin;
        return frame;
    case WindowBackgroundPosition::bottomRight:
        frame = frame.movingMaxX(area.maxX());
        frame.origin.y = area.minY();
        return frame;
    case WindowBackgroundPosition::right:
        return frame.movingMaxX(area.maxX()).movingMidY(area.midY());
    }
    // Reached only by a value that matches no case; the frame then stays at (0, 0), not at the
    // area's origin.
    return frame;
}

std::optional<std::filesystem::path> backgroundImagePath(const PkgInstaller::WindowOptions& options,
                                                         ov::Appearance appearance) {
    const auto light = urlOf(options.backgroundImageFile);
    const auto dark = urlOf(options.darkBackgroundImageFile);
    // Either image stands in for the other: with only a light file set, the dark preview shows it
    // too. The result is none only when neither is set.
    if (appearance == ov::Appearance::dark)
        return dark ? dark : light;
    return light ? light : dark;
}

PreviewColors previewColors(ov::Appearance appearance) {
    if (appearance == ov::Appearance::dark)
        return {.windowBackground = grey(0.157),
                .windowBorder = grey(0.325),
                .titlebarSeparator = QColor(0, 0, 0),
                .trafficLights = grey(0.361),
                .contentBoxBackground = grey(0.118),
                .contentBoxBorder = grey(0.239),
                .buttonsFill = grey(0.263),
                .buttonsStroke = grey(0.325),
                .stepDots = grey(0.239),
                .stepBars = grey(0.239)};
    // Any appearance other than dark gets this set. Its window border is black at 20 percent
    // opacity, so it blends with what lies beneath, unlike the opaque border of the dark set.
    return {.windowBackground = grey(0.964),
            .windowBorder = QColor::fromRgbF(0, 0, 0, 0.2f),
            .titlebarSeparator = grey(0.86),
            .trafficLights = grey(0.886),
            .contentBoxBackground = QColor(255, 255, 255),
            .contentBoxBorder = grey(0.886),
            .buttonsFill = grey(0.941),
            .buttonsStroke = grey(0.886),
            .stepDots = grey(0.6),
            .stepBars = grey(0.75)};
}

} // namespace cw
