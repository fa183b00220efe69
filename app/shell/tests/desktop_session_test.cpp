// On a real X server with a window manager (ctest runs these as app_desktop_session): real
// windows, real alerts and the focus changes that activating them makes. Keys go to the focused
// widget as the window system would deliver them.
#include "app/panes/component/pkg_file_reference_control.h"
#include "app/panes/installer/pi_doc_content_file_view_controller.h"
#include "app/shell/tests/document_window_test_support.h"
#include "foundation/undo_manager.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace cw::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Counts the alerts that come up, by watching every widget that is shown.
class AlertCounter : public QObject {
public:
    AlertCounter() { qApp->installEventFilter(this); }
    ~AlertCounter() override { qApp->removeEventFilter(this); }
    int shown = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && qobject_cast<QMessageBox*>(watched))
            ++shown;
        return false;
    }
};

QMessageBox* activeAlert() {
    return qobject_cast<QMessageBox*>(QApplication::activeWindow());
}

// A key press and release, as typed.
void press(QWidget* widget, int key, const QString& text = {}) {
    ASSERT_NE(widget, nullptr);
    QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(widget, &down);
    QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(widget, &up);
}

class DesktopSessionTest : public DocumentWindowTest {
protected:
    void SetUp() override {
        if (qEnvironmentVariableIsEmpty("CW_XVFB"))
            GTEST_SKIP() << "needs an X server and a window manager (ctest -R app_desktop_session)";
        DocumentWindowTest::SetUp();
        const fs::path dir = scratchFolder();
        fs::copy(fs::path(CW_SOURCE_DIR) / "examples" / "Hello", dir / "Hello",
                 fs::copy_options::recursive);
        ASSERT_NO_THROW(
            m_document->readFrom(dir / "Hello" / "Hello.cratewright", PIDocument::kTypeName));
        openWindow();
        m_window->activateWindow();
        ASSERT_TRUE(settleUntil([this] { return m_window->isActiveWindow(); }, 30s));
    }
    void TearDown() override {
        if (QMessageBox* alert = activeAlert())
            alert->done(0);
        if (m_document)
            m_document->close();
        DocumentWindowTest::TearDown();
    }

    // Focuses `widget` as a click would, and waits until the window system agrees.
    static void focus(QWidget* widget) {
        widget->setFocus(Qt::MouseFocusReason);
        ASSERT_TRUE(settleUntil([widget] { return widget->hasFocus(); }, 30s));
    }
};

// A file whose type differs from the other localizations' brings one alert, and the document is
// edited once, although the field that had the focus loses it to the alert and gets it back.
TEST_F(DesktopSessionTest, AMixedFileTypeAlertComesOnceAndTheDocumentIsEditedOnce) {
    m_window->paneSwitcher().switchToIntroduction();
    settle();
    PIDocContentFileViewController* pane = nullptr;
    for (auto* candidate : m_window->findChildren<PIDocContentFileViewController*>()) {
        if (candidate->isVisible())
            pane = candidate;
    }
    ASSERT_NE(pane, nullptr);
    int french = -1;
    for (std::size_t row = 0; row < pane->listItems().size(); ++row) {
        if (pane->listItems()[row].code == "fr")
            french = static_cast<int>(row);
    }
    ASSERT_GE(french, 0);
    pane->localesTableView()->selectRow(french);
    settle();
    PkgFileReferenceControl* field = pane->fileReferenceControl();
    focus(field);

    const fs::path html = scratchFolder() / "Welcome.html";
    std::ofstream(html) << "<p>Bonjour</p>";
    AlertCounter alerts;
    // What choosing the file in the open panel does.
    field->setFileReferenceAndSendAction(PkgFileReference(html.string()));
    ASSERT_TRUE(settleUntil([] { return activeAlert() != nullptr; }, 30s));
    EXPECT_TRUE(activeAlert()->text().contains(QStringLiteral("does not have the same file type")));
    EXPECT_EQ(alerts.shown, 1);

    // Return answers it once the window system has made it the active window (on a busy
    // machine that comes later than the alert itself); the window and its field get the focus
    // back.
    ASSERT_TRUE(settleUntil(
        [] {
            QMessageBox* alert = activeAlert();
            QWidget* focused = QApplication::focusWidget();
            return alert && alert->isActiveWindow() && focused && alert->isAncestorOf(focused);
        },
        30s));
    press(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_TRUE(settleUntil([] { return !activeAlert(); }, 30s));
    // The window manager gives the window back its activation; on a busy machine it may not get
    // to it, and then the user's click on the window does (the field regains the focus either way,
    // which is what used to raise the alert again).
    if (!settleUntil([this] { return m_window->isActiveWindow(); }, 5s))
        m_window->activateWindow();
    ASSERT_TRUE(settleUntil([field] { return field->hasFocus(); }, 30s));
    settle();
    EXPECT_EQ(alerts.shown, 1);
    ov::UndoManager::endAutomaticGroups(); // as the end of this turn of the event loop does
    EXPECT_EQ(m_document->changeCount(), 1);
    EXPECT_EQ(m_document->undoManager().undoCount(), 1u);
    EXPECT_EQ(m_document->installer().welcomeContent.fileByLocale.at("fr").url(), html);
}

// Text typed into a field without Return is an edit once the window is asked to close: the save
// review comes up, and Cancel keeps the window with the typed text in the document.
TEST_F(DesktopSessionTest, TextTypedAndNotCommittedIsAskedAboutWhenTheWindowCloses) {
    m_window->paneSwitcher().switchToInstallerSettings();
    settle();
    QLineEdit* field = nullptr;
    for (QLineEdit* candidate : m_window->findChildren<QLineEdit*>()) {
        if (candidate->isVisible() && candidate->isEnabled() && !candidate->isReadOnly() &&
            !qobject_cast<PkgFileReferenceControl*>(candidate)) {
            field = candidate;
            break;
        }
    }
    ASSERT_NE(field, nullptr);
    focus(field);
    press(field, Qt::Key_End);
    const QString before = field->text();
    press(field, Qt::Key_X, QStringLiteral("X"));
    ASSERT_EQ(field->text(), before + QStringLiteral("X"));
    ov::UndoManager::endAutomaticGroups(); // as the end of this turn of the event loop does
    EXPECT_EQ(m_document->changeCount(), 0) << "the field has not ended its editing yet";

    AlertCounter alerts;
    m_window->close();
    ASSERT_TRUE(settleUntil([] { return activeAlert() != nullptr; }, 30s));
    EXPECT_EQ(alerts.shown, 1);
    EXPECT_EQ(
        activeAlert()->text(),
        QStringLiteral("Do you want to save the changes made to the document \u201cHello\u201d?"));
    EXPECT_GT(m_document->changeCount(), 0);
    QPushButton* cancel = nullptr;
    for (QAbstractButton* button : activeAlert()->buttons()) {
        if (button->text() == QStringLiteral("Cancel"))
            cancel = qobject_cast<QPushButton*>(button);
    }
    ASSERT_NE(cancel, nullptr);
    cancel->click();
    ASSERT_TRUE(settleUntil([] { return !activeAlert(); }, 30s));
    EXPECT_TRUE(m_window->isVisible());
    EXPECT_TRUE(m_document->isDocumentEdited());
    EXPECT_EQ(alerts.shown, 1);
}

} // namespace
} // namespace cw::test
