#include "app/panes/installer/installer_content_preview_view.h"

#include "app/panes/installer/content_preview_document.h"
#include "appkit/web/html_view.h"
#include "foundation/main_queue.h"

#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QTextBrowser>
#include <QTimer>
#include <QVBoxLayout>
#include <sys/stat.h>

namespace cw {

namespace {

// A content file is a regular file, or an RTFD folder whose text is one. Anything else (a FIFO,
// a device, a socket) is never opened: reading it could block or never end. stat() follows links
// without opening anything.
bool isRegularFile(const QString& path) {
    struct stat status {};
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 && S_ISREG(status.st_mode);
}

bool isPreviewableFile(const QString& path) {
    return isRegularFile(path) || (QFileInfo(path).isDir() && isRegularFile(path + "/TXT.rtf"));
}

} // namespace

InstallerContentPreviewView::InstallerContentPreviewView(QWidget* parent)
    : QFrame(parent), m_textView(new QTextBrowser(this)), m_reloadTimer(new QTimer(this)) {
    OV_ASSERT_MAIN_THREAD();
    setFrameShape(QFrame::Box);
    setFrameShadow(QFrame::Plain);
    setLineWidth(1);
    setAutoFillBackground(true);
    // A white page inside a thin separator-coloured border.
    QPalette colors = palette();
    colors.setColor(QPalette::Window, Qt::white);
    colors.setColor(QPalette::WindowText, QColor(0, 0, 0, 40));
    setPalette(colors);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(0);
    layout->addWidget(m_textView);
    m_textView->setReadOnly(true);
    m_textView->setOpenLinks(false);
    m_textView->setFrameShape(QFrame::NoFrame);
    m_textView->document()->setDocumentMargin(8);
    m_textView->hide();

    // Saving editors make several changes in a row (a temporary file, a rename): one reload.
    m_reloadTimer->setSingleShot(true);
    m_reloadTimer->setInterval(50);
    connect(m_reloadTimer, &QTimer::timeout, this, [this] {
        armWatch();
        reloadContent();
    });
}

InstallerContentPreviewView::~InstallerContentPreviewView() = default;

void InstallerContentPreviewView::setURL(std::optional<QString> path) {
    OV_ASSERT_MAIN_THREAD();
    m_path = std::move(path);
    armWatch();
    reloadContent();
}

void InstallerContentPreviewView::armWatch() {
    delete m_watcher;
    m_watcher = nullptr;
    if (!m_path) {
        return;
    }
    // The file itself sees writes; its folder sees it replaced, deleted or made again. An RTFD is
    // a folder: its text file inside is watched too.
    m_watcher = new QFileSystemWatcher(this);
    const QFileInfo info(*m_path);
    QStringList paths{info.absolutePath()};
    if (info.exists()) {
        paths << info.absoluteFilePath();
        if (info.isDir()) {
            paths << info.absoluteFilePath() + "/TXT.rtf";
        }
    }
    m_watcher->addPaths(paths);
    connect(m_watcher, &QFileSystemWatcher::fileChanged, this,
            &InstallerContentPreviewView::fileSystemChanged);
    connect(m_watcher, &QFileSystemWatcher::directoryChanged, this,
            &InstallerContentPreviewView::fileSystemChanged);
}

void InstallerContentPreviewView::fileSystemChanged() {
    m_reloadTimer->start();
}

ov::HTMLView& InstallerContentPreviewView::ensureWebView() {
    if (!m_webView) {
        m_webView = new ov::HTMLView(this);
        m_webView->hide();
        static_cast<QVBoxLayout*>(layout())->insertWidget(0, m_webView);
    }
    return *m_webView;
}

void InstallerContentPreviewView::reloadContent() {
    OV_ASSERT_MAIN_THREAD();
    m_textView->hide();
    if (m_webView) {
        m_webView->hide();
    }
    m_shown = Shown::nothing;
    if (!m_path || !isPreviewableFile(*m_path)) {
        return;
    }
    const ContentPreviewDocument document = contentPreviewDocument(*m_path);
    switch (document.kind) {
    case ContentPreviewDocument::Kind::none:
        return;
    case ContentPreviewDocument::Kind::text:
        m_textView->document()->setBaseUrl(document.baseUrl);
        m_textView->setSearchPaths({document.baseUrl.toLocalFile()});
        m_textView->setHtml(document.html);
        m_textView->show();
        m_shown = Shown::text;
        return;
    case ContentPreviewDocument::Kind::html: {
        ov::HTMLView& web = ensureWebView();
        web.load(QUrl::fromLocalFile(QFileInfo(*m_path).absoluteFilePath()));
        web.show();
        m_shown = Shown::web;
        return;
    }
    }
}

} // namespace cw
