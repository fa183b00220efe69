/*
 * Decides between light and dark from two sources. The settings portal is asked over the session
 * bus, and its number is mapped to an appearance; when that yields nothing, the application's
 * palette decides. Every failure on the portal path becomes an empty optional, so the caller needs
 * no error handling.
 */
#include "appkit/appearance.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QPalette>
#include <QVariant>

namespace ov {

namespace {

constexpr int kPortalTimeoutMs = 500;

// Read() answers a variant holding the variant value; unwrap every layer.
QVariant unwrap(QVariant value) {
    // A reply holding a variant within a variant around the number 1 takes two passes and leaves
    // the plain 1.
    while (value.canConvert<QDBusVariant>() && value.userType() == qMetaTypeId<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    return value;
}

std::optional<unsigned> portalColorScheme() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return std::nullopt;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.portal.Desktop"),
        QStringLiteral("/org/freedesktop/portal/desktop"),
        QStringLiteral("org.freedesktop.portal.Settings"), QStringLiteral("Read"));
    call << QStringLiteral("org.freedesktop.appearance") << QStringLiteral("color-scheme");
    // Blocks the calling thread until the reply or the time-out, so at worst the first caller
    // waits half a second.
    const QDBusMessage reply = bus.call(call, QDBus::Block, kPortalTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    bool ok = false;
    const unsigned value = unwrap(reply.arguments().first()).toUInt(&ok);
    return ok ? std::optional<unsigned>(value) : std::nullopt;
}

} // namespace

Appearance appearanceOfPalette(const QPalette& palette) {
    // Equal lightness counts as light.
    return palette.color(QPalette::Window).lightness() <
                   palette.color(QPalette::WindowText).lightness()
               ? Appearance::dark
               : Appearance::light;
}

std::optional<Appearance> appearanceOfColorScheme(unsigned value) {
    if (value == 1)
        return Appearance::dark;
    if (value == 2)
        return Appearance::light;
    return std::nullopt;
}

Appearance currentAppearance() {
    // A failed query is remembered too and not retried, whereas the palette is read again at each
    // call.
    static const std::optional<unsigned> scheme = portalColorScheme();
    if (scheme) {
        if (auto appearance = appearanceOfColorScheme(*scheme))
            return *appearance;
    }
    return appearanceOfPalette(QApplication::palette());
}

} // namespace ov
