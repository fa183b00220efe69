// The build of one project window, from start to end: Build asks where the package goes and
// starts it, the progress sheet follows it, the window's status display and its "Build Log"
// pane read it, and closing or quitting asks to stop it. The window holds one session; its
// current (or last) build stays until the next build replaces it.
//
// Thread rules: GUI thread only (the public members assert it in debug builds). The window and
// the document must outlive the session (the window owns it). Nothing throws; saving reports its
// failures through the document's own error presentation.
#pragma once

#include <QObject>
#include <QPointer>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

class QWidget;

namespace cw {

class BuildProcess;
class BuildProgressPanel;
class PIDocWindowCommands;

class PIDocBuildSession : public QObject {
    Q_OBJECT

public:
    // `window` shows the sheets and the alerts and reaches the document; `showBuildLog` brings
    // the window's build-log pane to the front.
    PIDocBuildSession(PIDocWindowCommands& commands, QWidget& window,
                      std::function<void()> showBuildLog);
    // A build still running is cancelled; the session waits until it has ended and cleaned up.
    ~PIDocBuildSession() override;

    // The running or last build; a new build replaces it.
    [[nodiscard]] BuildProcess* buildProcess() const { return m_buildProcess.get(); }
    [[nodiscard]] const std::shared_ptr<BuildProcess>& sharedBuildProcess() const {
        return m_buildProcess;
    }
    void setBuildProcess(std::shared_ptr<BuildProcess> buildProcess);

    // Build: ends the editing in progress, makes sure the document is saved, asks where the
    // package goes (a sheet named after the installer, in the folder of the last destination),
    // then starts the build there.
    void build();
    // Starts a build of a copy of the document's installer to `destination`, shows the progress
    // sheet and, 0.1 seconds later, the build-log pane. A successful package is revealed in the
    // file manager.
    std::shared_ptr<BuildProcess> startBuild(const std::filesystem::path& destination);
    // Whether the build is still running.
    [[nodiscard]] bool isBuilding() const;
    // Cancels the running build and waits until it has ended and cleaned up.
    void stopBuildAndWait();
    // Asks whether to stop the builds running in `sessions` (at once true when none runs); on
    // yes cancels them and waits until each has ended. `done` learns whether they were stopped.
    // A build the user already agreed to stop is not asked about again.
    static void confirmStoppingBuilds(const std::vector<PIDocBuildSession*>& sessions,
                                      QWidget* parent, std::function<void(bool stopped)> done);
    // The progress sheet of the current build, while it is up.
    [[nodiscard]] BuildProgressPanel* buildProgressPanel() const;

    // Whether the last build made its package, and showing it in the file manager.
    [[nodiscard]] bool hasBuiltPackage() const;
    void revealBuiltPackage() const;

signals:
    void buildProcessChanged();

private:
    PIDocWindowCommands& m_commands;
    QWidget& m_window;
    std::function<void()> m_showBuildLog;
    std::shared_ptr<BuildProcess> m_buildProcess;
    QPointer<QWidget> m_buildProgressPanel;
};

} // namespace cw
