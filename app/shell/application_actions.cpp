/*
 * Builds the File, Edit and Help menus of a document window and wires each entry to whatever does
 * the work: the shared document controller, the window's document, the application delegate or the
 * focused widget. installApplicationActions creates the menus, leaving the recent list to
 * fillRecentDocuments and the clipboard commands to addTextEditingActions. The recent list,
 * Revert, Undo and Redo are refreshed by aboutToShow handlers, just before their menu opens. The
 * connections take the window as their context object, so they end with it, while the document is
 * held through a QPointer because it may be gone sooner.
 */
#include "app/shell/application_actions.h"

#include "app/shell/app_delegate.h"
#include "appkit/document.h"
#include "appkit/document_controller.h"

#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QKeySequence>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>

namespace cw {

namespace {

// Rebuilds the submenu from nothing each time: clear() also deletes the old actions the menu owns,
// and their connections go with them, so repeated calls leave no duplicates.
void fillRecentDocuments(QMenu* menu, QMainWindow* window) {
    menu->clear();
    auto& controller = ov::DocumentController::shared();
    for (const std::filesystem::path& path : controller.recentDocuments()) {
        const QString file = QString::fromStdString(path.string());
        QAction* item = menu->addAction(QFileInfo(file).fileName());
        item->setToolTip(file);
        // The path is captured by value because the loop's reference ends with the iteration,
        // while the action may be triggered much later.
        QObject::connect(item, &QAction::triggered, window, [path, window] {
            ov::DocumentController::shared().openDocumentPresentingErrors(path, window);
        });
    }
    if (!menu->isEmpty())
        menu->addSeparator();
    QAction* clear = menu->addAction(QStringLiteral("&Clear Menu"));
    // The Clear entry itself is already counted here. With no recent documents it is the sole
    // action, 1 > 1 fails and it is disabled; with three documents the count is 3 + separator +
    // Clear = 5 and it is enabled.
    clear->setEnabled(menu->actions().size() > 1);
    QObject::connect(clear, &QAction::triggered, window,
                     [] { ov::DocumentController::shared().clearRecentDocuments(); });
}

// Cut, Copy, Paste and Select All act on the focused text field or list. A text field handles
// their keys itself; the menu items reach whichever widget has the slot.
void addTextEditingActions(QMenu* edit, QMainWindow* window) {
    struct Command {
        const char* title;
        QKeySequence::StandardKey key;
        const char* slot;
    };
    const Command commands[] = {
        {"Cu&t", QKeySequence::Cut, "cut"},
        {"&Copy", QKeySequence::Copy, "copy"},
        {"&Paste", QKeySequence::Paste, "paste"},
        {"Select &All", QKeySequence::SelectAll, "selectAll"},
    };
    for (const Command& command : commands) {
        // The command is copied into the lambda since the array is local to this function; its
        // title and slot pointers stay valid because they point at string literals.
        QAction* action = edit->addAction(QString::fromUtf8(command.title), window, [command] {
            QWidget* focused = QApplication::focusWidget();
            // The meta-object is searched by full signature, "copy()", whereas invokeMethod takes
            // the bare name, "copy". The check comes first so that a widget without the slot is
            // passed over: a list view has selectAll() but no cut(), so Cut does nothing there.
            const QByteArray signature = QByteArray(command.slot) + "()";
            if (focused && focused->metaObject()->indexOfMethod(signature.constData()) >= 0)
                QMetaObject::invokeMethod(focused, command.slot);
        });
        action->setShortcut(command.key);
    }
}

} // namespace

void installApplicationActions(QMainWindow* window, ov::Document* document) {
    // A QPointer turns null when the document is destroyed, so each handler tests it first. A null
    // document is accepted too: its entries then do nothing.
    QPointer<ov::Document> doc(document);
    QMenuBar* bar = window->menuBar();

    QMenu* file = bar->addMenu(QStringLiteral("&File"));
    QAction* newAction = file->addAction(QStringLiteral("&New"), window, [] {
        ov::DocumentController::shared().openUntitledDocument();
    });
    newAction->setShortcut(QKeySequence::New);
    file->addAction(QStringLiteral("&Open\u2026"), window,
                    [window] { ov::DocumentController::shared().runOpenPanel(window); })
        ->setShortcut(QKeySequence::Open);
    QMenu* recent = file->addMenu(QStringLiteral("Open &Recent"));
    QObject::connect(recent, &QMenu::aboutToShow, window,
                     [recent, window] { fillRecentDocuments(recent, window); });
    // Filled once now as well, so that the submenu has its entries before its first aboutToShow.
    fillRecentDocuments(recent, window);
    file->addSeparator();
    file->addAction(QStringLiteral("&Close"), window, [window] { window->close(); })
        ->setShortcut(QKeySequence::Close);
    file->addAction(QStringLiteral("&Save"), window,
                    [doc] {
                        if (doc)
                            doc->saveDocument();
                    })
        ->setShortcut(QKeySequence::Save);
    file->addAction(QStringLiteral("Save &As\u2026"), window,
                    [doc] {
                        if (doc)
                            doc->saveDocumentAs();
                    })
        ->setShortcut(QKeySequence::SaveAs);
    file->addAction(QStringLiteral("Save &To\u2026"), window, [doc] {
        if (doc)
            doc->saveDocumentTo();
    });
    QAction* revert = file->addAction(QStringLiteral("Re&vert to Saved"), window, [doc] {
        if (doc)
            doc->revertDocumentToSaved();
    });
    // Revert needs a live document that has a file to go back to and edits to discard. An untitled
    // document has no path, so the entry stays disabled for it.
    QObject::connect(file, &QMenu::aboutToShow, window, [doc, revert] {
        revert->setEnabled(doc && doc->filePath() && doc->isDocumentEdited());
    });
    file->addSeparator();
    QAction* quit = file->addAction(QStringLiteral("&Quit Cratewright"), window,
                                    [] { AppDelegate::shared().terminate(); });
    quit->setShortcut(QKeySequence::Quit);
    // An explicit role tells Qt to place the item in the application menu on macOS without
    // guessing from its title; Settings and About below do the same.
    quit->setMenuRole(QAction::QuitRole);

    QMenu* edit = bar->addMenu(QStringLiteral("&Edit"));
    QAction* undo = edit->addAction(QStringLiteral("&Undo"), window, [doc] {
        if (doc)
            doc->undoManager().undo();
    });
    undo->setShortcut(QKeySequence::Undo);
    QAction* redo = edit->addAction(QStringLiteral("&Redo"), window, [doc] {
        if (doc)
            doc->undoManager().redo();
    });
    redo->setShortcut(QKeySequence::Redo);
    edit->addSeparator();
    addTextEditingActions(edit, window);
    edit->addSeparator();
    QAction* settings = edit->addAction(QStringLiteral("Se&ttings\u2026"), window,
                                        [] { AppDelegate::shared().showPreferences(); });
    // Desktops other than KDE have no Settings key; Ctrl+, is the common one.
    settings->setShortcut(QKeySequence(QKeySequence::Preferences).isEmpty()
                              ? QKeySequence(Qt::CTRL | Qt::Key_Comma)
                              : QKeySequence(QKeySequence::Preferences));
    settings->setMenuRole(QAction::PreferencesRole);
    QObject::connect(edit, &QMenu::aboutToShow, window, [doc, undo, redo] {
        if (!doc)
            return;
        ov::UndoManager& manager = doc->undoManager();
        // An edit of this turn of the event loop is closed before the menu shows it.
        ov::UndoManager::endAutomaticGroups();
        // The names decide the titles: an undo name of "Typing" gives "Undo Typing", an empty one
        // plain "Undo". They are read after the open group is closed, so the latest edit is
        // included.
        const QString undoName = QString::fromStdString(manager.undoActionName());
        const QString redoName = QString::fromStdString(manager.redoActionName());
        undo->setText(undoName.isEmpty() ? QStringLiteral("&Undo")
                                         : QStringLiteral("&Undo ") + undoName);
        redo->setText(redoName.isEmpty() ? QStringLiteral("&Redo")
                                         : QStringLiteral("&Redo ") + redoName);
        undo->setEnabled(manager.canUndo());
        redo->setEnabled(manager.canRedo());
    });

    QMenu* help = bar->addMenu(QStringLiteral("&Help"));
    help->addAction(QStringLiteral("Cratewright &Help"), window,
                    [] { AppDelegate::shared().showHelp(); })
        ->setShortcut(QKeySequence::HelpContents);
    help->addAction(QStringLiteral("Check for &Updates\u2026"), window,
                    [] { AppDelegate::shared().checkForUpdate(); });
    help->addAction(QStringLiteral("Command-Line &Tool\u2026"), window,
                    [] { AppDelegate::shared().showToolWindow(); });
    help->addSeparator();
    QAction* about = help->addAction(QStringLiteral("&About Cratewright"), window,
                                     [] { AppDelegate::shared().orderFrontAboutPanel(); });
    about->setMenuRole(QAction::AboutRole);
}

} // namespace cw
