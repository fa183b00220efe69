// Where the installer window's background lands in the preview of the Installer window, as a
// pure function of the window options, the image's size in points and the appearance, plus the
// preview's fixed geometry and colours.
//
// Geometry is in points with the origin at the bottom-left corner of the mock-up window and y
// growing upwards (as the Installer lays its window out); the view converts to its own
// coordinates when it paints.
//
// Pure functions and constants; any thread; nothing throws.
#pragma once

#include "app/model/pkg_installer.h"
#include "appkit/appearance.h"
#include "appkit/geometry.h"

#include <QColor>
#include <filesystem>
#include <optional>

namespace cw {

// The Installer window: a 28-point title bar over the content region, where the image goes.
inline constexpr ov::Size kPreviewWindowSize{620, 446};
inline constexpr ov::Rect kPreviewImageArea{0, 0, 620, 418};
inline constexpr double kPreviewTitleBarHeight = 28;
inline constexpr double kPreviewCornerRadius = 12;
// The page box and the two push buttons.
inline constexpr ov::Rect kPreviewContentBox{180, 46, 420, 330};
inline constexpr ov::Rect kPreviewButtons[] = {{444, 16, 74, 20}, {524, 16, 74, 20}};
// The installation steps: a dot and a grey bar per step, from the lowest up.
inline constexpr ov::Rect kPreviewStepDots[] = {{20, 226, 8, 8}, {20, 250, 8, 8}, {20, 274, 8, 8},
                                                {20, 298, 8, 8}, {20, 322, 8, 8}, {20, 346, 8, 8}};
inline constexpr ov::Rect kPreviewStepBars[] = {{38, 226, 88, 8}, {38, 250, 68, 8},
                                                {38, 274, 84, 8}, {38, 298, 60, 8},
                                                {38, 322, 72, 8}, {38, 346, 80, 8}};
// The three window buttons.
inline constexpr ov::Rect kPreviewTrafficLights[] = {
    {9, 426, 12, 12}, {29, 426, 12, 12}, {49, 426, 12, 12}};
// Opacity of a dimmed background.
inline constexpr double kDimmedBackgroundOpacity = 0.4;

// The frame of an image of `imageSize` points in `area`: scaled (none: its own size; toFit: the
// area's size; proportional: shrunk to fit, never enlarged, the shrunk side rounded down) and
// then placed by `position` (centre on the area's centre, edges on its edges). The origin is not
// rounded: a centred image of odd size sits on half points.
[[nodiscard]] ov::Rect backgroundImageFrame(ov::Size imageSize, WindowBackgroundScaling scaling,
                                            WindowBackgroundPosition position,
                                            const ov::Rect& area = kPreviewImageArea);

// The image the preview shows in `appearance`: that appearance's image when its reference
// resolves, else the other one's; none when neither resolves.
[[nodiscard]] std::optional<std::filesystem::path>
backgroundImagePath(const PkgInstaller::WindowOptions& options, ov::Appearance appearance);

struct PreviewColors {
    QColor windowBackground;
    QColor windowBorder;
    QColor titlebarSeparator;
    QColor trafficLights;
    QColor contentBoxBackground;
    QColor contentBoxBorder;
    QColor buttonsFill;
    QColor buttonsStroke;
    QColor stepDots;
    QColor stepBars;
};

[[nodiscard]] PreviewColors previewColors(ov::Appearance appearance);

} // namespace cw
