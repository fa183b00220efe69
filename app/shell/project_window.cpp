/*
 * Shows a document's name, edited state, installer name and component names in a small form, and
 * sends a typed installer name back through renameInstaller. Changes return as document signals
 * and model notifications, which run refresh; it rereads what is shown instead of applying
 * differences, so the order in which they arrive does not matter.
 */
#include "app/shell/project_window.h"

#include "app/shell/application_actions.h"
#include "app/shell/pi_document.h"
#include "app/shell/project_commands.h"

#include <QFont>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace cw {

ProjectWindow::ProjectWindow(PIDocument* document)
    : DocumentWindow(document), m_document(document), m_nameLabel(new QLabel),
      m_stateLabel(new QLabel), m_installerName(new QLineEdit), m_components(new QLabel) {
    // The labels and the field were made without a parent; putting them in this widget's layout
    // gives them one, which then deletes them.
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(24, 20, 24, 20);
    QFont titleFont = m_nameLabel->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.8);
    titleFont.setBold(true);
    m_nameLabel->setFont(titleFont);
    layout->addWidget(m_nameLabel);
    layout->addWidget(m_stateLabel);
    layout->addSpacing(12);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Installer name:"), m_installerName);
    form->addRow(QStringLiteral("Components:"), m_components);
    m_components->setWordWrap(true);
    layout->addLayout(form);
    layout->addStretch();
    setCentralWidget(content);
    resize(560, 340);

    installApplicationActions(this, document);

    // editingFinished comes on Return and on loss of focus, so it can repeat a name already set;
    // renameInstaller lets an equal name change nothing.
    connect(m_installerName, &QLineEdit::editingFinished, this,
            [this] { renameInstaller(*m_document, m_installerName->text().toStdString()); });
    connect(document, &ov::Document::editedChanged, this, [this] { refresh(); });
    connect(document, &ov::Document::filePathChanged, this, [this] { refresh(); });
    // Undo and redo change the model behind the window's back.
    auto& center = ov::NotificationCenter::defaultCenter();
    m_nameObservation = center.addObserver(PkgInstaller::NameDidChange(), nullptr, std::nullopt,
                                           [this](const ov::Notification& notification) {
                                               // The observation is not tied to one sender, so
                                               // other documents' installers are filtered out here.
                                               // Comparing on delivery also follows the document
                                               // when its installer is replaced.
                                               if (notification.object == &m_document->installer())
                                                   refresh();
                                           });
    m_componentsObservation =
        center.addObserver(PkgInstaller::ComponentsDidChange(), nullptr, std::nullopt,
                           [this](const ov::Notification& notification) {
                               if (notification.object == &m_document->installer())
                                   refresh();
                           });
    // No signal has arrived yet, so the first contents are filled in here.
    refresh();
}

ProjectWindow::~ProjectWindow() = default;

void ProjectWindow::refresh() {
    m_nameLabel->setText(m_document->displayName());
    m_stateLabel->setText(m_document->isDocumentEdited() ? QStringLiteral("Edited")
                                                         : QStringLiteral("No unsaved changes"));
    const QString name = QString::fromStdString(m_document->installer().name());
    // Setting the text moves the cursor to the end and clears the field's own undo history, so an
    // equal name is left alone.
    if (m_installerName->text() != name)
        m_installerName->setText(name);
    QStringList components;
    for (const PkgComponent& component : m_document->installer().components())
        components << QString::fromStdString(component.name);
    m_components->setText(components.join(QStringLiteral(", ")));
}

} // namespace cw
