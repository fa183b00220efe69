/*
 * Shows a pane holding nothing but a large, bold, dimmed title; the label is the only place the
 * title is kept, and title() reads it back.
 */
#include "app/shell/empty_pane.h"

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
    // Equal stretches above and below centre the label vertically; adding it also makes the pane
    // its parent and owner.
    layout->addWidget(m_title);
    layout->addStretch();
}

QString EmptyPane::title() const {
    return m_title->text();
}

} // namespace cw
