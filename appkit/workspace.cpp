/*
 * Carries out desktop requests through whichever Workspace the shared slot holds, a desktop one
 * until a caller replaces it. The desktop class checks that a file exists or a URL is openable
 * before acting, then hands the work to D-Bus, QDesktopServices or the desktop application
 * helpers. The recording class appends actions to a list in call order instead, so tests can read
 * what was asked. Both apply the same URL rule and assert the main thread in their overrides,
 * while the slot itself takes no lock.
 */
#include "appkit/workspace.h"

#include "appkit/desktop_applications.h"
#include "foundation/main_queue.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDesktopServices>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QVariantMap>

namespace ov {

namespace {

std::unique_ptr<Workspace>& sharedSlot() {
    static std::unique_ptr<Workspace> workspace = std::make_unique<DesktopWorkspace>();
    return workspace;
}

constexpr int kFileManagerTimeoutMs = 2000;

} // namespace

bool Workspace::isOpenableURL(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    if (!url.isValid())
        return false;
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        return !url.host().isEmpty();
    return scheme == QLatin1String("mailto");
}

Workspace& Workspace::shared() {
    return *sharedSlot();
}

std::unique_ptr<Workspace> Workspace::setShared(std::unique_ptr<Workspace> workspace) {
    // The old workspace is moved out before the slot is refilled, since assigning first would
    // destroy it. The caller owns it afterwards; dropping the result destroys it, and references
    // taken earlier from shared() then dangle.
    std::unique_ptr<Workspace> previous = std::move(sharedSlot());
    sharedSlot() = workspace ? std::move(workspace) : std::make_unique<DesktopWorkspace>();
    return previous;
}

bool DesktopWorkspace::revealFile(const QString& path) {
    OV_ASSERT_MAIN_THREAD();
    const QFileInfo info(path);
    if (!info.exists())
        return false;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected()) {
        QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.FileManager1"),
            QStringLiteral("/org/freedesktop/FileManager1"),
            QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
        // ShowItems takes URIs, not paths, so the absolute path becomes a file URL; the empty
        // string is the startup id.
        call << QStringList{QUrl::fromLocalFile(info.absoluteFilePath()).toString()} << QString();
        // Blocks the GUI thread for at most about two seconds; an error reply or a timeout falls
        // through to opening the folder.
        const QDBusMessage reply = bus.call(call, QDBus::Block, kFileManagerTimeoutMs);
        if (reply.type() == QDBusMessage::ReplyMessage)
            return true;
    }
    // No file manager service: open the folder that holds the file.
    return QDesktopServices::openUrl(QUrl::fromLocalFile(info.absolutePath()));
}

bool DesktopWorkspace::openURL(const QUrl& url) {
    OV_ASSERT_MAIN_THREAD();
    if (!isOpenableURL(url))
        return false;
    return QDesktopServices::openUrl(url);
}

QIcon DesktopWorkspace::iconForFile(const QString& path) {
    OV_ASSERT_MAIN_THREAD();
    static QFileIconProvider provider;
    return provider.icon(QFileInfo(path));
}

std::vector<ApplicationInfo> DesktopWorkspace::applicationsForContentType(const QString& mimeType) {
    OV_ASSERT_MAIN_THREAD();
    std::vector<ApplicationInfo> applications;
    for (const auto& [identifier, name] : desktopApplicationsForType(mimeType.toStdString()))
        applications.push_back({QString::fromStdString(identifier), QString::fromStdString(name)});
    return applications;
}

bool DesktopWorkspace::openFile(const QString& path, const QString& applicationIdentifier) {
    OV_ASSERT_MAIN_THREAD();
    if (!QFileInfo::exists(path))
        return false;
    return launchDesktopApplication(applicationIdentifier.toStdString(), path.toStdString());
}

void DesktopWorkspace::postNotification(const QString& title, const QString& body) {
    OV_ASSERT_MAIN_THREAD();
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"),
        QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
    // The argument types matter, as they form the D-Bus signature: uint 0 replaces no earlier
    // notification, and int -1 leaves the expiry time to the server.
    call << QCoreApplication::applicationName() << uint(0) << QString() << title << body
         << QStringList() << QVariantMap() << int(-1);
    // Not waited for: a missing notification service must not slow the application down.
    bus.asyncCall(call);
}

bool RecordingWorkspace::revealFile(const QString& path) {
    OV_ASSERT_MAIN_THREAD();
    // Answers true without looking whether the path exists, unlike the desktop class.
    m_requests.push_back({QStringLiteral("reveal"), path, {}});
    return true;
}

bool RecordingWorkspace::openURL(const QUrl& url) {
    OV_ASSERT_MAIN_THREAD();
    m_requests.push_back({QStringLiteral("open"), url.toString(), {}});
    return isOpenableURL(url);
}

QIcon RecordingWorkspace::iconForFile(const QString&) {
    OV_ASSERT_MAIN_THREAD();
    return {};
}

std::vector<ApplicationInfo> RecordingWorkspace::applicationsForContentType(const QString&) {
    OV_ASSERT_MAIN_THREAD();
    return {};
}

bool RecordingWorkspace::openFile(const QString& path, const QString& applicationIdentifier) {
    OV_ASSERT_MAIN_THREAD();
    m_requests.push_back({QStringLiteral("openFile"), path, applicationIdentifier});
    return true;
}

void RecordingWorkspace::postNotification(const QString& title, const QString& body) {
    OV_ASSERT_MAIN_THREAD();
    m_requests.push_back({QStringLiteral("notify"), title, body});
}

} // namespace ov
