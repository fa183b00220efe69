// The document window's build-log pane: a build progress view that follows whichever build the
// window holds. While the pane is shown it follows each new build at once; while hidden it stays
// with the build it shows, so its log keeps growing.
//
// Thread rules: GUI thread only (the public members assert it in debug builds). Nothing throws.
#pragma once

#include "app/document/pi_doc_view_controller.h"

#include <QMetaObject>

namespace cw {

class BuildProgressViewController;

class PIDocBuildLogViewController : public PIDocViewController {
    Q_OBJECT

public:
    explicit PIDocBuildLogViewController(QWidget* parent = nullptr);
    ~PIDocBuildLogViewController() override;

    [[nodiscard]] BuildProgressViewController* progressVC() const { return m_progressVC; }

protected:
    void viewWillAppear() override;
    void viewDidDisappear() override;

private:
    void applyWindowBuildProcess();

    BuildProgressViewController* m_progressVC;
    QMetaObject::Connection m_viewObserver;
};

} // namespace cw
