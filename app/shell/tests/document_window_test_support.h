// Test support for the document window: a project document with its window on the offscreen
// platform, a recording workspace, and readable names for sidebar rows.
#pragma once

#include "app/document/pi_document.h"
#include "app/shell/pi_doc_build_session.h"
#include "app/shell/pi_doc_edit_commands.h"
#include "app/shell/pi_doc_main_sidebar_view_controller.h"
#include "app/shell/pi_doc_pane_switcher.h"
#include "app/shell/pi_doc_window_controller.h"
#include "appkit/tests/scripted_dialogs.h"
#include "appkit/workspace.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace cw::test {

// "installer", "file(A/a1)", "package(B)", "noFiles(A)", "gap", …
[[nodiscard]] std::string describe(const sidebar::ListItem& item);
[[nodiscard]] std::vector<std::string> describe(const std::vector<sidebar::ListItem>& items);

// A component named and identified `uid` with files `fileUIDs` (sources "<file uid>.txt").
[[nodiscard]] PkgComponent makeComponent(const std::string& uid,
                                         const std::vector<std::string>& fileUIDs);

// Runs the main queue and Qt's events until `done` holds (true) or `limit` has passed (false).
bool settleUntil(const std::function<bool()>& done,
                 std::chrono::seconds limit = std::chrono::seconds(120));

// A folder `folder` of our packaging tools in which pkgbuild is the shell script `script`;
// returns the folder, for CRATEWRIGHT_TOOLS_DIR.
std::filesystem::path toolsWithPkgbuild(const std::filesystem::path& folder,
                                        const std::string& script);

// The bundled example project, examples/Hello/Hello.cratewright in the source tree.
[[nodiscard]] std::filesystem::path exampleDocument();

// Where screenshots go: <build folder>/screenshots/<name>.png.
[[nodiscard]] QString screenshotPath(const QString& name);

class DocumentWindowTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Answers every dialog from a script (m_dialogs) until the test ends.
    void useScriptedDialogs();
    // An empty folder for the test, removed when it ends.
    [[nodiscard]] const std::filesystem::path& scratchFolder();

    // Makes and shows the window of m_document.
    void openWindow();
    // Runs what the main queue and Qt's event loop have pending.
    static void settle();

    [[nodiscard]] PIDocMainSidebarViewController& sidebar() const;
    [[nodiscard]] std::vector<std::string> rows() const;
    [[nodiscard]] std::vector<std::string> selectedRows() const;
    // Selects the first row described as `row`, as a user's click would.
    void select(const std::string& row);
    [[nodiscard]] int rowOf(const std::string& row) const;

    std::unique_ptr<PIDocument> m_document = std::make_unique<PIDocument>();
    // Owned by the document.
    PIDocWindowController* m_window = nullptr;
    ov::RecordingWorkspace* m_workspace = nullptr;
    ov::ScriptedDialogs* m_dialogs = nullptr;

private:
    std::filesystem::path m_scratchFolder;
};

} // namespace cw::test
