// One application per user session: a later start hands its arguments (documents to open) to the
// running application over a local socket and ends, as Linux desktop applications do.
//
// The socket lives in the session's runtime folder ($XDG_RUNTIME_DIR) and only its owner may
// connect. A message is the list of absolute paths, written with QDataStream; an empty list asks
// for a new document. The sender writes the message and shuts down its side for writing; the
// message ends there.
//
// Guarantees of the running instance:
// 1. It reads every connection without blocking the GUI thread.
// 2. It accepts messages only from processes of the user it runs as.
// 3. A message larger than 1 MiB, one that cannot be read, or one that does not end within
//    5 seconds is dropped (logged without its content); the next start is served as usual.
//
// Thread rules: GUI thread only. Failures: a socket that cannot be made leaves this start as a
// lone instance (logged); a message that cannot be read is dropped.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

class QSocketNotifier;

namespace cw {

class SingleInstance : public QObject {
    Q_OBJECT

public:
    // Where the running instance listens.
    [[nodiscard]] static QString socketPath();

    // Blocks for at most a few seconds. Sends `arguments` (made absolute against the current
    // folder) to the running instance; true when it took them, false when none runs.
    [[nodiscard]] static bool handOver(const QStringList& arguments);

    // Listens for later starts; each start's paths go to `open` on the GUI thread. Meant to be
    // made after handOver() found no instance: whatever socket is left at the path is removed.
    explicit SingleInstance(std::function<void(const QStringList& paths)> open,
                            QObject* parent = nullptr);
    ~SingleInstance() override;

    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    [[nodiscard]] bool isListening() const;

private:
    void acceptConnections();

    std::function<void(const QStringList&)> m_open;
    QString m_path;
    int m_listener = -1;
    // The socket file this instance made, so that it removes no other instance's.
    unsigned long m_socketInode = 0;
    QSocketNotifier* m_notifier = nullptr;
};

} // namespace cw
