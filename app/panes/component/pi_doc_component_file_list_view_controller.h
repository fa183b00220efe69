// The pane that shows the payload of one component: its files and folders with their install
// destinations, in a table that takes Finder drops. Edits come from the table controller as
// changes to the current component and are committed with undo (ComponentEditingPane).
// The edits of one turn of the event loop show together, at the end of that turn, and change
// only the rows concerned.
//
// Thread rules: GUI thread only. Nothing throws.
#pragma once

#include "app/panes/component/component_editing_pane.h"

namespace cw {

class PIDocComponentFilesTableViewController;

class PIDocComponentFileListViewController : public ComponentEditingPane {
    Q_OBJECT

public:
    explicit PIDocComponentFileListViewController(QWidget* parent = nullptr);
    ~PIDocComponentFileListViewController() override;

    [[nodiscard]] PIDocComponentFilesTableViewController* filesTableViewController() const {
        return m_filesTableViewController;
    }

    // Shows the component named by componentUID (nothing but the add row without one); rows of
    // the same component that did not change stay as they are.
    void refresh() override;

protected:
    void viewWillAppear() override;
    void viewDidDisappear() override;
    void componentDidChange() override;

private:
    PIDocComponentFilesTableViewController* m_filesTableViewController;
    bool m_refreshPending = false;
};

} // namespace cw
