// Open and save panels and alerts behind one interface, so that tests script the user's answers.
//
// Every call returns at once and reports the answer through its completion, exactly once, on the
// GUI thread. With a parent window the dialog is a sheet (window-modal, opened with open());
// without one it is application-modal. The real dialogs are Qt's file dialogs and message boxes;
// ScriptedDialogs (appkit/tests/scripted_dialogs.h, in the test support library) answers from a
// script.
//
// Thread rules: GUI thread only (the public members assert it in debug builds). Nothing here
// throws.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace ov {

struct OpenPanelOptions {
    QString title;
    QString directory;
    // Qt name filters, e.g. "Cratewright Projects (*.cratewright)".
    QStringList nameFilters;
    bool chooseFolders = false;
    // Also offers folders that stand for one document (a folder named *.cratewright).
    bool allowFolderDocuments = false;
    // Files and folders alike: "Open" with a folder selected chooses that folder (a double click
    // still browses into it).
    bool chooseFilesAndFolders = false;
    // Folders that stand for one item (an application ".app", an ".rtfd"; see
    // ov::ContentType::isDirectoryType) are chosen like files instead of being browsed into.
    bool packagesAsItems = false;
    // Content type identifiers ("public.image"). When not empty, the panel lists only files and
    // package folders whose type conforms to one of them, and chooses nothing else.
    QStringList allowedContentTypes;
    bool allowsMultipleSelection = true;
    // The accept button's title; empty keeps the dialog's own.
    QString prompt;
};

// What an open panel does when the user asks to open `path` (the "Open" button or Return).
enum class OpenPanelChoice { choose, browse, refuse };
[[nodiscard]] OpenPanelChoice openPanelChoice(const OpenPanelOptions& options, const QString& path);
// Whether the item at `path` is listed by a panel with these options (folders always are,
// except package folders of a refused type when packages are items).
[[nodiscard]] bool openPanelLists(const OpenPanelOptions& options, const QString& path);

struct SavePanelOptions {
    QString title;
    QString directory;
    QString fileName;
    QStringList nameFilters;
    // Added to a chosen name that has no extension.
    QString defaultSuffix;
};

enum class AlertStyle { informational, warning, critical };

struct Alert {
    AlertStyle style = AlertStyle::warning;
    QString text;
    QString informativeText;
    // The first is the default button; an empty list shows "OK".
    QStringList buttons;
    // When not empty, a check box with this title under the texts ("Do not show this message
    // again"), unticked at first; runSuppressibleAlert() reports whether it was ticked.
    QString suppressionButtonTitle = {};
};

class Dialogs {
public:
    using PathsCompletion = std::function<void(const QStringList& paths)>;          // empty: cancel
    using PathCompletion = std::function<void(const std::optional<QString>& path)>; // none: cancel
    using AlertCompletion = std::function<void(int buttonIndex)>;
    using SuppressibleAlertCompletion = std::function<void(int buttonIndex, bool suppressed)>;

    virtual ~Dialogs() = default;

    virtual void runOpenPanel(QWidget* parent, const OpenPanelOptions& options,
                              PathsCompletion completion) = 0;
    virtual void runSavePanel(QWidget* parent, const SavePanelOptions& options,
                              PathCompletion completion) = 0;
    virtual void runAlert(QWidget* parent, const Alert& alert, AlertCompletion completion) = 0;
    // An alert with its suppression check box; `suppressed` is false when it has none. The
    // default shows the alert through runAlert() without the box.
    virtual void runSuppressibleAlert(QWidget* parent, const Alert& alert,
                                      SuppressibleAlertCompletion completion);

    // The dialogs the application uses; Qt's unless replaced.
    [[nodiscard]] static Dialogs& shared();
    // Replaces the shared dialogs (nullptr restores Qt's); returns the previous ones.
    static std::unique_ptr<Dialogs> setShared(std::unique_ptr<Dialogs> dialogs);
};

// Qt's file dialogs and message boxes.
class QtDialogs final : public Dialogs {
public:
    void runOpenPanel(QWidget* parent, const OpenPanelOptions& options,
                      PathsCompletion completion) override;
    void runSavePanel(QWidget* parent, const SavePanelOptions& options,
                      PathCompletion completion) override;
    void runAlert(QWidget* parent, const Alert& alert, AlertCompletion completion) override;
    void runSuppressibleAlert(QWidget* parent, const Alert& alert,
                              SuppressibleAlertCompletion completion) override;
};

} // namespace ov
