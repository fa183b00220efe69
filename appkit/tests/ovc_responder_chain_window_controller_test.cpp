/*
 * Checks a window that lists the chain of responders from the focused widget up to the
 * application, refreshed by polling while it is shown. The controller is a shared instance, so the
 * test expects it idle at the start and closes its window at the end.
 */
#include "appkit/ovc_responder_chain_window_controller.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace ov {
namespace {

TEST(OVCResponderChainWindowController, ListsTheFocusChainWhileShown) {
    QWidget window;
    window.setObjectName("window");
    auto* layout = new QVBoxLayout(&window);
    auto* edit = new QLineEdit;
    layout->addWidget(edit);
    window.show();
    window.activateWindow();
    // Keyboard focus only takes effect in the active window.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    edit->setFocus();

    auto& controller = OVCResponderChainWindowController::sharedInstance();
    EXPECT_FALSE(controller.isPolling());
    controller.showWindow();
    EXPECT_TRUE(controller.isPolling());

    const auto& chain = controller.responderChain();
    // Three entries: the line edit, its parent window and the application. They are there right
    // after showWindow, before a poll has run.
    ASSERT_EQ(chain.size(), 3u);
    EXPECT_EQ(chain[0].className, "QLineEdit");
    EXPECT_EQ(chain[0].pointer, QString::asprintf("%p", static_cast<void*>(edit)));
    EXPECT_EQ(chain[1].className, "QWidget");
    EXPECT_EQ(chain[2].className, "QApplication");

    // Polling follows the focus and stops with the window; it starts again when reopened.
    QLineEdit* second = new QLineEdit;
    layout->addWidget(second);
    second->show();
    second->setFocus();
    // The list changes only at the next poll, so the test waits for up to two seconds.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return controller.responderChain()[0].pointer ==
                   QString::asprintf("%p", static_cast<void*>(second));
        },
        2000));
    controller.window()->close();
    EXPECT_FALSE(controller.isPolling());
    controller.showWindow();
    EXPECT_TRUE(controller.isPolling());
    controller.window()->close();
}

} // namespace
} // namespace ov
