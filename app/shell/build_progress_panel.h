// The small sheet a document window shows while its build runs: the build's status with the log
// folded away (a disclosure button unfolds it), Cancel while the build runs and Close once it has
// ended, whatever the outcome.
//
// Thread rules: GUI thread only (the public members assert it in debug builds). Nothing throws.
#pragma once

#include "app/shell/build_progress_view_controller.h"

#include <QDialog>
#include <functional>

class QToolButton;

namespace cw {

class BuildProgressPanelViewController : public BuildProgressViewController {
    Q_OBJECT

public:
    explicit BuildProgressPanelViewController(QWidget* parent = nullptr);

    [[nodiscard]] QToolButton* logDisclosureButton() const { return m_logDisclosureButton; }
    // Shows the log when the disclosure button is on, hides it when off.
    void updateLogVisibility();

private:
    QToolButton* m_logDisclosureButton;
};

class BuildProgressPanel : public QDialog {
    Q_OBJECT

public:
    static constexpr int kSheetWidth = 440;
    static constexpr int kSheetHeight = 120;

    explicit BuildProgressPanel(QWidget* parent);

    [[nodiscard]] BuildProgressPanelViewController* progressVC() const { return m_progressVC; }

    // Shows the panel as a sheet on `window` for the build, with the log folded away; the
    // completion learns the sheet's result when it ends.
    void beginSheet(std::shared_ptr<BuildProcess> buildProcess,
                    std::function<void(int)> completionHandler);
    // Ends the sheet and stops following the build.
    void buildPanelClose();

    // Escape and the close box close the sheet only once the build has ended.
    void reject() override;

private:
    BuildProgressPanelViewController* m_progressVC;
};

} // namespace cw
