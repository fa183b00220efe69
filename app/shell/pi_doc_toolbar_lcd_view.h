// The status display in the middle of a document window's toolbar: an icon button whose menu
// lists the document's file and the folders that hold it (choosing one shows it in the file
// manager), the window's title, and the state of the window's current or last build.
//
// It follows every BuildProcessStatusDidChange (of any window's build: each display shows its
// own window's build) and every change of its window's title. It only shows; it edits nothing.
//
// Thread rules: GUI thread only (the public members assert it in debug builds). Missing links (no
// window, no document file, no build) give an empty text or an empty menu; nothing is reported.
#pragma once

#include "app/build/build_process_status.h"
#include "foundation/notification_center.h"

#include <QString>
#include <QWidget>
#include <filesystem>

class QLabel;
class QMenu;
class QToolButton;

namespace cw {

class PIDocToolbarLCDView : public QWidget {
    Q_OBJECT

public:
    static constexpr int kWidth = 480;
    static constexpr int kHeight = 34;

    explicit PIDocToolbarLCDView(QWidget* parent = nullptr);
    ~PIDocToolbarLCDView() override;

    // The text shown for a build status.
    [[nodiscard]] static QString statusText(BuildProcessStatus status);

    // Sets the title and the build status from the window.
    void updateContents();

    // Refills the path menu: the document file first, then each folder up to (not including)
    // the root folder.
    void menuNeedsUpdate();

    [[nodiscard]] QToolButton* iconView() const { return m_iconView; }
    [[nodiscard]] QLabel* windowTitleField() const { return m_windowTitleField; }
    [[nodiscard]] QLabel* buildStatusField() const { return m_buildStatusField; }
    [[nodiscard]] QMenu* pathMenu() const { return m_pathMenu; }

    [[nodiscard]] QSize sizeHint() const override;

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void watchWindow();

    QToolButton* m_iconView;
    QMenu* m_pathMenu;
    QLabel* m_windowTitleField;
    QLabel* m_buildStatusField;
    QWidget* m_watchedWindow = nullptr;
    ov::ObservationToken m_statusObservation;
};

// The entries of a path menu for `file`: the file itself, then each folder that holds it, up to
// but not including the root folder.
[[nodiscard]] std::vector<std::filesystem::path> pathMenuEntries(const std::filesystem::path& file);

} // namespace cw
