/*
 * Joins the payload table to the pane's current component. Edits leave the table controller
 * through editComponentHandler, which is set only while the pane is shown, and go to
 * editComponent(). The change comes back as componentDidChange(), which queues one refresh() for
 * the whole turn of the event loop. m_refreshPending ties the two together: the first change sets
 * it, and whichever refresh runs first clears it.
 */
#include "app/panes/component/pi_doc_component_file_list_view_controller.h"

#include "app/model/pkg_installer.h"
#include "app/panes/component/drop_list_view.h"
#include "app/panes/component/pi_doc_component_files_table_view_controller.h"

#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

namespace cw {

PIDocComponentFileListViewController::PIDocComponentFileListViewController(QWidget* parent)
    : ComponentEditingPane(parent),
      m_filesTableViewController(new PIDocComponentFilesTableViewController(this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_filesTableViewController->filesTableView());
}

PIDocComponentFileListViewController::~PIDocComponentFileListViewController() = default;

void PIDocComponentFileListViewController::refresh() {
    m_refreshPending = false;
    // Looked up anew at each refresh instead of keeping a pointer into the installer. installer()
    // is asked only when there is a uid and a window controller.
    const PkgComponent* component =
        componentUID && docWindowController() ? installer().findComponent(*componentUID) : nullptr;
    m_filesTableViewController->setComponent(component);
}

// Three edits in one turn queue one timer. If refresh() is called directly before it fires, the
// flag is already down and the timer does nothing.
void PIDocComponentFileListViewController::componentDidChange() {
    if (m_refreshPending)
        return;
    m_refreshPending = true;
    QPointer<PIDocComponentFileListViewController> pane(this);
    QTimer::singleShot(0, this, [pane] {
        if (pane && pane->m_refreshPending)
            pane->refresh();
    });
}

void PIDocComponentFileListViewController::viewWillAppear() {
    ComponentEditingPane::viewWillAppear();
    QPointer<PIDocComponentFileListViewController> pane(this);
    // The handler holds a guarded pointer, so a call after the pane is gone does nothing.
    m_filesTableViewController->editComponentHandler =
        [pane](const PIDocComponentFilesTableViewController::ComponentEdit& edit) {
            if (pane)
                pane->editComponent(edit);
        };
    // Fills the table at once, and thereby also settles a refresh still pending.
    refresh();
}

void PIDocComponentFileListViewController::viewDidDisappear() {
    // Cuts the way from the table to the document until viewWillAppear() sets the handler again.
    m_filesTableViewController->editComponentHandler = nullptr;
    ComponentEditingPane::viewDidDisappear();
}

} // namespace cw
