// Panes of the document window whose editors are not there yet: each shows its title in the
// middle of the pane (a component pane also shows the name of its component), so the window,
// the sidebar and the pane switching work with every pane in place.
//
// Thread rules: GUI thread only.
#pragma once

#include "app/shell/component_pane.h"

class QLabel;

namespace cw {

class EmptyPane : public PIDocViewController {
    Q_OBJECT

public:
    explicit EmptyPane(const QString& title, QWidget* parent = nullptr);

    [[nodiscard]] QString title() const;

private:
    QLabel* m_title;
};

class EmptyComponentPane : public ComponentPane {
    Q_OBJECT

public:
    explicit EmptyComponentPane(const QString& title, QWidget* parent = nullptr);

    [[nodiscard]] QString title() const;
    // The name of the component shown; empty when the uid names none.
    [[nodiscard]] QString componentName() const;

    void refresh() override;

private:
    QLabel* m_title;
    QLabel* m_componentName;
};

} // namespace cw
