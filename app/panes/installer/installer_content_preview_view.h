// The preview of one content file of the installer (welcome, read me, licence, conclusion of one
// language) as the Installer shows it: plain text, RTF and RTFD in a read-only text view, HTML in
// a web view with scripts and remote loads off, whose links open in the user's browser.
//
// The preview follows the file: every write, replacement (saving editors write a new file and
// rename it over the old one), deletion or re-creation reloads it. The watch is re-armed after
// each change and ends with the view. The web view is made the first time an HTML file is shown,
// so previews of text never start the web engine.
//
// Thread rules: GUI thread only (the public members assert it in debug builds). Nothing is
// reported: a file that is missing or of another type shows nothing.
#pragma once

#include <QFrame>
#include <QString>
#include <optional>

class QFileSystemWatcher;
class QTextBrowser;
class QTimer;

namespace ov {
class HTMLView;
}

namespace cw {

class InstallerContentPreviewView : public QFrame {
    Q_OBJECT

public:
    enum class Shown { nothing, text, web };

    explicit InstallerContentPreviewView(QWidget* parent = nullptr);
    ~InstallerContentPreviewView() override;

    [[nodiscard]] const std::optional<QString>& url() const { return m_path; }
    // The file shown (a local path); none shows nothing. Every assignment, also of the same file,
    // re-arms the watch and reloads.
    void setURL(std::optional<QString> path);

    // Shows the file at url() again; also what the watch calls after a change.
    void reloadContent();

    [[nodiscard]] Shown shown() const { return m_shown; }
    [[nodiscard]] QTextBrowser* textView() const { return m_textView; }
    // None until an HTML file has been shown.
    [[nodiscard]] ov::HTMLView* webView() const { return m_webView; }

private:
    void armWatch();
    void fileSystemChanged();
    ov::HTMLView& ensureWebView();

    std::optional<QString> m_path;
    Shown m_shown = Shown::nothing;
    QTextBrowser* m_textView;
    ov::HTMLView* m_webView = nullptr;
    QFileSystemWatcher* m_watcher = nullptr;
    QTimer* m_reloadTimer;
};

} // namespace cw
