// The toolbar of a document window: from left to right the Add menu and the Remove button above
// the sidebar (pushed against its right edge), a separator over the sidebar's divider, Help, the
// status display centred over the whole window, and Build at the right end. Items show icons
// only; each item's tool tip reads the same as its label. The user cannot rearrange or hide the
// items, and no item is ever shown as selected.
//
// Items act on others: Add opens the menu its window fills, Remove acts on the sidebar's
// selection, Help opens the user guide through the application delegate, and Build starts a build
// of the window's document.
//
// Thread rules: GUI thread only (the public members assert it in debug builds). The window must
// outlive the controller (it owns it).
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <vector>

class QToolBar;
class QWidget;

namespace cw {

class PIDocToolbarLCDView;
class PIDocWindowController;
class ToolbarStrip;

class PIDocToolbarController : public QObject {
    Q_OBJECT

public:
    static constexpr const char* kToolbarIdentifier = "cratewright.document.toolbar";
    static constexpr const char* kAddItem = "add";
    static constexpr const char* kRemoveItem = "remove";
    static constexpr const char* kStatusItem = "lcdView";
    static constexpr const char* kBuildItem = "build";
    static constexpr const char* kHelpItem = "help";
    // Made by the toolbar itself.
    static constexpr const char* kFlexibleSpaceItem = "flexibleSpace";
    static constexpr const char* kSidebarTrackingSeparatorItem = "sidebarTrackingSeparator";

    // Builds the toolbar and installs it on the window.
    explicit PIDocToolbarController(PIDocWindowController* windowController);
    ~PIDocToolbarController() override;

    // The nine entries of every document toolbar, in order.
    [[nodiscard]] static std::vector<QString> defaultItemIdentifiers();
    // A new item for one of the five custom identifiers; null for any other.
    [[nodiscard]] QWidget* makeItem(const QString& identifier);

    // The toolbar's first item with this identifier, or null.
    [[nodiscard]] QWidget* toolbarItemWith(const QString& identifier) const;
    // The status display, or null when the "lcdView" item holds something else.
    [[nodiscard]] PIDocToolbarLCDView* lcdView() const;
    [[nodiscard]] QToolBar* toolbar() const { return m_toolbar; }

    // Enables the items whose commands can act now.
    void validateVisibleItems();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<PIDocWindowController> m_docWindowController;
    QToolBar* m_toolbar = nullptr;
    ToolbarStrip* m_strip = nullptr;
};

} // namespace cw
