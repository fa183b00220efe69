// The end of a build as a desktop notification, received by a stand-in for the desktop's
// notification service. It needs a session bus of its own: ctest runs it as
// app_build_notification, under dbus-run-session.
#include "app/build/build_process.h"
#include "app/document/pi_document.h"
#include "app/shell/desktop_build_notifier.h"
#include "app/shell/tests/document_window_test_support.h"
#include "appkit/workspace.h"
#include "foundation/main_queue.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <chrono>
#include <fstream>
#include <gtest/gtest.h>
#include <thread>
#include <unistd.h>

namespace cw::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// org.freedesktop.Notifications on a connection of its own: records every Notify call.
class FakeNotificationService final : public QDBusVirtualObject {
public:
    struct Received {
        QString appName;
        QString summary;
        QString body;
    };

    // Uses a connection of its own, so the notifier's calls travel over the bus instead of staying
    // inside one connection. The object is registered before the name, so whoever finds the name
    // also finds something behind it. Registration fails if the name is already owned on this bus,
    // and m_registered then stays false.
    FakeNotificationService()
        : m_connection(QDBusConnection::connectToBus(QDBusConnection::SessionBus,
                                                     QStringLiteral("fake-notifications"))) {
        m_registered =
            m_connection.registerVirtualObject(QStringLiteral("/org/freedesktop/Notifications"),
                                               this) &&
            m_connection.registerService(QStringLiteral("org.freedesktop.Notifications"));
    }
    // Undoes the registration in the opposite order: the name goes first, so no new caller is led
    // to an object that has gone. m_connection still refers to the connection after
    // disconnectFromBus, so it cannot close before that member is destroyed.
    ~FakeNotificationService() override {
        m_connection.unregisterService(QStringLiteral("org.freedesktop.Notifications"));
        m_connection.unregisterObject(QStringLiteral("/org/freedesktop/Notifications"));
        QDBusConnection::disconnectFromBus(QStringLiteral("fake-notifications"));
    }

    [[nodiscard]] bool registered() const { return m_registered; }
    [[nodiscard]] const std::vector<Received>& received() const { return m_received; }

    // Describes Notify with eight inputs and one unsigned output. handleMessage checks for the
    // same eight, so the two must change together.
    QString introspect(const QString&) const override {
        return QStringLiteral(
            "<interface name=\"org.freedesktop.Notifications\">"
            "<method name=\"Notify\"><arg type=\"s\" direction=\"in\"/>"
            "<arg type=\"u\" direction=\"in\"/><arg type=\"s\" direction=\"in\"/>"
            "<arg type=\"s\" direction=\"in\"/><arg type=\"s\" direction=\"in\"/>"
            "<arg type=\"as\" direction=\"in\"/><arg type=\"a{sv}\" direction=\"in\"/>"
            "<arg type=\"i\" direction=\"in\"/><arg type=\"u\" direction=\"out\"/></method>"
            "</interface>");
    }
    // Returning false leaves the message unhandled, and QtDBus then answers the caller with an
    // error. Only a Notify call with eight arguments is recorded and answered here.
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.interface() != QLatin1String("org.freedesktop.Notifications") ||
            message.member() != QLatin1String("Notify") || message.arguments().size() != 8)
            return false;
        const QList<QVariant> arguments = message.arguments();
        // Follows the argument order of the notification standard: 0 is the application name, 3
        // the summary and 4 the body. The positions between them, the replaced id and the icon,
        // are not kept.
        m_received.push_back(
            {arguments[0].toString(), arguments[3].toString(), arguments[4].toString()});
        // The id is the count after the call was stored, so the first notification gets 1 and the
        // second 2. It is never 0, which the standard does not allow as an id.
        connection.send(message.createReply(QVariant::fromValue(uint(m_received.size()))));
        return true;
    }

private:
    QDBusConnection m_connection;
    bool m_registered = false;
    std::vector<Received> m_received;
};

TEST(BuildNotificationTest, TheEndOfABuildReachesTheDesktopNotificationService) {
    // Comes before the service is created, so a run outside ctest does not claim the notification
    // name on the user's own session bus.
    if (qEnvironmentVariableIsEmpty("CW_PRIVATE_SESSION_BUS"))
        GTEST_SKIP() << "needs a private session bus (ctest -R app_build_notification)";
    FakeNotificationService service;
    ASSERT_TRUE(service.registered());
    ov::Workspace::setShared(nullptr);
    // The notifier is static state of BuildProcess and outlives this test, which is why it is
    // reset to null at the end.
    BuildProcess::setUserNotifier(makeDesktopBuildNotifier());

    // The process id keeps runs at the same time apart. Anything left under the same name is
    // removed first, because fs::copy throws on files that already exist.
    const fs::path dir =
        fs::temp_directory_path() / ("cw-notification-" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    fs::copy(fs::path(CW_SOURCE_DIR) / "examples" / "Hello", dir / "Hello",
             fs::copy_options::recursive);
    // Only pkgbuild is replaced. It writes a line to standard error and exits with 1, which makes
    // the second build fail.
    const fs::path failingTools =
        toolsWithPkgbuild(dir / "failing-tools", "echo 'cannot package' >&2\nexit 1\n");

    PIDocument document;
    document.readFrom(dir / "Hello" / "Hello.cratewright", PIDocument::kTypeName);
    document.installer().gatekeeperScheme = GatekeeperScheme::none;

    struct Case {
        fs::path tools;
        std::string destination;
        QString summary;
        QString body;
    };
    const Case cases[] = {
        {CW_TOOLS_OUTPUT_DIR, "Hello.pkg", QStringLiteral("Build Succeeded"),
         QStringLiteral("Finished building Hello.pkg")},
        {failingTools, "Broken.pkg", QStringLiteral("Build Failed"),
         QStringLiteral("Failed to build Broken.pkg")},
    };
    // The builds run one after another, and the tools folder is put into the environment before
    // each process is made. The first case uses the real tools, the second those with the failing
    // pkgbuild.
    for (std::size_t index = 0; index < std::size(cases); ++index) {
        const Case& c = cases[index];
        ::setenv("CRATEWRIGHT_TOOLS_DIR", c.tools.c_str(), 1);
        const std::shared_ptr<BuildProcess> process =
            BuildProcess::make(document.installer(), dir / c.destination);
        process->buildLog().setOutputToConsole(false);
        process->start();
        // Case `index` needs index + 1 notifications: the first waits for one, the second for two.
        // The entry at `index` therefore belongs to the build just started.
        ASSERT_TRUE(settleUntil([&] { return service.received().size() > index; }))
            << c.summary.toStdString();
        const FakeNotificationService::Received& received = service.received()[index];
        EXPECT_EQ(received.summary, c.summary);
        EXPECT_EQ(received.body, c.body);
        EXPECT_EQ(received.appName, QCoreApplication::applicationName());
        // The notification may arrive before the process is done. Waiting here keeps the next case
        // from changing the environment while this build still runs.
        process->waitUntilFinished();
    }
    // Catches a build that notifies twice: two cases must leave exactly two notifications.
    EXPECT_EQ(service.received().size(), std::size(cases));

    ::unsetenv("CRATEWRIGHT_TOOLS_DIR");
    BuildProcess::setUserNotifier(nullptr);
    fs::remove_all(dir);
}

} // namespace
} // namespace cw::test
