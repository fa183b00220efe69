// The release-notes window: the application's release notes (Resources/Changes/ReleaseNotes.html)
// in a web view with scripts and remote loads off. The web view exists only while the window is
// open: closing the window discards it, and the next showing builds a new one and loads the
// notes again.
//
// Thread rules: GUI thread only (the public members assert it in debug builds). A missing
// release-notes document leaves the view empty.
#pragma once

#include "appkit/web/html_view.h"

#include <QPointer>
#include <QWidget>
#include <filesystem>

namespace ov {
class Bundle;
}

namespace cw {

// Where a bundle keeps its release notes.
[[nodiscard]] std::filesystem::path releaseNotesPath(const ov::Bundle& bundle);

class ReleaseNotesWindowController : public QWidget {
    Q_OBJECT

public:
    explicit ReleaseNotesWindowController(const ov::Bundle& bundle, QWidget* parent = nullptr);
    ~ReleaseNotesWindowController() override;

    [[nodiscard]] static ReleaseNotesWindowController& shared();

    // None while the window is closed.
    [[nodiscard]] ov::HTMLView* webView() const { return m_webView; }
    // Builds the web view and loads the notes when there is none, centres the window, shows it.
    void showWindow();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    const ov::Bundle& m_bundle;
    QPointer<ov::HTMLView> m_webView;
};

} // namespace cw
