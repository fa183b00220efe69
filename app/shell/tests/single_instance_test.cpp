#include "app/shell/single_instance.h"
#include "testing/scoped_environment.h"
#include "testing/temporary_folder.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <chrono>
#include <cstring>
#include <future>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace cw {
namespace {

using namespace std::chrono_literals;

// A socket connected to the path; -1 when nothing listens there.
int connectTo(const QString& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray encoded = QFile::encodeName(path);
    std::memcpy(address.sun_path, encoded.constData(), static_cast<size_t>(encoded.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Each test has a runtime folder of its own: no running application and no other test answers at
// the socket path.
class SingleInstanceTest : public ::testing::Test {
protected:
    // The instance answers on this (GUI) thread while handOver() blocks on another.
    static bool handOverWhileServing(const QStringList& arguments) {
        auto later = std::async(std::launch::async,
                                [arguments] { return SingleInstance::handOver(arguments); });
        while (later.wait_for(2ms) != std::future_status::ready)
            QCoreApplication::processEvents();
        return later.get();
    }

    // Sends `bytes` as a later start would, without QDataStream, and waits until the instance
    // has closed the connection.
    static void sendRaw(const QByteArray& bytes) {
        const int fd = connectTo(SingleInstance::socketPath());
        ASSERT_GE(fd, 0);
        if (!bytes.isEmpty()) {
            ASSERT_EQ(::send(fd, bytes.constData(), static_cast<size_t>(bytes.size()), 0),
                      bytes.size());
        }
        ::shutdown(fd, SHUT_WR);
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        char ignored;
        while (::recv(fd, &ignored, 1, MSG_DONTWAIT) != 0 &&
               std::chrono::steady_clock::now() < deadline)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        ::close(fd);
    }

    testing::TemporaryFolder m_runtime{"single-instance"};
    testing::ScopedEnvironment m_environment{"XDG_RUNTIME_DIR", m_runtime.path().string()};
    std::vector<QStringList> m_opened;
    std::function<void(const QStringList&)> m_open = [this](const QStringList& paths) {
        m_opened.push_back(paths);
    };
};

TEST_F(SingleInstanceTest, ALaterStartHandsItsPathsToTheRunningInstance) {
    const QString path = SingleInstance::socketPath();
    EXPECT_TRUE(path.startsWith(QString::fromStdString(m_runtime.path().string())));
    EXPECT_TRUE(path.endsWith(QStringLiteral(".instance")));
    EXPECT_FALSE(SingleInstance::handOver({QStringLiteral("a")})) << "nothing runs yet";

    // An instance that ended without removing its socket.
    {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strcpy(address.sun_path, QFile::encodeName(path).constData());
        const int stale = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        ASSERT_EQ(::bind(stale, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        ::close(stale);
    }
    EXPECT_FALSE(SingleInstance::handOver({})) << "a stale socket answers nothing";

    {
        SingleInstance running(m_open);
        ASSERT_TRUE(running.isListening());
        struct stat socketFile {};
        ASSERT_EQ(::lstat(QFile::encodeName(path).constData(), &socketFile), 0);
        EXPECT_EQ(socketFile.st_mode & 0777, 0600u) << "only the user may connect";

        const QString folder = QDir::currentPath();
        EXPECT_TRUE(handOverWhileServing(
            {QStringLiteral("Doc.cratewright"), QStringLiteral("/elsewhere/Other.cratewright")}));
        EXPECT_TRUE(handOverWhileServing({})) << "a start without documents";
        ASSERT_EQ(m_opened.size(), 2u);
        EXPECT_EQ(m_opened[0], (QStringList{folder + QStringLiteral("/Doc.cratewright"),
                                            QStringLiteral("/elsewhere/Other.cratewright")}));
        EXPECT_EQ(m_opened[1], QStringList{}) << "asks for a new document";
    }
    EXPECT_FALSE(QFile::exists(path)) << "the socket goes with its instance";
    EXPECT_FALSE(SingleInstance::handOver({}));
}

// What a later start cannot have sent, or sent nothing of, opens nothing, and the next start is
// served as usual.
TEST_F(SingleInstanceTest, AMessageThatIsNotAListOfPathsOpensNothing) {
    SingleInstance running(m_open);
    ASSERT_TRUE(running.isListening());

    const QByteArray cases[] = {
        QByteArray(),                      // connected and closed without a word
        QByteArray("not a list of paths"), // unreadable
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        sendRaw(cases[i]);
        EXPECT_TRUE(m_opened.empty()) << "case " << i;
    }

    // Over the size limit: the instance stops reading and drops it, whatever the sender learns.
    (void)handOverWhileServing({QString(700 * 1024, QLatin1Char('x'))});
    EXPECT_TRUE(m_opened.empty()) << "a message over the limit";

    EXPECT_TRUE(handOverWhileServing({QStringLiteral("/next/Doc.cratewright")}));
    ASSERT_EQ(m_opened.size(), 1u);
    EXPECT_EQ(m_opened[0], QStringList{QStringLiteral("/next/Doc.cratewright")});
}

} // namespace
} // namespace cw
