#include "app/shell/single_instance.h"

#include "foundation/bundle.h"
#include "logging/ov_log.h"

#include <QDataStream>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>

namespace cw {

namespace {

constexpr int kConnectMilliseconds = 2000;
constexpr int kTransferMilliseconds = 5000;

} // namespace

QString SingleInstance::socketPath() {
    const QString identifier = QString::fromStdString(
        ov::Bundle::main().bundleIdentifier().value_or("com.orvanegroup.cratewright"));
    // Qt falls back to a private folder of the user's when the session names none.
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    return QDir(folder).filePath(identifier + QStringLiteral(".instance"));
}

bool SingleInstance::handOver(const QStringList& arguments) {
    QLocalSocket socket;
    socket.connectToServer(socketPath());
    if (!socket.waitForConnected(kConnectMilliseconds))
        return false;
    QStringList paths;
    for (const QString& argument : arguments)
        paths << QFileInfo(argument).absoluteFilePath();
    QByteArray message;
    QDataStream out(&message, QIODevice::WriteOnly);
    out << paths;
    socket.write(message);
    if (!socket.waitForBytesWritten(kTransferMilliseconds))
        return false;
    // The running instance closes the connection once it has read the message.
    socket.waitForDisconnected(kTransferMilliseconds);
    return true;
}

SingleInstance::SingleInstance(std::function<void(const QStringList&)> open, QObject* parent)
    : QObject(parent), m_open(std::move(open)), m_server(new QLocalServer(this)) {
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    const QString path = socketPath();
    QDir().mkpath(QFileInfo(path).absolutePath());
    // No instance answered before this one started: what is left at the path is a socket of an
    // instance that ended without removing it.
    QLocalServer::removeServer(path);
    if (!m_server->listen(path)) {
        OVLog(2, "Cannot listen for later starts at %s: %s", path.toUtf8().constData(),
              m_server->errorString().toUtf8().constData());
        return;
    }
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::readMessage);
}

SingleInstance::~SingleInstance() = default;

bool SingleInstance::isListening() const {
    return m_server->isListening();
}

void SingleInstance::readMessage() {
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            QDataStream in(socket);
            in.startTransaction();
            QStringList paths;
            in >> paths;
            if (!in.commitTransaction())
                return; // the rest of the message is still on its way
            socket->disconnectFromServer();
            m_open(paths);
        });
    }
}

} // namespace cw
