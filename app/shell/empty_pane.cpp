#include "app/shell/empty_pane.h"

#include "app/model/pkg_installer.h"

#include <QLabel>
#include <QVBoxLayout>

namespace cw {

namespace {

QLabel* makeTitleLabel(const QString& title) {
    auto* label = new QLabel(title);
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() * 1.5);
    font.setBold(true);
    label->setFont(font);
    label->setAlignment(Qt::AlignCenter);
    label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

} // namespace

EmptyPane::EmptyPane(const QString& title, QWidget* parent)
    : PIDocViewController(parent), m_title(makeTitleLabel(title)) {
    auto* layout = new QVBoxLayout(this);
    layout->addStretch();
    layout->addWidget(m_title);
    layout->addStretch();
}

QString EmptyPane::title() const {
    return m_title->text();
}

EmptyComponentPane::EmptyComponentPane(const QString& title, QWidget* parent)
    : ComponentPane(parent), m_title(makeTitleLabel(title)), m_componentName(new QLabel) {
    m_componentName->setAlignment(Qt::AlignCenter);
    m_componentName->setForegroundRole(QPalette::PlaceholderText);
    auto* layout = new QVBoxLayout(this);
    layout->addStretch();
    layout->addWidget(m_title);
    layout->addWidget(m_componentName);
    layout->addStretch();
}

QString EmptyComponentPane::title() const {
    return m_title->text();
}

QString EmptyComponentPane::componentName() const {
    return m_componentName->text();
}

void EmptyComponentPane::refresh() {
    std::optional<PkgComponent> component;
    if (componentUID && docWindowController())
        component = installer().component(*componentUID);
    m_componentName->setText(component ? QString::fromStdString(component->name) : QString());
}

} // namespace cw
