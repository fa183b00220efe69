/*
 * Shows the tool's path, a choice of two link folders and a button, and passes the choice to
 * createToolLink(). showToolWindow() works out the paths afresh, fills the popup and decides
 * whether the note about moving the application is visible. The button runs createSymbolicLink(),
 * which reads the popup and reports the result in an alert. showToolWindow() has to come first,
 * because it is what puts the folders into the popup.
 */
#include "app/shell/tool_window.h"

#include "app/shell/tool_link.h"
#include "appkit/dialogs.h"
#include "foundation/bundle.h"
#include "foundation/main_queue.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace cw {

namespace fs = std::filesystem;

namespace {

// Index of the user's folder in the popup. It must match the order of the addItem() calls in
// showToolWindow(), as any other index is taken to mean the system folder.
constexpr int kUserFolderItem = 0;

} // namespace

ToolWindow::ToolWindow(QWidget* parent)
    : QWidget(parent, Qt::Window), m_toolPathLabel(new QLabel), m_toolStatusLabel(new QLabel),
      m_toolLinkFolderPopup(new QComboBox), m_toolCreateLinkButton(new QPushButton) {
    OV_ASSERT_MAIN_THREAD();
    setObjectName(QStringLiteral("toolWindow"));
    setWindowTitle(tr("Command-Line Tool"));
    m_toolPathLabel->setObjectName(QStringLiteral("toolPathLabel"));
    m_toolPathLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_toolPathLabel->setWordWrap(true);
    m_toolStatusLabel->setObjectName(QStringLiteral("toolStatusLabel"));
    m_toolStatusLabel->setWordWrap(true);
    // The text never changes; showToolWindow() only shows or hides the label.
    m_toolStatusLabel->setText(
        tr("Cratewright does not run from an applications folder. A link made now stops working "
           "once the application is moved; move Cratewright into ~/Applications first."));
    m_toolStatusLabel->setStyleSheet(QStringLiteral("color: #c26b00;"));
    m_toolLinkFolderPopup->setObjectName(QStringLiteral("toolLinkFolderPopup"));
    m_toolCreateLinkButton->setObjectName(QStringLiteral("toolCreateLinkButton"));
    m_toolCreateLinkButton->setText(tr("Create Link"));
    m_toolCreateLinkButton->setDefault(true);

    auto* intro = new QLabel(
        tr("Cratewright comes with the command-line tool \u201ccratewright\u201d, which builds "
           "projects from a terminal or a script. Link it into a folder on your PATH to run it "
           "by name."));
    intro->setWordWrap(true);

    auto* form = new QFormLayout;
    form->addRow(tr("Tool:"), m_toolPathLabel);
    form->addRow(tr("Link in:"), m_toolLinkFolderPopup);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_toolCreateLinkButton);

    // The widgets were created without a parent; adding them and the nested layouts here makes
    // them children of the window, which then deletes them.
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(intro);
    layout->addLayout(form);
    layout->addWidget(m_toolStatusLabel);
    layout->addStretch(1);
    layout->addLayout(buttons);
    setMinimumWidth(520);

    connect(m_toolCreateLinkButton, &QPushButton::clicked, this, [this] { createSymbolicLink(); });
}

fs::path ToolWindow::toolPath() const {
    return m_toolPath ? *m_toolPath : bundledToolPath(ov::Bundle::main());
}

fs::path ToolWindow::userLinkFolder() const {
    return m_userLinkFolder ? *m_userLinkFolder : userToolLinkFolder();
}

void ToolWindow::showToolWindow() {
    OV_ASSERT_MAIN_THREAD();
    const fs::path tool = toolPath();
    m_toolPathLabel->setText(QString::fromStdString(tool.string()));
    // Emptied first, or showing the window a second time would list both folders twice.
    m_toolLinkFolderPopup->clear();
    m_toolLinkFolderPopup->addItem(
        tr("%1 (for you)").arg(QString::fromStdString(userLinkFolder().string())));
    m_toolLinkFolderPopup->addItem(
        tr("%1 (for every user; needs an administrator)").arg(kSystemToolLinkFolder));
    m_toolLinkFolderPopup->setCurrentIndex(kUserFolderItem);
    // The tool's folder is Contents/Helpers of the bundle, or the program's own folder.
    const fs::path helpers = tool.parent_path();
    // For X.app/Contents/Helpers/cratewright, going up twice from Helpers gives X.app. A tool in
    // build/ gives build itself.
    const fs::path bundle =
        helpers.filename() == "Helpers" ? helpers.parent_path().parent_path() : helpers;
    m_toolStatusLabel->setVisible(!runsFromApplicationsFolder(bundle));
    // Must come before the move, since centring uses the new size: a window 520 wide on a screen
    // centred at x 960 has its own centre at 259 and goes to x 701.
    adjustSize();
    if (const QScreen* screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());
    show();
    // An already open window is not brought forward by show() alone.
    raise();
    activateWindow();
}

void ToolWindow::createSymbolicLink() {
    OV_ASSERT_MAIN_THREAD();
    // An empty popup has index -1, which would also select the administrator's way.
    const bool administrator = m_toolLinkFolderPopup->currentIndex() != kUserFolderItem;
    const fs::path folder = administrator ? fs::path(kSystemToolLinkFolder) : userLinkFolder();
    const ToolLinkResult result = createToolLink(toolPath(), folder, administrator);
    ov::Alert alert;
    if (result.status == 0) {
        alert.style = ov::AlertStyle::informational;
        alert.text = tr("The symlink to cratewright was created.");
        alert.informativeText = QString::fromStdString((folder / kToolName).string());
    } else {
        alert.style = ov::AlertStyle::warning;
        alert.text = tr("The symlink to cratewright could not be created.");
        // Command output usually ends in a line break, hence the trimming. With no output at all,
        // the status number is the only clue left to show.
        alert.informativeText =
            result.output.empty()
                ? QStringLiteral("Unknown error. ") + QString::number(result.status)
                : QString::fromStdString(result.output).trimmed();
    }
    ov::Dialogs::shared().runAlert(this, alert, [](int) {});
}

} // namespace cw
