/*
 * Builds the parts a settings pane is assembled from: a scrolling column, titled form groups and a
 * common label width. addScrollingContent() supplies the column, addFormGroup() appends a group to
 * it and hands back the form to fill, and alignFormLabels() comes last because it measures the
 * rows already present. The Qt parents own the widgets and layouts, so the returned pointers are
 * only for access.
 */
#include "app/panes/installer/installer_pane_layout.h"

#include <QFormLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>
#include <vector>

namespace cw {

ScrollingContent addScrollingContent(QWidget& pane, int spacing) {
    // This installs the layout on the pane, which must not have one yet: Qt refuses a second.
    auto* outer = new QVBoxLayout(&pane);
    outer->setContentsMargins(0, 0, 0, 0);
    ScrollingContent made;
    made.scrollArea = new QScrollArea(&pane);
    made.scrollArea->setWidgetResizable(true);
    made.scrollArea->setFrameShape(QFrame::NoFrame);
    outer->addWidget(made.scrollArea);
    made.content = new QWidget;
    made.scrollArea->setWidget(made.content);
    made.stack = new QVBoxLayout(made.content);
    made.stack->setContentsMargins(kPaneMargin, kPaneMargin, kPaneMargin, kPaneMargin);
    made.stack->setSpacing(spacing);
    return made;
}

QLabel* makeGroupTitle(const QString& title) {
    auto* label = new QLabel(title);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    return label;
}

void alignFormLabels(const std::vector<QFormLayout*>& forms) {
    std::vector<QWidget*> labels;
    int width = 0;
    for (QFormLayout* form : forms) {
        for (int row = 0; row < form->rowCount(); ++row) {
            // A row without a label, such as one whose field spans both columns, gives no item
            // here and is skipped.
            QLayoutItem* item = form->itemAt(row, QFormLayout::LabelRole);
            if (QWidget* label = item ? item->widget() : nullptr) {
                labels.push_back(label);
                width = std::max(width, label->sizeHint().width());
            }
        }
    }
    // A second pass is needed because the maximum is known only after every form is measured:
    // hints of 60, 110 and 85 make all three labels at least 110 wide.
    for (QWidget* label : labels) {
        label->setMinimumWidth(width);
        if (auto* text = qobject_cast<QLabel*>(label))
            text->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    }
}

QFormLayout* addFormGroup(QVBoxLayout& stack, const QString& title) {
    auto* group = new QVBoxLayout;
    group->setSpacing(8);
    group->addWidget(makeGroupTitle(title));
    auto* form = new QFormLayout;
    form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    form->setFieldGrowthPolicy(QFormLayout::ExpandingFieldsGrow);
    form->setContentsMargins(12, 0, 0, 0);
    group->addLayout(form);
    stack.addLayout(group);
    return form;
}

} // namespace cw
