#include "appkit/screens.h"
#include "other_x_client.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <tuple>

namespace ov {
namespace {

TEST(ScreensX11, ScreenshotHasTheScreensSize) {
    QScreen* main = screenWithMenubar();
    ASSERT_NE(main, nullptr);
    const QImage picture = screenshot(main);
    ASSERT_FALSE(picture.isNull());
    EXPECT_EQ(picture.size(), main->geometry().size());
    EXPECT_EQ(picture.size(), QSize(1024, 768));
}

TEST(ScreensX11, WindowListsFollowTheWindowManagersStacking) {
    test::OtherXClient manager;
    ASSERT_TRUE(manager.connected());
    const unsigned long desktop = manager.makeWindow(100, "DESKTOP");
    const unsigned long dock = manager.makeWindow(100, "DOCK");
    const unsigned long mine = manager.makeWindow(4242, "NORMAL");
    const unsigned long theirs = manager.makeWindow(7, "");
    manager.publishStacking({desktop, dock, mine, theirs});

    using List = std::vector<std::uint32_t>;
    const auto id = [](unsigned long window) { return static_cast<std::uint32_t>(window); };
    EXPECT_EQ(CGWindowListExcludingPID(4242), (List{id(theirs), id(dock), id(desktop)}));
    EXPECT_EQ(CGWindowListOfDesktopElements(), (List{id(dock), id(desktop)}));
    manager.publishStacking({});
}

// The colour of one pixel, as 0xRRGGBB.
unsigned rgbAt(const QImage& image, int x, int y) {
    return image.pixel(x, y) & 0xFFFFFFu;
}

TEST(ScreensX11, PicturesAreComposedFromTheChosenWindows) {
    QScreen* main = screenWithMenubar();
    ASSERT_NE(main, nullptr);
    EXPECT_TRUE(GCIsProcessTrusted(false));
    test::OtherXClient other;
    ASSERT_TRUE(other.connected());
    constexpr unsigned kGreen = 0x00C000, kRed = 0xD00000, kBlue = 0x0000E0;
    // Bottom to top: a desktop over the whole screen, a red window, and a blue one partly over it.
    const unsigned long desktop = other.makeWindow(100, "DESKTOP");
    const unsigned long red = other.makeWindow(4242, "NORMAL");
    const unsigned long blue = other.makeWindow(4343, "NORMAL");
    other.showWindow(desktop, 0, 0, 1024, 768, kGreen);
    other.showWindow(red, 100, 100, 200, 200, kRed);
    other.showWindow(blue, 200, 200, 200, 200, kBlue);
    other.publishStacking({desktop, red, blue});

    struct Case {
        const char* name;
        std::function<QImage()> take;
        // (x, y) → colour, where y = 0 is the top of the screen.
        std::vector<std::tuple<int, int, unsigned>> pixels;
    };
    const Case cases[] = {
        {"without the blue window's process",
         [&] { return screenshotExcludingPID(main, 4343); },
         // The red window shows whole, also where the blue one covers it on screen.
         {{150, 150, kRed}, {250, 250, kRed}, {350, 350, kGreen}, {10, 700, kGreen}}},
        {"without the red window's process",
         [&] { return screenshotExcludingPID(main, 4242); },
         {{150, 150, kGreen}, {250, 250, kBlue}, {350, 350, kBlue}}},
        {"without the desktop's process",
         [&] { return screenshotExcludingPID(main, 100); },
         // Opaque black where no window is left.
         {{10, 10, 0x000000}, {150, 150, kRed}, {250, 250, kBlue}}},
        {"desktop elements only",
         [&] { return screenshotWithoutWindows(main); },
         {{150, 150, kGreen}, {250, 250, kGreen}, {350, 350, kGreen}}},
    };
    for (const Case& c : cases) {
        QImage picture;
        std::string seen;
        // The other client's windows reach the server in their own time: poll for them.
        const bool matched = QTest::qWaitFor(
            [&] {
                picture = c.take();
                if (picture.isNull())
                    return false;
                seen.clear();
                bool all = true;
                for (const auto& [x, y, colour] : c.pixels) {
                    const unsigned got = rgbAt(picture, x, y);
                    seen += " " + std::to_string(x) + "," + std::to_string(y) + "=" +
                            QString::number(got, 16).toStdString();
                    all = all && got == colour;
                }
                return all;
            },
            10000);
        EXPECT_TRUE(matched) << c.name << ":" << seen;
        EXPECT_EQ(picture.size(), main->geometry().size()) << c.name;
    }
    // Only the desktop window was taken without windows: elsewhere the picture is clear.
    other.showWindow(desktop, 0, 0, 512, 768, kGreen);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            const QImage picture = screenshotWithoutWindows(main);
            return !picture.isNull() && qAlpha(picture.pixel(800, 10)) == 0 &&
                   rgbAt(picture, 10, 10) == kGreen;
        },
        10000));
    other.publishStacking({});
}

} // namespace
} // namespace ov
