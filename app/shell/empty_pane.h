// Panes of the document window whose editors are not there yet: each shows its title in the
// middle of the pane, so the window, the sidebar and the pane switching work with every pane in
// place.
//
// Thread rules: GUI thread only.
#pragma once

#include "app/shell/pi_doc_view_controller.h"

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

} // namespace cw
