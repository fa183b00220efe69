/*
 * Drives a document window from tests without a user, and prepares the files and tools they need.
 * A test fills m_document and calls openWindow, which sets m_window; the sidebar helpers all go
 * through that pointer, so they work only afterwards. Rows are compared as short strings made by
 * describe, and a row's place in that list is its index in the table. Work left in the main queue
 * or in Qt's event loop runs only when settle or settleUntil turns them, so checks on its results
 * come after one of these.
 */
#include "app/shell/tests/document_window_test_support.h"

#include "appkit/ovc_table_view.h"
#include "foundation/main_queue.h"
#include "foundation/overloaded.h"

#include <QCoreApplication>
#include <QItemSelectionModel>
#include <fstream>
#include <thread>
#include <unistd.h>

namespace cw::test {

// There is one lambda for each kind of row and no catch-all, so a new kind needs a name here
// before this compiles. std::visit requires one return type throughout, hence the explicit
// std::string on lambdas that return a literal.
std::string describe(const sidebar::ListItem& item) {
    using namespace sidebar;
    return std::visit(
        ov::Overloaded{
            [](const InstallerGroup&) -> std::string { return "Installer:"; },
            [](const Installer&) -> std::string { return "installer"; },
            [](const BuildLog&) -> std::string { return "buildLog"; },
            [](const Choices&) -> std::string { return "choices"; },
            [](const InstallerScript&) -> std::string { return "script"; },
            [](const File& file) { return "file(" + file.componentUID + "/" + file.fileUID + ")"; },
            [](const PackagesGroup&) -> std::string { return "Packages:"; },
            [](const Package& package) { return "package(" + package.componentUID + ")"; },
            [](const NoPackageFiles& none) { return "noFiles(" + none.componentUID + ")"; },
            [](const AppearanceGroup&) -> std::string { return "Appearance:"; },
            [](const Window&) -> std::string { return "window"; },
            [](const Introduction&) -> std::string { return "introduction"; },
            [](const ReadMe&) -> std::string { return "readme"; },
            [](const License&) -> std::string { return "license"; },
            [](const Summary&) -> std::string { return "summary"; },
            [](const TinyGap&) -> std::string { return "gap"; },
        },
        item);
}

std::vector<std::string> describe(const std::vector<sidebar::ListItem>& items) {
    std::vector<std::string> names;
    for (const sidebar::ListItem& item : items)
        names.push_back(describe(item));
    return names;
}

PkgComponent makeComponent(const std::string& uid, const std::vector<std::string>& fileUIDs) {
    PkgComponent component;
    component.uid = uid;
    component.name = uid;
    for (const std::string& fileUID : fileUIDs)
        component.files.emplace_back(fileUID, PkgFileReference(fileUID + ".txt"), "/Applications");
    return component;
}

// The condition is tested before the clock, so one that already holds returns true without running
// anything, and one met in the last turn still counts. The limit is checked only between turns, so
// a task that blocks can overrun it. The short sleep leaves time for other threads and processes.
bool settleUntil(const std::function<bool()>& done, std::chrono::seconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        (void)ov::MainQueue::runDueTasks();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// Links every tool into the folder and then swaps one out. The folder must not already hold these
// names, because create_symlink throws on an existing entry.
std::filesystem::path toolsWithPkgbuild(const std::filesystem::path& folder,
                                        const std::string& script) {
    namespace fs = std::filesystem;
    fs::create_directories(folder);
    for (const auto& entry : fs::directory_iterator(CW_TOOLS_OUTPUT_DIR))
        fs::create_symlink(entry.path(), folder / entry.path().filename());
    // The link has to go before the script is written: opening it for writing would follow it and
    // overwrite the real pkgbuild.
    fs::remove(folder / "pkgbuild");
    std::ofstream(folder / "pkgbuild") << "#!/bin/sh\n" << script;
    // A newly written file is not executable, so the script could not be started without this.
    fs::permissions(folder / "pkgbuild", fs::perms::owner_all);
    return folder;
}

std::filesystem::path exampleDocument() {
    return std::filesystem::path(CW_SOURCE_DIR) / "examples" / "Hello" / "Hello.cratewright";
}

QString screenshotPath(const QString& name) {
    // Resolves the ".." in the path text alone, so "build/bin/../screenshots" becomes
    // "build/screenshots".
    const std::filesystem::path folder =
        (std::filesystem::path(CW_BIN_OUTPUT_DIR) / ".." / "screenshots").lexically_normal();
    std::filesystem::create_directories(folder);
    return QString::fromStdString((folder / (name.toStdString() + ".png")).string());
}

void DocumentWindowTest::SetUp() {
    auto workspace = std::make_unique<ov::RecordingWorkspace>();
    m_workspace = workspace.get();
    ov::Workspace::setShared(std::move(workspace));
}

// The document goes first, as it owns the window, and m_window is invalid from then on. Settling
// next lets work queued by the closing run while the recording workspace and any scripted dialogs
// are still installed. The scratch folder is removed last, and only if the test asked for one.
void DocumentWindowTest::TearDown() {
    m_document.reset();
    settle();
    ov::Workspace::setShared(nullptr);
    if (m_dialogs) {
        ov::Dialogs::setShared(nullptr);
        m_dialogs = nullptr;
    }
    if (!m_scratchFolder.empty())
        std::filesystem::remove_all(m_scratchFolder);
}

void DocumentWindowTest::useScriptedDialogs() {
    auto dialogs = std::make_unique<ov::ScriptedDialogs>();
    m_dialogs = dialogs.get();
    ov::Dialogs::setShared(std::move(dialogs));
}

// Made on the first call, and later calls return the same folder with its contents. Test name and
// process id keep parallel runs apart, and leftovers under that name are cleared first.
const std::filesystem::path& DocumentWindowTest::scratchFolder() {
    if (m_scratchFolder.empty()) {
        const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
        m_scratchFolder =
            std::filesystem::temp_directory_path() /
            ("cw-shell-" + std::string(test->name()) + "-" + std::to_string(::getpid()));
        std::filesystem::remove_all(m_scratchFolder);
        std::filesystem::create_directories(m_scratchFolder);
    }
    return m_scratchFolder;
}

// The cast is unchecked and relies on the document's window controller being a
// PIDocWindowController.
void DocumentWindowTest::openWindow() {
    m_document->showWindows();
    m_window = static_cast<PIDocWindowController*>(m_document->window());
    settle();
}

// An event can queue a task and a task can post an event, so one pass is not enough. Three passes
// cover short chains; anything longer, or work on another thread, needs settleUntil.
void DocumentWindowTest::settle() {
    for (int turn = 0; turn < 3; ++turn) {
        (void)ov::MainQueue::runDueTasks();
        QCoreApplication::processEvents();
    }
}

PIDocMainSidebarViewController& DocumentWindowTest::sidebar() const {
    return *m_window->mainSidebarViewController();
}

std::vector<std::string> DocumentWindowTest::rows() const {
    return describe(sidebar().listItems().items);
}

std::vector<std::string> DocumentWindowTest::selectedRows() const {
    std::vector<std::string> names;
    const auto& items = sidebar().listItems().items;
    for (int row : sidebar().selectedRows())
        names.push_back(describe(items[static_cast<std::size_t>(row)]));
    return names;
}

// Compares the whole description and returns -1 if nothing matches. For descriptions that occur
// more than once, such as "gap", it finds the first.
int DocumentWindowTest::rowOf(const std::string& row) const {
    const std::vector<std::string> all = rows();
    const auto found = std::find(all.begin(), all.end(), row);
    return found == all.end() ? -1 : static_cast<int>(found - all.begin());
}

// A missing row fails the test but only leaves this helper, so the caller carries on. The
// selection is replaced through the selection model, so its change signals are sent, but no mouse
// event is and the current index stays as it was.
void DocumentWindowTest::select(const std::string& row) {
    const int index = rowOf(row);
    ASSERT_GE(index, 0) << row;
    QAbstractItemView* table = sidebar().itemsTableView();
    table->selectionModel()->select(table->model()->index(index, 0),
                                    QItemSelectionModel::ClearAndSelect |
                                        QItemSelectionModel::Rows);
}

} // namespace cw::test
