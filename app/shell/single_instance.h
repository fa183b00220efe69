// One application per user session: a later start hands its arguments (documents to open) to the
// running application over a local socket and ends, as Linux desktop applications do.
//
// The socket lives in the session's runtime folder ($XDG_RUNTIME_DIR) and only its owner may
// connect. A message is the list of absolute paths, written with QDataStream; an empty list asks
// for a new document.
//
// Thread rules: GUI thread only. Failures: a socket that cannot be made leaves this start as a
// lone instance (logged); a message that cannot be read is dropped.
#pragma once

#include <QObject>
#include <QStringList>
#include <functional>

class QLocalServer;

namespace cw {

class SingleInstance : public QObject {
    Q_OBJECT

public:
    // Where the running instance listens.
    [[nodiscard]] static QString socketPath();

    // Blocks for at most a few seconds. Sends `arguments` (made absolute against the current
    // folder) to the running instance; true when it took them, false when none runs.
    [[nodiscard]] static bool handOver(const QStringList& arguments);

    // Listens for later starts; each start's paths go to `open` on the GUI thread.
    explicit SingleInstance(std::function<void(const QStringList& paths)> open,
                            QObject* parent = nullptr);
    ~SingleInstance() override;

    [[nodiscard]] bool isListening() const;

private:
    void readMessage();

    std::function<void(const QStringList&)> m_open;
    QLocalServer* m_server;
};

} // namespace cw
