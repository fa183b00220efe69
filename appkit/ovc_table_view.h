// OVCTableView: a table view that offers every key press, and every key combination that could
// be a shortcut, to a key delegate before it handles them itself, so a pane can react to Delete,
// Return or Space without subclassing the table.
//
//  1. A key press (other than of a modifier key alone) goes to the delegate's keyDown first; when
//  that answers true the table does
//     nothing more with it, otherwise the table handles it as QTableView does (arrows move the
//     selection, and so on).
//  2. A key combination with Ctrl or Meta (Command or Control) held is offered to the delegate's
//     performKeyEquivalent before the window's shortcuts: true consumes it (no shortcut fires and
//     the key press does not follow), false lets the window's shortcuts and menus have it, and
//     QTableView's own handling of shortcut overrides is then skipped.
//  3. A delegate answers std::nullopt for a method it does not implement; the table then behaves
//     exactly as QTableView. The delegate is any QObject that implements OVCTableViewDelegate,
//     looked up at every key; it is not owned, and one that goes away leaves a plain table.
//
// Main thread only.
#pragma once

#include <QPointer>
#include <QTableView>
#include <optional>

class QKeyEvent;

namespace ov {

class OVCTableViewDelegate {
public:
    virtual ~OVCTableViewDelegate() = default;
    // Whether the delegate handled the key press; nullopt when it does not take key presses.
    virtual std::optional<bool> keyDown(QKeyEvent* event, QAbstractItemView* view) {
        (void)event;
        (void)view;
        return std::nullopt;
    }
    // The view's answer to a shortcut key; nullopt when the delegate does not take them.
    virtual std::optional<bool> performKeyEquivalent(QKeyEvent* event, QAbstractItemView* view) {
        (void)event;
        (void)view;
        return std::nullopt;
    }
};

class OVCTableView : public QTableView {
    Q_OBJECT
public:
    explicit OVCTableView(QWidget* parent = nullptr);

    // `delegate` should implement OVCTableViewDelegate; any other object leaves a plain table.
    void setKeyDelegate(QObject* delegate) { m_keyDelegate = delegate; }
    [[nodiscard]] QObject* keyDelegate() const { return m_keyDelegate; }

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    [[nodiscard]] OVCTableViewDelegate* delegate() const;

    QPointer<QObject> m_keyDelegate;
    // The key press that follows a shortcut the delegate consumed.
    std::optional<std::pair<int, Qt::KeyboardModifiers>> m_consumedKey;
};

} // namespace ov
