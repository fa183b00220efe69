/*
 * Turns the sidebar's row selection into the pane shown, and its deletions into edits of the
 * installer. An edit changes copies of components and hands them to the document's editor; the
 * rows are not touched by it but follow through a refresh. A refresh remembers the selected items
 * by value, lets the model change its rows while selection handling is held back, then finds the
 * items again and shows their pane. A counter, raised when a component change is posted and zeroed
 * by a refresh, tells the delayed notice whether work is left. Refreshing and showing panes need
 * an attached window controller.
 */
#include "app/shell/pi_doc_main_sidebar_view_controller.h"

#include "app/document/pi_document.h"
#include "app/model/pkg_installer.h"
#include "app/shell/pi_doc_build_session.h"
#include "app/shell/pi_doc_pane_switcher.h"
#include "app/shell/pi_doc_toolbar_controller.h"
#include "app/shell/pi_doc_window_controller.h"
#include "app/shell/sidebar_model.h"
#include "app/shell/sidebar_row_delegate.h"
#include "appkit/ovc_table_view.h"
#include "appkit/workspace.h"
#include "foundation/main_queue.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QVBoxLayout>
#include <map>

namespace cw {

namespace {

// The height of a payload item's row.
const int kUniformRowHeight = sidebar::rowHeight(sidebar::File{});

} // namespace

using namespace sidebar;

// The model is owned through its parent; the table is made without one and becomes a child when
// the layout, already installed on this widget, takes it.
PIDocMainSidebarViewController::PIDocMainSidebarViewController(QWidget* parent)
    : PIDocViewController(parent), m_model(new SidebarModel(this)),
      m_itemsTableView(new ov::OVCTableView) {
    OV_ASSERT_MAIN_THREAD();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_itemsTableView);

    ov::OVCTableView* table = m_itemsTableView;
    // Setting the model gives the table a new selection model, so this has to come before the
    // connection to selectionModel() below, which would otherwise listen to the wrong object.
    table->setModel(m_model);
    table->setItemDelegate(new SidebarRowDelegate(table));
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Tab leaves the sidebar for the next control, as everywhere else; the arrow keys walk the
    // rows (a table's Tab would walk them too, switching panes on the way).
    table->setTabKeyNavigation(false);
    table->setShowGrid(false);
    table->setFrameShape(QFrame::NoFrame);
    table->setWordWrap(false);
    table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    table->horizontalHeader()->hide();
    table->horizontalHeader()->setStretchLastSection(true);
    table->verticalHeader()->hide();
    // The header raises a smaller section size to its minimum, which comes from the style by
    // default; a minimum of 1 lets low rows keep the height that rowHeight() gives them.
    table->verticalHeader()->setMinimumSectionSize(1);
    // Every row has the height of a payload item's row, the rows that are most numerous; the
    // few others (groups, gaps, the installer) are set one by one.
    table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table->verticalHeader()->setDefaultSectionSize(kUniformRowHeight);
    // Resizes only rows whose height differs, so a change that leaves the kinds of rows alone
    // costs no layout work.
    const auto setRowHeights = [this](int first, int last) {
        for (int row = first; row <= last; ++row) {
            const ListItem* item = m_model->item(row);
            if (item && m_itemsTableView->rowHeight(row) != rowHeight(*item))
                m_itemsTableView->setRowHeight(row, rowHeight(*item));
        }
    };
    // Rows that came get their heights, and so do rows that became another kind of row in
    // place ("No Files" giving way to a file); the others keep theirs.
    connect(
        m_model, &QAbstractItemModel::rowsInserted, this,
        [setRowHeights](const QModelIndex&, int first, int last) { setRowHeights(first, last); });
    connect(m_model, &QAbstractItemModel::dataChanged, this,
            [setRowHeights](const QModelIndex& topLeft, const QModelIndex& bottomRight) {
                setRowHeights(topLeft.row(), bottomRight.row());
            });
    // A reset covers all rows. With an empty model the last row is -1, so the loop does not run.
    connect(m_model, &QAbstractItemModel::modelReset, this,
            [this, setRowHeights] { setRowHeights(0, m_model->rowCount() - 1); });
    // A source list: the window's colour, not a field's.
    table->viewport()->setBackgroundRole(QPalette::Window);
    // This fires for selections made by code as well as by the user, which is how selectRows() and
    // selectBuildLog() get their pane shown without asking for it.
    connect(table->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { tableViewSelectionDidChange(); });
    // Mouse and drag events of a scroll area arrive at its viewport, not at the table itself, so
    // eventFilter() has to watch the viewport.
    table->viewport()->installEventFilter(this);
    // Payload items are dragged as copies; drops are handled in the drag events.
    m_model->pasteboardWriter = [this](const std::vector<int>& rows) {
        return pasteboardWriter(rows);
    };
    table->setDragDropMode(QAbstractItemView::DragDrop);
    table->setDefaultDropAction(Qt::CopyAction);
    table->setKeyDelegate(this);
    table->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(table, &QWidget::customContextMenuRequested, this, [this](const QPoint& position) {
        // The position is in viewport coordinates, as indexAt() expects. Below the last row the
        // index is invalid and the row is -1.
        const int row = m_itemsTableView->indexAt(position).row();
        // The menu has no parent, so the pointer frees it here; exec() returns only after the
        // chosen action has run.
        std::unique_ptr<QMenu> menu(makeContextMenu(row));
        if (!menu->isEmpty())
            menu->exec(m_itemsTableView->viewport()->mapToGlobal(position));
    });
}

std::optional<bool> PIDocMainSidebarViewController::keyDown(QKeyEvent* event, QAbstractItemView*) {
    OV_ASSERT_MAIN_THREAD();
    // Only the key is compared, not its modifiers, so Delete with a modifier held is treated like
    // Delete alone.
    if (event->key() != Qt::Key_Backspace && event->key() != Qt::Key_Delete)
        return false;
    if (!canDeleteSelection())
        return false;
    deleteSelection();
    return true;
}

bool PIDocMainSidebarViewController::canDeleteSelection() const {
    OV_ASSERT_MAIN_THREAD();
    const std::vector<int> rows = selectedRows();
    // all_of() is true for an empty range: without this check no selection would pass as "all
    // files", and deleteSelection() would call front() on an empty vector.
    if (rows.empty())
        return false;
    // A row without an item fails the test. Since all rows must be of one kind, a selection that
    // mixes files and packages passes neither test below.
    const auto all = [&](auto isKind) {
        return std::all_of(rows.begin(), rows.end(), [&](int row) {
            const ListItem* item = m_model->item(row);
            return item && isKind(*item);
        });
    };
    if (all([](const ListItem& item) { return std::holds_alternative<File>(item); }))
        return true;
    return all([](const ListItem& item) { return std::holds_alternative<Package>(item); }) &&
           listItems().componentCount >= 2;
}

// The check at the top ensures that the rows are not empty, have items and are of one kind. The
// first row therefore decides for all of them, and the unchecked dereferences and std::get calls
// below rely on it.
void PIDocMainSidebarViewController::deleteSelection() {
    OV_ASSERT_MAIN_THREAD();
    if (!canDeleteSelection())
        return;
    const std::vector<int> rows = selectedRows();
    PkgInstaller& installer = this->installer();
    if (std::holds_alternative<File>(*m_model->item(rows.front()))) {
        // Holds one edited copy per component, so that several removals from one component add up
        // in the same copy. With files a and b of component X and file c of Y selected, X is
        // fetched once and loses both files, Y loses one, and a single commit carries the two
        // components.
        std::map<std::string, PkgComponent> changed;
        for (int row : rows) {
            // The reference points into the model's rows. It and the row numbers hold throughout
            // the loop because nothing is committed until the loop has ended.
            const File& file = std::get<File>(*m_model->item(row));
            auto found = changed.find(file.componentUID);
            if (found == changed.end()) {
                // A component that the installer no longer has is skipped; its rows are merely out
                // of date.
                std::optional<PkgComponent> component = installer.component(file.componentUID);
                if (!component)
                    continue;
                found = changed.emplace(file.componentUID, std::move(*component)).first;
            }
            found->second.removeFile(file.fileUID);
        }
        std::vector<PkgComponent> components;
        for (auto& [uid, component] : changed)
            components.push_back(std::move(component));
        // Empty when none of the components was found; then no edit is made at all.
        if (!components.empty())
            commitComponents(components);
        return;
    }
    // For packages the uids are collected first and the installer's list is then filtered by them,
    // so the components that stay keep their order.
    std::set<std::string> removed;
    for (int row : rows)
        removed.insert(std::get<Package>(*m_model->item(row)).componentUID);
    std::vector<PkgComponent> remaining;
    for (const PkgComponent& component : installer.components()) {
        if (!removed.count(component.uid))
            remaining.push_back(component);
    }
    // The editor's notice refreshes the sidebar.
    document().editor().replaceComponents(std::move(remaining), {});
}

// The result is never null: for a row without an item, or one that is not a file, it is a menu
// without actions, which the caller recognises with isEmpty().
QMenu* PIDocMainSidebarViewController::makeContextMenu(int row) {
    OV_ASSERT_MAIN_THREAD();
    auto* menu = new QMenu;
    const ListItem* item = m_model->item(row);
    if (!item || !std::holds_alternative<File>(*item))
        return menu;
    // The actions capture a copy of the uid, not the item or its row, because the rows may be
    // remade while the menu is open.
    const std::string fileUID = std::get<File>(*item).fileUID;
    menu->addAction(tr("Show in File Manager"), this,
                    [this, fileUID] { showItemInFinder(fileUID); });
    menu->addAction(tr("Remove"), this, [this, fileUID] { removeItem(fileUID); });
    return menu;
}

// Does nothing when the installer has no such file or when the file's source yields no path.
void PIDocMainSidebarViewController::showItemInFinder(const std::string& fileUID) {
    OV_ASSERT_MAIN_THREAD();
    const std::optional<PkgComponentFile> file = installer().componentFile(fileUID);
    if (!file)
        return;
    if (const std::optional<std::filesystem::path> url = file->source.url())
        ov::Workspace::shared().revealFile(QString::fromStdString(url->string()));
}

// Looks the component up by the file's uid instead of the selection, since a context menu can be
// opened on a row that is not selected.
void PIDocMainSidebarViewController::removeItem(const std::string& fileUID) {
    OV_ASSERT_MAIN_THREAD();
    std::optional<PkgComponent> component = installer().componentContainingFileUID(fileUID);
    if (!component)
        return;
    component->removeFile(fileUID);
    commitComponent(*component);
}

void PIDocMainSidebarViewController::commitComponent(const PkgComponent& component) {
    OV_ASSERT_MAIN_THREAD();
    commitComponents({component});
}

void PIDocMainSidebarViewController::commitComponents(const std::vector<PkgComponent>& components) {
    OV_ASSERT_MAIN_THREAD();
    // The sidebar only ever removes payload items here; the window refreshes it on the notice.
    document().editor().updateComponents(components, {}, InstallerChange::Kind::files);
}

bool PIDocMainSidebarViewController::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_itemsTableView->viewport() && handleDragEvent(event))
        return true;
    if (watched == m_itemsTableView->viewport() && event->type() == QEvent::MouseButtonPress) {
        // Qt leaves the selection alone on a press on a row that cannot be selected; here such
        // a click selects nothing.
        const auto* press = static_cast<QMouseEvent*>(event);
        // The event was sent to the viewport, so its position can go to indexAt() unconverted.
        const QModelIndex index = m_itemsTableView->indexAt(press->position().toPoint());
        const ListItem* item = m_model->item(index.row());
        // A press on the empty area below the rows has an invalid index and is left to the table.
        // Only real rows that cannot be selected are handled here.
        if (index.isValid() && item && !isSelectable(*item)) {
            selectRows({});
            return true;
        }
    }
    return PIDocViewController::eventFilter(watched, event);
}

PIDocMainSidebarViewController::~PIDocMainSidebarViewController() = default;

const ListItems& PIDocMainSidebarViewController::listItems() const {
    OV_ASSERT_MAIN_THREAD();
    return m_model->listItems();
}

std::vector<int> PIDocMainSidebarViewController::selectedRows() const {
    OV_ASSERT_MAIN_THREAD();
    std::vector<int> rows;
    for (const QModelIndex& index : m_itemsTableView->selectionModel()->selectedRows())
        rows.push_back(index.row());
    // The selection model promises no order; sorting makes the first entry the topmost row and
    // gives callers the items from top to bottom.
    std::sort(rows.begin(), rows.end());
    return rows;
}

// Returns copies, which outlive the rows they came from; restoreSelection() compares them with the
// new rows.
std::vector<ListItem> PIDocMainSidebarViewController::selectedItems() const {
    std::vector<ListItem> items;
    for (int row : selectedRows()) {
        if (const ListItem* item = m_model->item(row))
            items.push_back(*item);
    }
    return items;
}

void PIDocMainSidebarViewController::refresh() {
    OV_ASSERT_MAIN_THREAD();
    m_componentChangesSinceRefresh = 0;
    const std::vector<ListItem> remembered = selectedItems();
    PkgInstaller& installer = this->installer();
    // Removing or changing rows can alter the selection midway. The flag keeps such a passing
    // selection from switching panes; the toolbar is still validated.
    m_ignoreSelectionChangeInTableView = true;
    m_model->setListItems(
        makeListItems(installer,
                      docWindowControllerOf(*this)->buildSession().buildProcess() != nullptr),
        installer);
    // Cleared before the selection is restored, so that user selections from here on are handled
    // again.
    m_ignoreSelectionChangeInTableView = false;
    restoreSelection(remembered);
}

// An edit observed by the sidebar counts as 1 and takes the short way; a count of 2 means a second
// change, whose rows only refresh() would bring up to date.
void PIDocMainSidebarViewController::refreshComponent(
    const std::string& componentUID, const std::vector<std::string>& changedFileUIDs) {
    OV_ASSERT_MAIN_THREAD();
    // The edit posted one change of the components; another one (or a sidebar that is not
    // watching them) may have left other rows behind.
    if (m_componentChangesSinceRefresh > 1 || m_viewObservers.empty()) {
        refresh();
        return;
    }
    const std::vector<ListItem> remembered = selectedItems();
    m_ignoreSelectionChangeInTableView = true;
    const bool refreshed = m_model->setComponentItems(componentUID, installer(), changedFileUIDs);
    m_ignoreSelectionChangeInTableView = false;
    // The model could not update the component's rows in place. refresh() then starts over,
    // including remembering the selection and resetting the counter.
    if (!refreshed) {
        refresh();
        return;
    }
    // Reset only once the rows are current, so that the delayed notice of this edit finds 0 and
    // does not rebuild them.
    m_componentChangesSinceRefresh = 0;
    restoreSelection(remembered);
}

void PIDocMainSidebarViewController::restoreSelection(const std::vector<ListItem>& remembered) {
    const std::vector<ListItem>& items = m_model->listItems().items;
    // Finds an item by equality, so a row that has moved is found at its new place.
    const auto rowOf = [&items](const ListItem& item) -> std::optional<int> {
        const auto found = std::find(items.begin(), items.end(), item);
        if (found == items.end())
            return std::nullopt;
        return static_cast<int>(found - items.begin());
    };
    std::set<int> rows;
    for (const ListItem& item : remembered) {
        if (std::optional<int> row = rowOf(item))
            rows.insert(*row);
    }
    // Only a lone selection gets a substitute. When several rows were selected and all went away,
    // the selection becomes empty.
    if (rows.empty() && remembered.size() == 1) {
        if (const auto* file = std::get_if<File>(&remembered.front())) {
            // The selected file went away: its component's first file takes its place.
            const PkgComponent* component = installer().findComponent(file->componentUID);
            // If file b was selected and a and c remain, a is chosen; if no file remains, the "No
            // Files" row is. If the component itself is gone, that row is not in the list either
            // and nothing is selected.
            ListItem replacement = NoPackageFiles{file->componentUID};
            if (component && !component->files.empty())
                replacement = File{file->componentUID, component->files.front().uid};
            if (std::optional<int> row = rowOf(replacement))
                rows.insert(*row);
        }
    }
    selectRows(rows);
    // Called explicitly because reselecting the same rows emits no selectionChanged, while the
    // pane may still have to show changed contents.
    showPaneForSelection();
}

void PIDocMainSidebarViewController::selectRows(const std::set<int>& rows) {
    OV_ASSERT_MAIN_THREAD();
    QItemSelection selection;
    // The first row that can be selected, not the first one asked for: for rows 3 and 5 with 3 not
    // selectable, it is 5. It stays -1 when none qualifies.
    int first = -1;
    for (int row : rows) {
        const ListItem* item = m_model->item(row);
        if (!item || !isSelectable(*item))
            continue;
        const QModelIndex index = m_model->index(row);
        selection.select(index, index);
        if (first < 0)
            first = row;
    }
    QItemSelectionModel* selectionModel = m_itemsTableView->selectionModel();
    // Moves the current index, from which the arrow keys continue, without touching the selection.
    // The selection is then replaced in one step, so listeners do not see it cleared in between.
    // An empty set clears the selection and leaves the current index where it was.
    if (first >= 0)
        selectionModel->setCurrentIndex(m_model->index(first), QItemSelectionModel::NoUpdate);
    selectionModel->select(selection,
                           QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

// Searches the rows as last built, so the log's row must have been added by a refresh first.
// Without it the selection stays as it is.
void PIDocMainSidebarViewController::selectBuildLog() {
    OV_ASSERT_MAIN_THREAD();
    const std::vector<ListItem>& items = listItems().items;
    const auto found = std::find(items.begin(), items.end(), ListItem(BuildLog{}));
    if (found != items.end())
        selectRows({static_cast<int>(found - items.begin())});
}

std::optional<std::string> PIDocMainSidebarViewController::selectedComponentUID() const {
    OV_ASSERT_MAIN_THREAD();
    const std::vector<int> rows = selectedRows();
    // Two selected files of the same component also give none: the number of rows counts, not the
    // number of components.
    if (rows.size() != 1)
        return std::nullopt;
    const ListItem* item = m_model->item(rows.front());
    return item ? componentUID(*item) : std::nullopt;
}

void PIDocMainSidebarViewController::tableViewSelectionDidChange() {
    validateToolbar();
    if (m_ignoreSelectionChangeInTableView)
        return;
    showPaneForSelection();
}

void PIDocMainSidebarViewController::validateToolbar() {
    // The selection can change while the sidebar has no window controller, or its window no
    // toolbar yet; both are checked for that reason.
    if (docWindowControllerOf(*this)) {
        if (PIDocToolbarController* toolbar = docWindowControllerOf(*this)->toolbarController())
            toolbar->validateVisibleItems();
    }
}

void PIDocMainSidebarViewController::showPaneForSelection() {
    OV_ASSERT_MAIN_THREAD();
    validateToolbar();
    std::vector<ListItem> selection;
    for (int row : selectedRows()) {
        const ListItem* item = m_model->item(row);
        // A selected row without an item leaves the pane in front as it is, rather than switching
        // for part of the selection.
        if (!item)
            return;
        selection.push_back(*item);
    }
    docWindowControllerOf(*this)->paneSwitcher().showPaneFor(selection);
}

void PIDocMainSidebarViewController::updateInstallerRow() {
    OV_ASSERT_MAIN_THREAD();
    m_model->updateInstallerRow(installer());
}

// The observers are registered without an object and so hear the notices of other documents'
// installers too; comparing addresses picks out this document's.
bool PIDocMainSidebarViewController::ownsInstaller(const ov::Notification& notification) const {
    // The installer is looked up afresh: the document may have replaced it.
    return docWindowControllerOf(*this) && notification.object == &installer();
}

void PIDocMainSidebarViewController::viewWillAppear() {
    m_buildProcessObservation =
        connect(&docWindowControllerOf(*this)->buildSession(),
                &PIDocBuildSession::buildProcessChanged, this, [this] { refresh(); });
    auto& center = ov::NotificationCenter::defaultCenter();
    // Delivered on the main queue, after the change that posted them has finished: rebuilding
    // the rows at once would reselect and reload the pane that is still committing the change.
    // The window refreshes the sidebar at once after most edits; the notice then finds the rows
    // current and does not build them a second time.
    m_viewObservers.push_back(center.addObserver(PkgInstaller::ComponentsDidChange(), nullptr,
                                                 std::nullopt,
                                                 [this](const ov::Notification& notification) {
                                                     // This observer has no queue and counts at the
                                                     // moment of posting, so that a refresh made right
                                                     // after the edit can reset the count before the
                                                     // queued observer below runs.
                                                     if (ownsInstaller(notification))
                                                         ++m_componentChangesSinceRefresh;
                                                 }));
    m_viewObservers.push_back(center.addObserver(
        PkgInstaller::ComponentsDidChange(), nullptr, ov::ObserverQueue::main(),
        [this](const ov::Notification& notification) {
            // Two edits without a refresh raise the count to 2; the first queued notice refreshes
            // and sets it to 0, and the second does nothing.
            if (ownsInstaller(notification) && m_componentChangesSinceRefresh > 0)
                refresh();
        }));
    m_viewObservers.push_back(center.addObserver(PkgInstaller::NameDidChange(), nullptr,
                                                 ov::ObserverQueue::main(),
                                                 [this](const ov::Notification& notification) {
                                                     if (ownsInstaller(notification))
                                                         updateInstallerRow();
                                                 }));
    // Catches up with changes made while nothing was observed, and makes the rows that the
    // selection below refers to.
    refresh();
    // Row 1 is the installer; with a build it is the gap after "Build Log", so nothing is
    // selected and the installer's settings show.
    selectRows({1});
}

// Undoes the registrations of viewWillAppear(), so that appearing again does not count or refresh
// twice. The empty vector also tells refreshComponent() that changes are not being counted.
void PIDocMainSidebarViewController::viewDidDisappear() {
    m_viewObservers.clear();
    disconnect(m_buildProcessObservation);
}

} // namespace cw
