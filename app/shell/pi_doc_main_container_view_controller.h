// The pane container of a document window: holds the panes of the window and shows one of them
// at a time, without tabs and without a transition. The window gives the container a maker for
// each of its eleven panes; a pane is made the first time it is asked for (pane(), which the
// window's switch actions and the sidebar use to bring it to the front with selectPane()), so a
// pane the user never looks at costs nothing. The container never decides by itself which pane
// to show; until a pane is selected, the first pane made is in front.
//
// The container owns the panes in it: installing a pane into a slot that holds one removes and
// deletes the old pane, and the new pane's page stands last. A pane made or installed while the
// window is shown takes its place in the window's keyboard focus chain after the panes already
// there, as if it had been made with them: Tab from the sidebar reaches the pane in front before
// the toolbar.
//
// Thread rules: GUI thread only (the public members assert it in debug builds). Nothing fails:
// selecting a pane that is not installed changes nothing; a slot with no maker and no pane
// stays empty.
#pragma once

#include <QStackedWidget>
#include <array>
#include <functional>

namespace cw {

class PIDocViewController;

class PIDocMainContainerViewController : public QStackedWidget {
    Q_OBJECT

public:
    // The container's slots, in the sidebar's order.
    enum class Slot {
        installerSettings,
        buildLog,
        installerChoices,
        installerScript,
        packageSettings,
        fileList,
        windowSettings,
        contentWelcome,
        contentReadMe,
        contentLicense,
        contentSummary,
    };
    static constexpr std::size_t kSlotCount = 11;

    // Makes a slot's pane, attached to its window; the container takes it.
    using PaneMaker = std::function<PIDocViewController*()>;

    explicit PIDocMainContainerViewController(QWidget* parent = nullptr);

    // How the pane of `slot` is made when it is first asked for.
    void setPaneMaker(Slot slot, PaneMaker maker);
    // The pane of `slot`, made now if it has not been made yet.
    [[nodiscard]] PIDocViewController* pane(Slot slot);
    // The pane of `slot` if it has been made, else null; makes nothing.
    [[nodiscard]] PIDocViewController* madePane(Slot slot) const;
    void setPane(Slot slot, PIDocViewController* pane);

    // Brings `pane` to the front; a pane that is not installed changes nothing.
    void selectPane(PIDocViewController* pane);
    [[nodiscard]] PIDocViewController* selectedPane() const;

private:
    // Adds `pane`'s page and moves its controls in the focus chain after the container's others.
    void addPane(PIDocViewController* pane);

    std::array<PIDocViewController*, kSlotCount> m_panes{};
    std::array<PaneMaker, kSlotCount> m_makers{};
};

} // namespace cw
