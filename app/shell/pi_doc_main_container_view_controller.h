// The pane container of a document window: holds every pane of the window and shows one of them
// at a time, without tabs and without a transition. The window installs its eleven panes once;
// afterwards the window's switch actions and the sidebar bring a pane to the front with
// selectPane(). The container never decides by itself which pane to show; until a pane is
// selected, the first installed pane is in front.
//
// The container owns the panes installed in it: installing a pane into a slot that holds one
// removes and deletes the old pane, and the new pane's page stands last.
//
// Thread rules: GUI thread only (the public members assert it in debug builds). Nothing fails:
// selecting a pane that is not installed changes nothing.
#pragma once

#include <QStackedWidget>
#include <array>

namespace cw {

class PIDocViewController;

class PIDocMainContainerViewController : public QStackedWidget {
    Q_OBJECT

public:
    // The container's slots, in the order the window installs its panes.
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

    explicit PIDocMainContainerViewController(QWidget* parent = nullptr);

    [[nodiscard]] PIDocViewController* pane(Slot slot) const;
    void setPane(Slot slot, PIDocViewController* pane);

    // Brings `pane` to the front; a pane that is not installed changes nothing.
    void selectPane(PIDocViewController* pane);
    [[nodiscard]] PIDocViewController* selectedPane() const;

private:
    std::array<PIDocViewController*, kSlotCount> m_panes{};
};

} // namespace cw
