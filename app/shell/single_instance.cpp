#include "app/shell/single_instance.h"

#include "foundation/bundle.h"
#include "logging/ov_log.h"

#include <QByteArray>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QTimer>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <optional>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <utility>

// A plain AF_UNIX socket rather than QLocalServer: the application then loads no Qt Network (and
// the proxy libraries that come with it) at every start for this one small exchange.

namespace cw {

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kConnectTime = std::chrono::milliseconds(2000);
constexpr auto kTransferTime = std::chrono::milliseconds(5000);
// Thousands of paths fit; anything larger is not a start's command line.
constexpr qsizetype kMessageLimit = 1024 * 1024;

// Closes a descriptor when it goes out of scope.
class Descriptor {
public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    [[nodiscard]] int get() const { return m_fd; }
    int release() { return std::exchange(m_fd, -1); }

private:
    int m_fd;
};

// False when `path` does not fit in a socket address.
bool makeAddress(const QByteArray& path, sockaddr_un& address) {
    address = {};
    address.sun_family = AF_UNIX;
    if (path.isEmpty() || static_cast<size_t>(path.size()) >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, path.constData(), static_cast<size_t>(path.size()));
    return true;
}

// Waits until `fd` is ready for `events` (or has failed, which the next call on it reports);
// false when `deadline` passes first.
bool waitFor(int fd, short events, Clock::time_point deadline) {
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0)
            return false;
        pollfd entry{fd, events, 0};
        const int ready = ::poll(&entry, 1, static_cast<int>(left.count()));
        if (ready > 0)
            return true;
        if (ready < 0 && errno != EINTR)
            return false;
    }
}

bool connectWithin(int fd, const sockaddr_un& address, Clock::time_point deadline) {
    for (;;) {
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0)
            return true;
        if (errno == EAGAIN) {
            // The running instance's queue of connections is full: it is busy, not gone.
            if (Clock::now() >= deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            continue;
        }
        if (errno != EINPROGRESS && errno != EINTR)
            return false; // nothing listens (ENOENT, ECONNREFUSED)
        // The connection goes on without us; its outcome is in SO_ERROR once it can write.
        if (!waitFor(fd, POLLOUT, deadline))
            return false;
        int error = 0;
        socklen_t length = sizeof error;
        return ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
    }
}

bool sendWithin(int fd, const QByteArray& message, Clock::time_point deadline) {
    qsizetype sent = 0;
    while (sent < message.size()) {
        const ssize_t written = ::send(fd, message.constData() + sent,
                                       static_cast<size_t>(message.size() - sent), MSG_NOSIGNAL);
        if (written >= 0) {
            sent += written;
        } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
            if (!waitFor(fd, POLLOUT, deadline))
                return false;
        } else if (errno != EINTR) {
            return false; // the running instance dropped the connection
        }
    }
    return true;
}

// The running instance closes the connection once it has read the whole message.
void waitForClose(int fd, Clock::time_point deadline) {
    char ignored[256];
    while (waitFor(fd, POLLIN, deadline)) {
        const ssize_t got = ::recv(fd, ignored, sizeof ignored, 0);
        if (got == 0 || (got < 0 && errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK))
            return;
    }
}

// A message's paths; nothing when it is not a list of strings written with QDataStream.
std::optional<QStringList> readPaths(const QByteArray& message) {
    QDataStream in(message);
    QStringList paths;
    in >> paths;
    if (in.status() != QDataStream::Ok || !in.atEnd())
        return std::nullopt;
    return paths;
}

// One later start's connection: read without blocking until the sender's end of file, then handed
// to `deliver`. Deletes itself when done.
class IncomingMessage final : public QObject {
public:
    IncomingMessage(int fd, std::function<void(const QStringList&)> deliver, QObject* parent)
        : QObject(parent), m_fd(fd), m_deliver(std::move(deliver)),
          m_notifier(new QSocketNotifier(fd, QSocketNotifier::Read, this)) {
        connect(m_notifier, &QSocketNotifier::activated, this, &IncomingMessage::read);
        QTimer::singleShot(kTransferTime, this, [this] {
            if (m_fd < 0)
                return;
            OVLog(2, "Dropped a later start's message that did not end within %lld seconds",
                  static_cast<long long>(
                      std::chrono::duration_cast<std::chrono::seconds>(kTransferTime).count()));
            finish();
        });
    }
    ~IncomingMessage() override { closeSocket(); }

private:
    void read() {
        char chunk[64 * 1024];
        for (;;) {
            const ssize_t got = ::read(m_fd, chunk, sizeof chunk);
            if (got > 0) {
                if (m_message.size() + got > kMessageLimit) {
                    OVLog(2, "Dropped a later start's message larger than %lld bytes",
                          static_cast<long long>(kMessageLimit));
                    finish();
                    return;
                }
                m_message.append(chunk, got);
            } else if (got == 0) {
                deliver();
                return;
            } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
                return;
            } else if (errno != EINTR) {
                OVLog(2, "Cannot read a later start's message: %s", std::strerror(errno));
                finish();
                return;
            }
        }
    }

    void deliver() {
        // Done with the connection before `deliver` runs: opening documents may show an alert,
        // whose event loop must find this object finished.
        finish();
        const QByteArray message = std::exchange(m_message, {});
        if (message.isEmpty())
            return; // a start that connected and went without a word
        const std::optional<QStringList> paths = readPaths(message);
        if (!paths) {
            OVLog(2, "Dropped a later start's message that cannot be read (%lld bytes)",
                  static_cast<long long>(message.size()));
            return;
        }
        m_deliver(*paths);
    }

    void finish() {
        closeSocket();
        deleteLater();
    }

    void closeSocket() {
        if (m_fd < 0)
            return;
        m_notifier->setEnabled(false);
        ::close(m_fd);
        m_fd = -1;
    }

    int m_fd;
    std::function<void(const QStringList&)> m_deliver;
    QSocketNotifier* m_notifier;
    QByteArray m_message;
};

// Makes `folder` and any missing parent, each private to the user.
void makeFolder(const QByteArray& folder) {
    if (folder.isEmpty() || ::mkdir(folder.constData(), 0700) == 0 || errno != ENOENT)
        return;
    const qsizetype slash = folder.lastIndexOf('/');
    if (slash <= 0)
        return;
    makeFolder(folder.left(slash));
    ::mkdir(folder.constData(), 0700);
}

} // namespace

QString SingleInstance::socketPath() {
    const QString identifier = QString::fromStdString(
        ov::Bundle::main().bundleIdentifier().value_or("com.orvanegroup.cratewright"));
    // Qt falls back to a private folder of the user's when the session names none.
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    return QDir(folder).filePath(identifier + QStringLiteral(".instance"));
}

bool SingleInstance::handOver(const QStringList& arguments) {
    sockaddr_un address;
    if (!makeAddress(QFile::encodeName(socketPath()), address))
        return false; // no instance can listen there either
    const Descriptor socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (socket.get() < 0 || !connectWithin(socket.get(), address, Clock::now() + kConnectTime))
        return false;

    QStringList paths;
    for (const QString& argument : arguments)
        paths << QFileInfo(argument).absoluteFilePath();
    QByteArray message;
    QDataStream out(&message, QIODevice::WriteOnly);
    out << paths;

    const auto deadline = Clock::now() + kTransferTime;
    if (!sendWithin(socket.get(), message, deadline))
        return false;
    // The end of the message.
    if (::shutdown(socket.get(), SHUT_WR) != 0)
        return false;
    waitForClose(socket.get(), deadline);
    return true;
}

SingleInstance::SingleInstance(std::function<void(const QStringList&)> open, QObject* parent)
    : QObject(parent), m_open(std::move(open)), m_path(socketPath()) {
    const QByteArray path = QFile::encodeName(m_path);
    sockaddr_un address;
    if (!makeAddress(path, address)) {
        OVLog(2, "Cannot listen for later starts at %s: the path is too long for a socket",
              path.constData());
        return;
    }
    makeFolder(QFile::encodeName(QFileInfo(m_path).absolutePath()));
    // No instance answered before this one started: a socket left at the path is one of an
    // instance that ended without removing it.
    struct stat existing {};
    if (::lstat(path.constData(), &existing) == 0 && S_ISSOCK(existing.st_mode))
        ::unlink(path.constData());

    Descriptor listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    // Linux gives the socket file the socket's own mode when bind() makes it: only the user may
    // connect from the first moment, and no process-wide umask is touched.
    if (listener.get() < 0 || ::fchmod(listener.get(), S_IRUSR | S_IWUSR) != 0 ||
        ::bind(listener.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener.get(), SOMAXCONN) != 0) {
        OVLog(2, "Cannot listen for later starts at %s: %s", path.constData(),
              std::strerror(errno));
        return;
    }
    struct stat made {};
    if (::lstat(path.constData(), &made) == 0)
        m_socketInode = made.st_ino;
    m_listener = listener.release();
    m_notifier = new QSocketNotifier(m_listener, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &SingleInstance::acceptConnections);
}

SingleInstance::~SingleInstance() {
    if (m_listener < 0)
        return;
    m_notifier->setEnabled(false);
    ::close(m_listener);
    // Later starts then find nothing and start on their own, unless another instance has taken
    // the path over since.
    const QByteArray path = QFile::encodeName(m_path);
    struct stat current {};
    if (::lstat(path.constData(), &current) == 0 && current.st_ino == m_socketInode)
        ::unlink(path.constData());
}

bool SingleInstance::isListening() const {
    return m_listener >= 0;
}

void SingleInstance::acceptConnections() {
    for (;;) {
        const int fd = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK)
                return;
            OVLog(2, "Cannot take a later start's connection: %s", std::strerror(errno));
            // Out of descriptors: the pending connection would wake us again at once; look again
            // in a while instead.
            m_notifier->setEnabled(false);
            QTimer::singleShot(std::chrono::seconds(1), m_notifier,
                               [notifier = m_notifier] { notifier->setEnabled(true); });
            return;
        }
        // The socket file is the user's alone, but a message is only taken from the user's own
        // processes whatever its permissions become.
        ucred peer{};
        socklen_t length = sizeof peer;
        if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 ||
            peer.uid != ::getuid()) {
            OVLog(2, "Refused a later start's connection from user %lld",
                  static_cast<long long>(peer.uid));
            ::close(fd);
            continue;
        }
        new IncomingMessage(
            fd, [this](const QStringList& paths) { m_open(paths); }, this);
    }
}

} // namespace cw
