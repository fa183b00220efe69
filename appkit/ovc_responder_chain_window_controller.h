// OVCResponderChainWindowController: a small inspector window that lists, twice a second while
// it is shown, the focus chain of the active window (the focused widget and its parents up to
// the window) followed by the application, each with its class name and address. Its window is
// an OVCResponderChainPanel that never takes focus or activation, so showing it does not change
// the chain it shows.
//
// Main thread only. Nothing fails.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <vector>

class QTreeWidget;

namespace ov {

class OVCResponderChainPanel : public QWidget {
    Q_OBJECT
public:
    explicit OVCResponderChainPanel(QWidget* parent = nullptr);

signals:
    void shown();
    void hidden();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
};

struct ResponderEntry {
    QString className;
    QString pointer; // "0x…"
    friend bool operator==(const ResponderEntry&, const ResponderEntry&) = default;
};

class OVCResponderChainWindowController : public QObject {
    Q_OBJECT
public:
    [[nodiscard]] static OVCResponderChainWindowController& sharedInstance();

    // The panel, made on first use.
    [[nodiscard]] OVCResponderChainPanel* window();
    void showWindow();
    [[nodiscard]] const std::vector<ResponderEntry>& responderChain() const { return m_chain; }
    [[nodiscard]] bool isPolling() const { return m_timer.isActive(); }

    // Reads the chain now.
    void refresh();

signals:
    void responderChainChanged();

private:
    OVCResponderChainWindowController();

    QPointer<OVCResponderChainPanel> m_window;
    QPointer<QWidget> m_inspected;
    QTreeWidget* m_list = nullptr;
    QTimer m_timer;
    std::vector<ResponderEntry> m_chain;
};

} // namespace ov
