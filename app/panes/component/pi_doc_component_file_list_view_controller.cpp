#include "app/panes/component/pi_doc_component_file_list_view_controller.h"

#include "app/panes/component/drop_list_view.h"
#include "app/panes/component/pi_doc_component_files_table_view_controller.h"

#include <QPointer>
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
    m_filesTableViewController->setComponent(currentComponent());
}

void PIDocComponentFileListViewController::viewWillAppear() {
    ComponentEditingPane::viewWillAppear();
    QPointer<PIDocComponentFileListViewController> pane(this);
    m_filesTableViewController->updateComponentHandler = [pane](const PkgComponent& component) {
        if (pane)
            pane->updateComponent(component);
    };
    refresh();
}

void PIDocComponentFileListViewController::viewDidDisappear() {
    m_filesTableViewController->updateComponentHandler = nullptr;
    ComponentEditingPane::viewDidDisappear();
}

} // namespace cw
