/*
 * Drives one file reference control through its public calls and through synthetic Qt events, then
 * checks the reference it holds, the actions it sends and the alerts it raises. Scripted dialogs
 * and a recording workspace are installed as the shared instances, so answers are queued before an
 * action and requests are read back after it. The fixture lays out a small folder tree on disk,
 * whose "doc" folder serves as the root for relative paths. The largest test walks a table of
 * cases, each on a freshly built fixture; the others cover typed text, allowed types, menu and
 * display state, and layout.
 */
#include "app/panes/component/pkg_file_reference_control.h"
#include "app/panes/tests/component_test_support.h"
#include "appkit/tests/screenshot.h"
#include "appkit/tests/scripted_dialogs.h"
#include "appkit/workspace.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

namespace cw {
namespace {

namespace fs = std::filesystem;
using Dialogs = ov::ScriptedDialogs;

// Expected from changeToAbsolute when it cannot form a full path: a relative path without a root,
// a reference without a path, or no reference at all.
const QString kSaveFirst = QStringLiteral("Save the document first.");
// Expected from changeToRelative when there is no root to measure from, and also when a root is
// known but the reference has no path.
const QString kSaveForRelative = QStringLiteral("Save the document to allow using relative paths.");

class FileReferenceControlTest : public ::testing::Test {
protected:
    // The table test calls this again for each case, also right after the framework's own call, so
    // every step must work over the remains of an earlier setup.
    void SetUp() override {
        auto dialogs = std::make_unique<Dialogs>();
        // The raw pointer has to be taken before the move, which leaves the unique_ptr empty. The
        // shared slot owns the object from then on.
        m_dialogs = dialogs.get();
        ov::Dialogs::setShared(std::move(dialogs));
        auto workspace = std::make_unique<ov::RecordingWorkspace>();
        m_workspace = workspace.get();
        ov::Workspace::setShared(std::move(workspace));

        // The process id keeps test processes that run at the same time out of each other's
        // folder; the removal below clears what an earlier process with the same id may have left.
        m_folder = fs::temp_directory_path() / ("cw-file-reference-" + std::to_string(::getpid()));
        fs::remove_all(m_folder);
        fs::create_directories(m_folder / "doc" / "scripts");
        for (const char* name : {"doc/scripts/postinstall.sh", "doc/read me.txt", "picture.png"})
            std::ofstream(m_folder / name) << "x";

        // Only the host is held by a smart pointer. The layout and the control are its Qt children
        // and are deleted with it, so m_control is valid just as long as the host.
        m_host = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(m_host.get());
        m_control = new PkgFileReferenceControl(m_host.get());
        layout->addWidget(m_control);
        m_host->resize(420, 40);
        QObject::connect(m_control, &PkgFileReferenceControl::actionSent, [this] { ++m_actions; });
    }

    // The widgets go first, while the shared dialogs and workspace are still installed. A second
    // call in a row does no harm: the host is already null and the folder already gone, which
    // happens after the last case of the table test.
    void TearDown() override {
        m_host.reset();
        ov::Dialogs::setShared(nullptr);
        ov::Workspace::setShared(nullptr);
        fs::remove_all(m_folder);
    }

    [[nodiscard]] std::string at(const std::string& name) const {
        return (m_folder / name).string();
    }
    [[nodiscard]] fs::path documentFolder() const { return m_folder / "doc"; }

    // Puts the control into a starting state. The counter is cleared last, so an action sent while
    // loading the reference would not be counted as a result of the step under test.
    void show(std::optional<PkgFileReference> reference) {
        m_control->setFileReference(std::move(reference));
        m_control->updateDisplay();
        m_actions = 0;
    }

    static std::unique_ptr<QMimeData> fileDrag(const std::vector<std::string>& paths) {
        return test::fileDrag(std::vector<fs::path>(paths.begin(), paths.end()));
    }

    // A drop as the window system delivers it; true when the control took it.
    bool drop(const QMimeData& data) {
        // The drop is sent even if the enter event was refused, so a control that ignores its own
        // refusal would still show a changed reference in the checks that follow.
        QDragEnterEvent enter(QPoint(30, 10), Qt::CopyAction, &data, Qt::LeftButton,
                              Qt::NoModifier);
        QApplication::sendEvent(m_control, &enter);
        QDropEvent event(QPointF(30, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        // With the flag cleared first, isAccepted below tells what the control decided and not how
        // the event was constructed.
        event.ignore();
        QApplication::sendEvent(m_control, &event);
        return enter.isAccepted() && event.isAccepted();
    }

    // Keys as the user types them: the field's whole text replaced by `text`.
    void type(const QString& text, bool withReturn) {
        // Focus is given by a sent event, not by setFocus, because the host is not shown in the
        // table test and an unshown window gets no real focus.
        QFocusEvent focusIn(QEvent::FocusIn, Qt::MouseFocusReason);
        QApplication::sendEvent(m_control, &focusIn);
        m_control->selectAll();
        // With the whole text selected, the first key replaces it. An empty text sends no such
        // key, so a Backspace has to delete the selection instead.
        if (text.isEmpty()) {
            QKeyEvent erase(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
            QApplication::sendEvent(m_control, &erase);
        }
        for (const QChar character : text) {
            // The key code is 0 because the field inserts the event's text. The loop goes by
            // UTF-16 units, so a character outside the basic plane would arrive as two events.
            QKeyEvent key(QEvent::KeyPress, 0, Qt::NoModifier, QString(character));
            QApplication::sendEvent(m_control, &key);
        }
        // The two ways of committing an edit: Return keeps the focus in the field, while the other
        // branch lets the focus leave as with the Tab key.
        if (withReturn) {
            QKeyEvent key(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
            QApplication::sendEvent(m_control, &key);
        } else {
            QFocusEvent focusOut(QEvent::FocusOut, Qt::TabFocusReason);
            QApplication::sendEvent(m_control, &focusOut);
        }
    }

    // Picks the alerts, in the order they were asked, out of all recorded dialogs. Open panels are
    // recorded in the same list and must not count here.
    [[nodiscard]] std::vector<QString> alerts() const {
        std::vector<QString> texts;
        for (const auto& asked : m_dialogs->asked()) {
            if (asked.kind == Dialogs::Asked::Kind::alert)
                texts.push_back(asked.text);
        }
        return texts;
    }

    Dialogs* m_dialogs = nullptr;
    ov::RecordingWorkspace* m_workspace = nullptr;
    fs::path m_folder;
    std::unique_ptr<QWidget> m_host;
    // Owned by m_host through Qt parentage, and replaced at each SetUp.
    PkgFileReferenceControl* m_control = nullptr;
    // Actions sent since the last show().
    int m_actions = 0;
};

// Each user action on a starting reference gives a new reference and one action, or an alert
// and no change.
TEST_F(FileReferenceControlTest, ActionsTurnAReferenceIntoTheNextOneOrAnAlert) {
    const fs::path doc = documentFolder();
    const std::string home = QDir::homePath().toStdString();
    struct Case {
        std::string name;
        std::optional<PkgFileReference> start;
        std::function<void()> act;
        // The inner optional separates two results that both send an action: a path, or no
        // reference left. An empty std::optional<std::string>() therefore fills the outer
        // optional, while std::nullopt leaves it empty; swapping the two turns "removed" into
        // "unchanged".
        std::optional<std::optional<std::string>> expected; // none: unchanged, no action
        QString alert;
    };
    using R = PkgFileReference;
    // The actions capture the fixture and read m_control when they run. They must not capture the
    // control itself, since each round of the loop replaces it.
    const std::vector<Case> cases = {
        {"absolute stays absolute",
         R("/opt/tool", doc),
         [this] { m_control->changeToAbsolute(); },
         std::optional<std::string>("/opt/tool"),
         {}},
        {"relative resolves against the root",
         R("scripts/postinstall.sh", doc),
         [this] { m_control->changeToAbsolute(); },
         std::optional<std::string>((doc / "scripts/postinstall.sh").string()),
         {}},
        {"relative without root", R("scripts/a.sh"), [this] { m_control->changeToAbsolute(); },
         std::nullopt, kSaveFirst},
        {"absolute of nothing", std::nullopt, [this] { m_control->changeToAbsolute(); },
         std::nullopt, kSaveFirst},
        {"absolute of no path", R(std::nullopt, doc), [this] { m_control->changeToAbsolute(); },
         std::nullopt, kSaveFirst},
        {"absolute below the root becomes relative",
         R((doc / "scripts/a.sh").string(), doc),
         [this] { m_control->changeToRelative(); },
         std::optional<std::string>("scripts/a.sh"),
         {}},
        {"absolute outside the root climbs",
         R(at("picture.png"), doc),
         [this] { m_control->changeToRelative(); },
         std::optional<std::string>("../picture.png"),
         {}},
        {"relative stays relative",
         R("a/b.txt", doc),
         [this] { m_control->changeToRelative(); },
         std::optional<std::string>("a/b.txt"),
         {}},
        {"relative of an absolute without root", R("/opt/tool"),
         [this] { m_control->changeToRelative(); }, std::nullopt, kSaveForRelative},
        {"relative of no path", R(std::nullopt, doc), [this] { m_control->changeToRelative(); },
         std::nullopt, kSaveForRelative},
        {"remove",
         R("a.txt", doc),
         [this] { m_control->removeFile(); },
         std::optional<std::string>(),
         {}},
        {"remove while disabled",
         R("a.txt", doc),
         [this] {
             // Disabling comes after show(), so the reference is loaded normally and only the
             // removal is tried on a disabled control.
             m_control->setEnabled(false);
             m_control->removeFile();
         },
         std::nullopt,
         {}},
        {"typed relative path, kept as typed",
         R("a.txt", doc),
         [this] { type(QStringLiteral(" sub/../b.txt "), true); },
         std::optional<std::string>(" sub/../b.txt "),
         {}},
        {"typed tilde is the home folder",
         R("a.txt", doc),
         [this] { type(QStringLiteral("~/Desktop/x.sh"), false); },
         std::optional<std::string>(home + "/Desktop/x.sh"),
         {}},
        {"typed empty text removes",
         R("a.txt", doc),
         [this] { type(QString(), false); },
         std::optional<std::string>(),
         {}},
        {"unchanged text sends nothing",
         R("a.txt", doc),
         [this] { type(QStringLiteral("a.txt"), true); },
         std::nullopt,
         {}},
        {"an unchanged stored tilde path stays as stored",
         R("~/old/x.sh", doc),
         [this] { type(QStringLiteral("~/old/x.sh"), false); },
         std::nullopt,
         {}},
        {"focus passing through without typing sends nothing",
         R("a.txt", doc),
         [this] {
             // Focus comes and goes as when the user switches windows. No key is typed, so none of
             // the three departures may commit the text.
             for (int pass = 0; pass < 3; ++pass) {
                 QFocusEvent focusIn(QEvent::FocusIn, Qt::ActiveWindowFocusReason);
                 QApplication::sendEvent(m_control, &focusIn);
                 QFocusEvent focusOut(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
                 QApplication::sendEvent(m_control, &focusOut);
             }
         },
         std::nullopt,
         {}},
        {"an edit is sent once, however often the focus leaves afterwards",
         R("a.txt", doc),
         [this] {
             // This call already commits "b.txt" by letting the focus leave. The second round of
             // focus finds nothing new to send, so the counter must stop at 1.
             type(QStringLiteral("b.txt"), false);
             QFocusEvent focusIn(QEvent::FocusIn, Qt::ActiveWindowFocusReason);
             QApplication::sendEvent(m_control, &focusIn);
             QFocusEvent focusOut(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
             QApplication::sendEvent(m_control, &focusOut);
         },
         std::optional<std::string>("b.txt"),
         {}},
        {"dropped file becomes relative to the root",
         R("a.txt", doc),
         [this] { EXPECT_TRUE(drop(*fileDrag({at("doc/read me.txt")}))); },
         std::optional<std::string>("read me.txt"),
         {}},
        {"two dropped files: the last is taken",
         std::nullopt,
         [this] {
             // The start has no reference and hence no root, so the path taken from the last file
             // stays absolute.
             EXPECT_TRUE(drop(*fileDrag({at("doc/read me.txt"), at("picture.png")})));
         },
         std::optional<std::string>(at("picture.png")),
         {}},
        {"a disabled control refuses drops",
         R("a.txt", doc),
         [this] {
             m_control->setEnabled(false);
             EXPECT_FALSE(drop(*fileDrag({at("picture.png")})));
         },
         std::nullopt,
         {}},
        {"chosen file, no document: absolute",
         std::nullopt,
         [this] {
             // The answer is queued before chooseFile, which asks for the panel during the call.
             m_dialogs->answer(Dialogs::OpenAnswer{{QString::fromStdString(at("picture.png"))}});
             m_control->chooseFile();
         },
         std::optional<std::string>(at("picture.png")),
         {}},
        {"chosen file below the root: relative",
         R("a.txt", doc),
         [this] {
             m_dialogs->answer(
                 Dialogs::OpenAnswer{{QString::fromStdString(at("doc/scripts/postinstall.sh"))}});
             m_control->chooseFile();
         },
         std::optional<std::string>("scripts/postinstall.sh"),
         {}},
        {"cancelled panel",
         R("a.txt", doc),
         [this] {
             // An answer without files plays a cancelled panel.
             m_dialogs->answer(Dialogs::OpenAnswer{});
             m_control->chooseFile();
         },
         std::nullopt,
         {}},
    };
    // The fixture is rebuilt by hand around every case so that no reference, recorded dialog or
    // action count carries over. A failing ASSERT leaves the loop early, and the framework's own
    // TearDown then cleans up.
    for (const Case& c : cases) {
        SetUp();
        show(c.start);
        // An alert is answered only where one is expected; the alert list is compared after every
        // case, so a stray one is reported too.
        if (!c.alert.isEmpty())
            m_dialogs->answer(Dialogs::AlertAnswer{QStringLiteral("OK")});
        c.act();
        if (c.expected) {
            EXPECT_EQ(m_actions, 1) << c.name;
            // This must be an ASSERT, because the next lines dereference both optionals.
            ASSERT_EQ(m_control->fileReference().has_value(), c.expected->has_value()) << c.name;
            if (c.expected->has_value()) {
                EXPECT_EQ(m_control->fileReference()->path, **c.expected) << c.name;
                // The field must show the path exactly as stored, down to the blanks around "
                // sub/../b.txt ".
                EXPECT_EQ(m_control->text().toStdString(), **c.expected) << c.name;
            }
        } else {
            EXPECT_EQ(m_actions, 0) << c.name;
            EXPECT_EQ(m_control->fileReference(), c.start) << c.name;
        }
        EXPECT_EQ(alerts(), c.alert.isEmpty() ? std::vector<QString>{} : std::vector{c.alert})
            << c.name;
        EXPECT_TRUE(m_dialogs->unexpected().empty()) << c.name;
        TearDown();
    }
}

// Calls the conversion directly, without events. The root is only stored with the path and need
// not exist on disk. A leading tilde counts as home when it stands alone or is followed by a
// slash, so "~" gives the home path, while the names in the loop stay as typed.
TEST_F(FileReferenceControlTest, TypedTextStandsForAReference) {
    const fs::path root = "/Users/me/Project";
    const std::string home = QDir::homePath().toStdString();
    // Empty text means no reference at all, even with a known root, which is how clearing the
    // field comes to remove the file.
    EXPECT_EQ(PkgFileReferenceControl::referenceForTypedText(QString(), root), std::nullopt);
    EXPECT_EQ(PkgFileReferenceControl::referenceForTypedText(QStringLiteral("~"), root)->path,
              home);
    // "~user" and "a~" are names, not the home folder.
    for (const char* kept : {"~other/x", "a~/b", "./x", "/abs/x"}) {
        const auto reference =
            PkgFileReferenceControl::referenceForTypedText(QString::fromUtf8(kept), root);
        // Nothing is normalised here: "./x" keeps its dot and is not joined to the root.
        EXPECT_EQ(reference->path, kept);
        // The root is kept with "/abs/x" as well; changeToRelative needs it to turn an absolute
        // path into a relative one.
        EXPECT_EQ(reference->rootURL, root);
    }
}

// With allowed types a dropped file must be of exactly one of them; a more specific kind of an
// allowed type (a shell script is a kind of plain text) is refused.
TEST_F(FileReferenceControlTest, AllowedTypesAcceptDropsOfThoseTypesOnly) {
    m_control->setAllowedContentTypes({ov::ContentType::plainText()});
    EXPECT_TRUE(m_control->acceptsDrop(*fileDrag({at("doc/read me.txt")})));
    // Establishes that the script's type really is a kind of plain text. Otherwise the refusal
    // below could come from an unrelated type and would say nothing about exact matching.
    ASSERT_TRUE(
        ov::contentType(at("doc/scripts/postinstall.sh"))->conforms(ov::ContentType::plainText()));
    EXPECT_FALSE(m_control->acceptsDrop(*fileDrag({at("doc/scripts/postinstall.sh")})));
    // Naming the script's own type beside plain text is what lets the same file through.
    m_control->setAllowedContentTypes(
        {ov::ContentType::plainText(), *ov::contentType(at("doc/scripts/postinstall.sh"))});
    EXPECT_TRUE(m_control->acceptsDrop(*fileDrag({at("doc/scripts/postinstall.sh")})));
    m_control->setAllowedContentTypes({ov::ContentType::plainText()});
    EXPECT_FALSE(m_control->acceptsDrop(*fileDrag({at("picture.png")})));
    // A permitted first file does not save a drop whose last file, the one a drop takes, has the
    // wrong type.
    EXPECT_FALSE(m_control->acceptsDrop(*fileDrag({at("doc/read me.txt"), at("picture.png")})));
    EXPECT_FALSE(m_control->acceptsDrop(*fileDrag({at("missing.txt")})));
    // A web address is refused although its name ends in .txt, because it names no local file.
    QMimeData web;
    web.setUrls({QUrl(QStringLiteral("https://example.com/a.txt"))});
    EXPECT_FALSE(m_control->acceptsDrop(web));
    // Text that merely looks like a path carries no file URL, so it is no file drop.
    QMimeData text;
    text.setText(QStringLiteral("/etc/hosts"));
    EXPECT_FALSE(m_control->acceptsDrop(text));

    // The panel is cancelled at once; it is opened only to read back the options the control
    // passed.
    m_dialogs->answer(Dialogs::OpenAnswer{});
    m_control->chooseFile();
    ASSERT_EQ(m_dialogs->asked().size(), 1U);
    EXPECT_EQ(m_dialogs->asked()[0].openOptions.allowedContentTypes,
              QStringList{QStringLiteral("public.plain-text")});
    EXPECT_TRUE(m_dialogs->asked()[0].openOptions.packagesAsItems);
}

// Walks one control through no reference, an absolute path, a relative one and a reference without
// a path, then through the switches that limit it. Menu items are read only after menuNeedsUpdate,
// which brings their state in line with the control.
TEST_F(FileReferenceControlTest, DisplayFollowsTheReference) {
    m_host->show();
    show(std::nullopt);
    EXPECT_TRUE(m_control->text().isEmpty());
    EXPECT_FALSE(m_control->chooseButton()->isHidden());
    EXPECT_TRUE(m_control->actionPopup()->isHidden());
    EXPECT_TRUE(m_control->referenceImageView()->isHidden());
    m_control->menuNeedsUpdate();
    using Tag = PkgFileReferenceControl::MenuTag;
    for (Tag tag :
         {Tag::absolutePathTag, Tag::relativePathTag, Tag::showInFinderTag, Tag::removeTag})
        EXPECT_FALSE(m_control->menuItem(tag)->isEnabled()) << tag;
    EXPECT_FALSE(m_control->menuItem(Tag::removeTag)->isVisible());
    EXPECT_TRUE(m_control->menuItem(Tag::chooseTag)->isEnabled());
    QStringList titles;
    // The list of actions includes invisible ones, so Remove appears in the expected titles
    // although it was just found hidden.
    for (QAction* action : m_control->actionMenu()->actions())
        titles << (action->isSeparator() ? QStringLiteral("-") : action->text());
    EXPECT_EQ(
        titles.join(QLatin1Char('|')),
        QStringLiteral("Absolute Path|Relative Path|-|Show in File Manager|-|Remove|Choose…"));

    // A known root does not make a path relative: the form of the path alone decides the tool tip
    // and the checked menu item.
    show(PkgFileReference("/Applications/Tool.app", documentFolder()));
    EXPECT_EQ(m_control->text(), QStringLiteral("/Applications/Tool.app"));
    EXPECT_TRUE(m_control->chooseButton()->isHidden());
    EXPECT_FALSE(m_control->actionPopup()->isHidden());
    EXPECT_EQ(m_control->referenceImageView()->toolTip(), QStringLiteral("Absolute Path"));
    EXPECT_TRUE(m_control->fileIcon().has_value());
    m_control->menuNeedsUpdate();
    EXPECT_TRUE(m_control->menuItem(Tag::absolutePathTag)->isChecked());
    EXPECT_FALSE(m_control->menuItem(Tag::relativePathTag)->isChecked());
    EXPECT_TRUE(m_control->menuItem(Tag::removeTag)->isVisible());

    show(PkgFileReference("scripts/postinstall.sh", documentFolder()));
    EXPECT_EQ(m_control->referenceImageView()->toolTip(), QStringLiteral("Relative Path"));
    m_control->menuNeedsUpdate();
    EXPECT_FALSE(m_control->menuItem(Tag::absolutePathTag)->isChecked());
    EXPECT_TRUE(m_control->menuItem(Tag::relativePathTag)->isChecked());
    m_control->showInFinder();
    ASSERT_EQ(m_workspace->requests().size(), 1U);
    // The workspace gets the full path, so a relative reference must be joined to its root before
    // the request.
    EXPECT_EQ(m_workspace->requests()[0].first,
              QString::fromStdString((documentFolder() / "scripts/postinstall.sh").string()));

    // A reference without a path shows an empty field, yet it counts as relative.
    show(PkgFileReference(std::nullopt, documentFolder()));
    EXPECT_TRUE(m_control->text().isEmpty());
    EXPECT_EQ(m_control->referenceImageView()->toolTip(), QStringLiteral("Relative Path"));

    m_control->setAllowsRemove(false);
    show(PkgFileReference("a.txt", documentFolder()));
    m_control->menuNeedsUpdate();
    EXPECT_FALSE(m_control->menuItem(Tag::removeTag)->isVisible());

    // Removal is allowed again, so the hidden Remove item below can come only from the disabled
    // state.
    m_control->setAllowsRemove(true);
    m_control->setEnabled(false);
    m_control->menuNeedsUpdate();
    EXPECT_FALSE(m_control->menuItem(Tag::removeTag)->isVisible());
    EXPECT_FALSE(m_control->menuItem(Tag::chooseTag)->isEnabled());
    EXPECT_FALSE(m_control->actionPopup()->isEnabled());
    EXPECT_FALSE(m_control->chooseButton()->isEnabled());
    // No answer is queued, because a disabled control must return before it asks for a panel.
    m_control->chooseFile();
    EXPECT_TRUE(m_dialogs->asked().empty());
}

TEST_F(FileReferenceControlTest, ScreenshotShowsTheFileNameOfALongPath) {
    // A second, empty control shares the picture, so both states can be compared. The host owns
    // it.
    auto* empty = new PkgFileReferenceControl(m_host.get());
    m_host->layout()->addWidget(empty);
    empty->updateDisplay();
    show(PkgFileReference("/Users/someone/Projects/Very Long Folder Name/Another Level/"
                          "Build Products/Release/postinstall.sh",
                          documentFolder()));
    m_host->resize(360, 80);
    m_host->show();
    // The focus goes to the empty control, so the long path is drawn in a field that is not being
    // edited.
    empty->setFocus();
    // Lets the pending show and resize events take effect before the picture is taken and the
    // geometry is read.
    QApplication::processEvents();
    EXPECT_FALSE(
        ov::test::saveScreenshot(*m_host, QStringLiteral("file_reference_control")).isEmpty());
    // The field holds the path and lies whole on its window.
    EXPECT_TRUE(m_control->text().endsWith(QStringLiteral("postinstall.sh")))
        << m_control->text().toStdString();
    EXPECT_TRUE(m_host->rect().contains(
        QRect(m_control->mapTo(m_host.get(), QPoint()), m_control->size())));
}

} // namespace
} // namespace cw
