// The project window's commands that edit the document after asking the user: the add menu
// (files into a component's payload, a new component, one or several choices) and changing every
// file reference to absolute or relative. The values come from the document's edits
// (app/document/edits) and go through its editor, so each command is one undo step; this class
// holds the sheets, the alerts and the menu that offer them.
//
// Thread rules: GUI thread only (the public members assert it in debug builds). The window, its
// document and its sidebar must outlive the commands (the window owns them). Nothing throws.
#pragma once

#include <QObject>
#include <optional>
#include <string>

class QMenu;
class QWidget;

namespace cw {

class PIDocMainSidebarViewController;
class PIDocument;

class PIDocEditCommands : public QObject {
    Q_OBJECT

public:
    // `window` shows the sheets and the alerts; `sidebar` tells which component is selected.
    PIDocEditCommands(PIDocument& document, QWidget& window,
                      PIDocMainSidebarViewController& sidebar);

    // Lets the user choose files and folders (a sheet) and appends them, as absolute references,
    // to the payload of `componentUID`, or of the component selected in the sidebar when none
    // is given. Nothing for a missing component or one that installs a built package.
    void addFilesToPackage(std::optional<std::string> componentUID);
    // Appends a component named "Package", "Package 2", … (the first free name).
    void addPackage();
    // After confirmation, appends a component named "Package Two", "Package Three", … (the
    // first free name).
    void convertToMultipleChoices();
    // After confirmation, merges every component into the first: the others' payload items
    // (unless the first installs a built package) and extra files join it; the alert names
    // what cannot be kept (the others' scripts and built packages).
    void convertToSingleChoice();
    // Refills the toolbar's add menu (named "toolbarAdd") or the Project menu's (named
    // "projectAdd") for the current components; any other menu stays.
    void fillAddMenu(QMenu& menu);

    // Rewrites every file reference of the project (payload, extra files, scripts, built
    // packages, the installer script, localized contents, backgrounds) to an absolute path or to
    // a path relative to the project's folder, as one undo step. A reference that cannot be
    // converted stays as it is. An untitled project only gets an alert.
    void changeAllFileReferences(bool toAbsolute);

private:
    PIDocument& m_document;
    QWidget& m_window;
    PIDocMainSidebarViewController& m_sidebar;
};

} // namespace cw
