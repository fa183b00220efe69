/*
 * Tests the menu that offers other applications for editing a script, without launching any. A
 * FixedWorkspace replaces the shared Workspace, supplies the list of applications and records the
 * requests it gets. A test fills the menu, triggers an entry to receive the chosen application
 * through the callback, and hands that choice to openScriptExternally(). The fixture restores the
 * previous workspace afterwards.
 */
#include "app/script-editor/external_editor_menu.h"
#include "appkit/workspace.h"

#include <QAction>
#include <QMenu>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Answers a fixed list of applications and records what it was asked to open.
class FixedWorkspace final : public ov::Workspace {
public:
    std::vector<ov::ApplicationInfo> applications;
    QString askedType;
    std::vector<std::pair<QString, QString>> opened;

    bool revealFile(const QString&) override { return true; }
    bool openURL(const QUrl&) override { return true; }
    QIcon iconForFile(const QString&) override { return {}; }
    std::vector<ov::ApplicationInfo> applicationsForContentType(const QString& type) override {
        // The type is kept so that a test can check which content type the menu asked for.
        askedType = type;
        return applications;
    }
    bool openFile(const QString& path, const QString& application) override {
        // Nothing is launched; path and application are noted in call order and success is
        // reported.
        opened.emplace_back(path, application);
        return true;
    }
    void postNotification(const QString&, const QString&) override {}
};

class ExternalEditorMenu : public ::testing::Test {
protected:
    void SetUp() override {
        auto fixed = std::make_unique<FixedWorkspace>();
        // Ownership passes to the shared slot on the next line, so this pointer is valid until
        // TearDown() puts the previous workspace back.
        m_workspace = fixed.get();
        m_previous = ov::Workspace::setShared(std::move(fixed));
    }
    void TearDown() override { ov::Workspace::setShared(std::move(m_previous)); }

    FixedWorkspace* m_workspace = nullptr;
    std::unique_ptr<ov::Workspace> m_previous;
};

QStringList titles(const QMenu& menu) {
    QStringList result;
    // Separators are put in brackets, which lets one string comparison show both the order and
    // that the header is a separator carrying text, not an entry to choose.
    for (const QAction* action : menu.actions())
        result << (action->isSeparator() ? QStringLiteral("[") + action->text() + "]"
                                         : action->text());
    return result;
}

TEST_F(ExternalEditorMenu, ListsTheApplicationsByNameUnderItsHeader) {
    // The list is deliberately unsorted and holds an application without a name: the menu must
    // sort by name and leave the nameless one out.
    m_workspace->applications = {{"org.gnome.TextEditor.desktop", "Text Editor"},
                                 {"code.desktop", "Code"},
                                 {"nameless.desktop", ""},
                                 {"org.kde.kate.desktop", "Kate"}};
    QMenu menu;
    // An entry from earlier use has to disappear, because filling replaces the menu's contents.
    menu.addAction(QStringLiteral("left over"));
    ov::ApplicationInfo chosen;
    ov::fillExternalEditorMenu(menu, ov::kShellScriptContentType,
                               [&](const ov::ApplicationInfo& app) { chosen = app; });
    EXPECT_EQ(m_workspace->askedType, ov::kShellScriptContentType);
    EXPECT_EQ(titles(menu),
              QStringList({"[Edit in External Editor]", "Code", "Kate", "Text Editor"}));
    // Index 0 is the header and 1 is Code, so 2 is Kate. The workspace then receives its
    // identifier, not the title shown.
    menu.actions().at(2)->trigger();
    EXPECT_EQ(chosen.identifier, "org.kde.kate.desktop");
    ov::openScriptExternally(QStringLiteral("/p/postinstall.sh"), chosen);
    ASSERT_EQ(m_workspace->opened.size(), 1u);
    EXPECT_EQ(m_workspace->opened[0], std::make_pair(QStringLiteral("/p/postinstall.sh"),
                                                     QStringLiteral("org.kde.kate.desktop")));
}

TEST_F(ExternalEditorMenu, WithoutApplicationsOnlyTheHeaderRemains) {
    QMenu menu;
    ov::fillExternalEditorMenu(menu, ov::kShellScriptContentType,
                               [](const ov::ApplicationInfo&) {});
    EXPECT_EQ(titles(menu), QStringList({"[Edit in External Editor]"}));
}

// Applications with short names still leave room for the whole header.
TEST_F(ExternalEditorMenu, TheHeaderIsNeverCut) {
    m_workspace->applications = {{"ed.desktop", "Ed"}};
    QMenu menu;
    ov::fillExternalEditorMenu(menu, ov::kShellScriptContentType,
                               [](const ov::ApplicationInfo&) {});
    const int header =
        menu.fontMetrics().horizontalAdvance(QStringLiteral("Edit in External Editor"));
    // The needed width may be expressed as a size hint or as a minimum size, so the larger counts.
    // The 20 pixels demand room beyond the bare text.
    EXPECT_GE(menu.sizeHint().expandedTo(menu.minimumSize()).width(), header + 20);
    // popup() returns at once, unlike exec(), so the width of the menu as shown can be measured.
    menu.popup({0, 0});
    EXPECT_GE(menu.width(), header + 20);
    menu.close();
}

} // namespace
