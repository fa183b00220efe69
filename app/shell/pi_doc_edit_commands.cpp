/*
 * Turns the add menu and the file reference command into changes of the document. Each command
 * gets an edit, a new value with its action name, from a function that reads the installer, and
 * passes both to the document's editor, which makes the change. Commands that ask first do so
 * through a sheet or alert whose callback holds this object weakly and applies the edit on
 * agreement. fillAddMenu() builds its items from the current components and routes them back to
 * these commands.
 */
#include "app/shell/pi_doc_edit_commands.h"

#include "app/document/edits/installer_edits.h"
#include "app/document/pi_document.h"
#include "app/model/pkg_installer.h"
#include "app/shell/pi_doc_main_sidebar_view_controller.h"
#include "appkit/dialogs.h"
#include "foundation/main_queue.h"

#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <array>

namespace cw {

namespace {

// Names "Core" and "Docs" become “Core”, “Docs”. An empty list gives an empty string, so callers
// test for that before they build a sentence around it.
QString quotedNames(const std::vector<std::string>& names) {
    QStringList quoted;
    for (const std::string& name : names)
        quoted << QStringLiteral("\u201C%1\u201D").arg(QString::fromStdString(name));
    return quoted.join(QStringLiteral(", "));
}

// The add menu's images: shapes drawn in the menu's text colour.
QIcon addMenuImage(const QString& name, const QColor& color) {
    QIcon icon;
    // One pixmap for normal and one for double-density screens: 16 by 16 and 32 by 32 pixels. With
    // the device pixel ratio set, both are drawn in the same 16-unit coordinates.
    for (const qreal ratio : {1.0, 2.0}) {
        QPixmap pixmap(QSize(16, 16) * ratio);
        pixmap.setDevicePixelRatio(ratio);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(color, 1.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        const auto box = [&painter](const QRectF& rect) {
            painter.drawRoundedRect(rect, 1.5, 1.5);
            painter.drawLine(QPointF(rect.left(), rect.top() + rect.height() * 0.35),
                             QPointF(rect.right(), rect.top() + rect.height() * 0.35));
        };
        if (name == QLatin1String("AddMenu_Files_16")) {
            QPainterPath page;
            page.moveTo(3.5, 1.5);
            page.lineTo(9.5, 1.5);
            page.lineTo(12.5, 4.5);
            page.lineTo(12.5, 14.5);
            page.lineTo(3.5, 14.5);
            page.closeSubpath();
            painter.drawPath(page);
            painter.drawPolyline(QPolygonF({{9.5, 1.5}, {9.5, 4.5}, {12.5, 4.5}}));
        } else if (name == QLatin1String("AddMenu_Package_16")) {
            box(QRectF(2.5, 3.5, 11, 10));
        } else {
            // Any name not matched above ends here: two boxes on the left and a dash leading to
            // one box on the right.
            box(QRectF(1.5, 1.5, 6, 6));
            box(QRectF(1.5, 8.5, 6, 6));
            painter.drawLine(QPointF(8.5, 8), QPointF(11.5, 8));
            box(QRectF(12, 5, 3, 6));
        }
        // The painter must let go of the pixmap before the icon takes it; its own destructor would
        // run after addPixmap().
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

} // namespace

PIDocEditCommands::PIDocEditCommands(PIDocument& document, QWidget& window,
                                     PIDocMainSidebarViewController& sidebar)
    : m_document(document), m_window(window), m_sidebar(sidebar) {
    OV_ASSERT_MAIN_THREAD();
}

void PIDocEditCommands::addFilesToPackage(std::optional<std::string> componentUID) {
    OV_ASSERT_MAIN_THREAD();
    // A given component wins over the sidebar's selection. With neither, the command ends without
    // a sheet.
    if (!componentUID)
        componentUID = m_sidebar.selectedComponentUID();
    if (!componentUID)
        return;
    const std::optional<PkgComponent> component = m_document.installer().component(*componentUID);
    // A component that installs a built package has no payload of its own.
    if (!component || component->builtPackageFile)
        return;
    ov::OpenPanelOptions options;
    options.title = tr("Add Files");
    options.prompt = tr("Choose");
    options.chooseFilesAndFolders = true;
    QPointer<PIDocEditCommands> weakSelf(this);
    // The identifier is captured by value, since the component it came from may no longer exist
    // when the sheet closes.
    ov::Dialogs::shared().runOpenPanel(
        &m_window, options, [weakSelf, uid = *componentUID](const QStringList& paths) {
            if (!weakSelf || paths.isEmpty())
                return;
            PIDocument& document = weakSelf->m_document;
            std::vector<std::filesystem::path> chosen;
            for (const QString& path : paths)
                chosen.emplace_back(path.toStdString());
            // The component may have gone, or changed, while the sheet was up.
            auto edit = addFiles(document.installer(), uid, chosen, document.documentFolderURL());
            // The edit was worked out from the installer as it is now, not from the component read
            // before the sheet. Without a result the editor is not called, so no undo step
            // appears.
            if (edit)
                document.editor().replaceFiles(uid, std::move(edit->value), edit->actionName);
        });
}

void PIDocEditCommands::addPackage() {
    OV_ASSERT_MAIN_THREAD();
    // The cw:: prefix is needed: inside this class the plain name finds the member function, which
    // hides the free function that computes the edit.
    InstallerEdit<std::vector<PkgComponent>> edit = cw::addPackage(m_document.installer());
    m_document.editor().replaceComponents(std::move(edit.value), edit.actionName);
}

void PIDocEditCommands::convertToMultipleChoices() {
    OV_ASSERT_MAIN_THREAD();
    InstallerEdit<std::vector<PkgComponent>> edit =
        cw::convertToMultipleChoices(m_document.installer());
    ov::Alert alert;
    alert.style = ov::AlertStyle::informational;
    alert.text = tr("Converting to Multiple Choices will add a second package.");
    alert.informativeText = tr("Adding two or more packages will present each package as an "
                               "optional choice which can be installed by the user.");
    alert.buttons = {tr("Convert"), tr("Cancel")};
    QPointer<PIDocEditCommands> weakSelf(this);
    // The edit moves into the callback because this method may return before the user answers.
    ov::Dialogs::shared().runAlert(
        &m_window, alert, [weakSelf, edit = std::move(edit)](int button) {
            // Button 0 is "Convert", the first entry of alert.buttons. Any other answer drops the
            // edit and leaves the document unchanged.
            if (weakSelf && button == 0)
                weakSelf->m_document.editor().replaceComponents(edit.value, edit.actionName);
        });
}

void PIDocEditCommands::convertToSingleChoice() {
    OV_ASSERT_MAIN_THREAD();
    // The merge is computed before the question, because the alert has to name what would be lost.
    // Nothing in the document changes until the editor is called.
    SingleChoiceMerge merge = cw::convertToSingleChoice(m_document.installer());
    // These two lists are references into merge, so they stay valid while the text is put
    // together; the later move takes just merge.edit.
    const std::vector<std::string>& losingScriptsOrPackages = merge.losingScriptsOrPackages;
    const std::vector<std::string>& losingFiles = merge.losingFiles;
    ov::Alert alert;
    alert.style = ov::AlertStyle::informational;
    alert.text = tr("Convert to Single Package will merge all packages.");
    alert.informativeText =
        tr("All files will be in a single default package. The installer will not present the "
           "package as a choice, and will always install the files within it.");
    // This check and the next are independent. Either one raises the alert to a warning, and when
    // both apply the text grows by two paragraphs, scripts and built packages first.
    if (!losingScriptsOrPackages.empty()) {
        alert.style = ov::AlertStyle::warning;
        alert.informativeText +=
            QStringLiteral("\n\n") +
            tr("The scripts and built packages of %1 can't be kept and will be removed.")
                .arg(quotedNames(losingScriptsOrPackages));
    }
    if (!losingFiles.empty()) {
        alert.style = ov::AlertStyle::warning;
        alert.informativeText +=
            QStringLiteral("\n\n") +
            tr("The first package installs a built package: the files of %1 will be removed.")
                .arg(quotedNames(losingFiles));
    }
    alert.buttons = {tr("Convert"), tr("Cancel")};
    QPointer<PIDocEditCommands> weakSelf(this);
    ov::Dialogs::shared().runAlert(
        &m_window, alert, [weakSelf, edit = std::move(merge.edit)](int button) {
            if (weakSelf && button == 0)
                weakSelf->m_document.editor().replaceComponents(edit.value, edit.actionName);
        });
}

void PIDocEditCommands::fillAddMenu(QMenu& menu) {
    OV_ASSERT_MAIN_THREAD();
    // The object name decides whether a menu is ours to refill. The check must come before
    // clear(), which would empty a menu that belongs to someone else.
    if (menu.objectName() != QLatin1String("toolbarAdd") &&
        menu.objectName() != QLatin1String("projectAdd"))
        return;
    menu.clear();
    // Read at each refill, so the images take the menu's current text colour.
    const QColor color = menu.palette().color(QPalette::Text);
    const std::vector<PkgComponent>& components = m_document.installer().components();
    // Returns a handler with its own copy of the identifier. The components can be replaced before
    // the item is clicked, and a reference into the list would then dangle.
    const auto addFilesTo = [this](const std::string& uid) {
        return [this, uid] { addFilesToPackage(uid); };
    };
    // With no component or one, a single direct item is enough; from two on, a submenu asks which
    // component gets the files.
    if (components.size() < 2) {
        QAction* addFiles = menu.addAction(addMenuImage(QStringLiteral("AddMenu_Files_16"), color),
                                           tr("&Add Files\u2026"));
        // The empty test must stay first, as front() on an empty list is undefined. An item
        // disabled here gets no handler either.
        if (components.empty() || components.front().builtPackageFile)
            addFiles->setEnabled(false);
        else
            connect(addFiles, &QAction::triggered, this, addFilesTo(components.front().uid));
    } else {
        QMenu* packages = menu.addMenu(addMenuImage(QStringLiteral("AddMenu_Files_16"), color),
                                       tr("&Add Files To\u2026"));
        packages->setTitle(tr("&Add Files To\u2026"));
        packages->setObjectName(QStringLiteral("Packages"));
        for (const PkgComponent& component : components) {
            QAction* item = packages->addAction(QString::fromStdString(component.name));
            item->setData(QString::fromStdString(component.uid));
            // A component with a built package is listed but greyed out, matching the check in
            // addFilesToPackage(), which would do nothing for it.
            item->setEnabled(!component.builtPackageFile);
            connect(item, &QAction::triggered, this, addFilesTo(component.uid));
        }
    }
    menu.addAction(addMenuImage(QStringLiteral("AddMenu_Package_16"), color),
                   tr("Add &Package\u2026"), this, [this] { addPackage(); });
    // Merging needs at least two components, so the item is left out below that.
    if (components.size() >= 2) {
        menu.addSeparator();
        menu.addAction(addMenuImage(QStringLiteral("AddMenu_ConvertToSingleChoice_16"), color),
                       tr("Convert to &Single Package\u2026"), this,
                       [this] { convertToSingleChoice(); });
    }
}

void PIDocEditCommands::changeAllFileReferences(bool toAbsolute) {
    OV_ASSERT_MAIN_THREAD();
    // Relative paths are counted from the document's folder, which an unsaved document lacks. The
    // check stops before any edit is computed, so the undo history is not touched.
    if (!m_document.documentFolderURL()) {
        ov::Alert alert;
        alert.style = ov::AlertStyle::warning;
        alert.text = tr("Save the document first.");
        alert.informativeText = tr("File reference paths can't be changed without having the "
                                   "saved document's file path available.");
        ov::Dialogs::shared().runAlert(nullptr, alert, [](int) {});
        return;
    }
    // The editor's notice refreshes the sidebar and the front pane, after an undo too.
    InstallerEdit<std::unique_ptr<PkgInstaller>> edit =
        withFileReferencesConverted(m_document.installer(), toAbsolute);
    // The whole installer is swapped in one call rather than reference by reference, which is what
    // makes it a single undo step.
    m_document.editor().replaceInstaller(std::move(edit.value), edit.actionName);
}

} // namespace cw
