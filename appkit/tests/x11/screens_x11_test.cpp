#include "appkit/screens.h"
#include "other_x_client.h"

#include <QGuiApplication>
#include <QScreen>
#include <gtest/gtest.h>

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

} // namespace
} // namespace ov
