#include "appkit/web/html_view.h"

#include "appkit/workspace.h"
#include "foundation/main_queue.h"

#include <QContextMenuEvent>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QPointer>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInfo>
#include <QWebEngineUrlRequestInterceptor>
#include <mutex>
#include <sys/stat.h>

namespace ov {

namespace {

// A link that points into the page already shown (an anchor) scrolls it; it is no navigation.
bool isSameDocument(const QUrl& target, const QUrl& current) {
    return target.hasFragment() &&
           target.adjusted(QUrl::RemoveFragment) == current.adjusted(QUrl::RemoveFragment);
}

// stat() follows links and never opens the file, so a FIFO or a device is recognised without
// blocking on it or reading from it.
bool isRegularFile(const QString& path) {
    struct stat status {};
    return !path.isEmpty() && ::stat(QFile::encodeName(path).constData(), &status) == 0 &&
           S_ISREG(status.st_mode);
}

bool isWebScheme(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    return scheme == u"http" || scheme == u"https";
}

// In-memory content: it contacts nothing and reads no file.
bool isInlineScheme(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    return scheme == u"data" || scheme == u"blob" || scheme == u"about";
}

int effectivePort(const QUrl& url) {
    return url.port(url.scheme().compare(u"https", Qt::CaseInsensitive) == 0 ? 443 : 80);
}

} // namespace

// What the page may fetch: the document itself, regular files inside the document's folder
// (links resolved, so a link inside pointing out does not count), in-memory content and, with
// remote loads on, http and https sub-resources. Frames, objects and embeds never load.
// Chromium may ask from another thread, so the state is behind a lock.
class HTMLView::RequestFilter final : public QWebEngineUrlRequestInterceptor {
public:
    RequestFilter(HTMLView& view, bool remoteLoads, QUrl origin)
        : QWebEngineUrlRequestInterceptor(&view), m_view(&view), m_origin(std::move(origin)),
          m_remoteLoads(remoteLoads) {}

    void setDocument(const QUrl& document, const QString& folder) {
        std::lock_guard lock(m_mutex);
        m_document = document.adjusted(QUrl::RemoveFragment);
        m_folder = folder;
    }
    void setRemoteLoads(bool enabled) {
        std::lock_guard lock(m_mutex);
        m_remoteLoads = enabled;
    }
    [[nodiscard]] bool remoteLoads() const {
        std::lock_guard lock(m_mutex);
        return m_remoteLoads;
    }

    void interceptRequest(QWebEngineUrlRequestInfo& info) override {
        const QUrl url = info.requestUrl();
        if (allows(url, info.resourceType()))
            return;
        info.block(true);
        // Queued: delivered on the GUI thread, and dropped when the view is gone by then.
        QMetaObject::invokeMethod(
            m_view, [view = m_view, url] { emit view->refused(url); }, Qt::QueuedConnection);
    }

private:
    bool allows(const QUrl& url, QWebEngineUrlRequestInfo::ResourceType type) const {
        std::lock_guard lock(m_mutex);
        switch (type) {
        case QWebEngineUrlRequestInfo::ResourceTypeSubFrame:
        case QWebEngineUrlRequestInfo::ResourceTypeObject:
        case QWebEngineUrlRequestInfo::ResourceTypePluginResource:
        case QWebEngineUrlRequestInfo::ResourceTypeNavigationPreloadSubFrame:
            return false;
        case QWebEngineUrlRequestInfo::ResourceTypeMainFrame:
        case QWebEngineUrlRequestInfo::ResourceTypeNavigationPreloadMainFrame:
            if (url.adjusted(QUrl::RemoveFragment) != m_document && !isInlineScheme(url))
                return m_origin.isValid() && isOnOrigin(url, m_origin);
            return !url.isLocalFile() || isRegularFile(url.toLocalFile());
        default:
            break;
        }
        if (isInlineScheme(url))
            return true;
        if (url.isLocalFile())
            return isInsideFolder(url.toLocalFile());
        return m_remoteLoads && isWebScheme(url);
    }

    bool isInsideFolder(const QString& path) const {
        if (m_folder.isEmpty())
            return false;
        const QString resolved = QFileInfo(path).canonicalFilePath();
        return resolved.startsWith(m_folder + '/') && isRegularFile(resolved);
    }

    HTMLView* m_view;
    const QUrl m_origin;
    mutable std::mutex m_mutex;
    bool m_remoteLoads;
    QUrl m_document;
    QString m_folder; // canonical, without a trailing slash; empty: no local files
};

// The page a link with a target ("_blank") asks for: its first navigation is the link, handed to
// the view like a clicked link; the page then goes away without showing anything.
class HTMLView::Trampoline final : public QWebEnginePage {
public:
    Trampoline(HTMLView& view, QWebEngineProfile* profile)
        : QWebEnginePage(profile, &view), m_view(&view) {}

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType, bool) override;

private:
    QPointer<HTMLView> m_view;
};

class HTMLView::Page final : public QWebEnginePage {
public:
    Page(HTMLView& view, QWebEngineProfile* profile)
        : QWebEnginePage(profile, &view), m_view(view) {}

    // Hands a link to the Workspace when it is one the user's programs may open.
    void openLink(const QUrl& url) {
        if (!Workspace::isOpenableURL(url)) {
            return;
        }
        Workspace::shared().openURL(url);
        emit m_view.linkOpened(url);
    }

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override {
        if (isMainFrame && accepts(url, type)) {
            return true;
        }
        const bool elsewhere =
            m_view.m_origin.isValid() && !isOnOrigin(url, m_view.m_origin) && !url.isEmpty();
        if (isMainFrame && (type == NavigationTypeLinkClicked || elsewhere)) {
            openLink(url);
        }
        emit m_view.refused(url);
        return false;
    }

    QWebEnginePage* createWindow(WebWindowType) override {
        return new Trampoline(m_view, profile());
    }

private:
    bool accepts(const QUrl& url, NavigationType type) {
        if (isSameDocument(url, this->url())) {
            return true;
        }
        // Only the application starts typed navigations; the page cannot.
        if (type == NavigationTypeTyped && m_view.m_ownLoads > 0) {
            --m_view.m_ownLoads;
            return true;
        }
        // The server moving the document the view loads, within its origin.
        return type == NavigationTypeRedirect && m_view.m_loading && m_view.m_origin.isValid() &&
               isOnOrigin(url, m_view.m_origin);
    }

    HTMLView& m_view;
};

bool HTMLView::Trampoline::acceptNavigationRequest(const QUrl& url, NavigationType, bool) {
    if (m_view) {
        static_cast<Page*>(m_view->page())->openLink(url);
    }
    deleteLater();
    return false;
}

HTMLView::HTMLView(QWidget* parent) : HTMLView(Options{}, parent) {}

HTMLView::HTMLView(Options options, QWidget* parent)
    : QWebEngineView(parent), m_profile(new QWebEngineProfile(this)),
      m_filter(new RequestFilter(*this, options.remoteLoads, options.origin)),
      m_origin(options.origin) {
    OV_ASSERT_MAIN_THREAD();
    // A profile without a name keeps nothing on disk and shares no cookies or cache.
    m_profile->setUrlRequestInterceptor(m_filter);
    auto* page = new Page(*this, m_profile);
    QWebEngineSettings* settings = page->settings();
    settings->setAttribute(QWebEngineSettings::JavascriptEnabled, options.javaScript);
    settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    // A local document reaches the files beside it only through the request filter, which sees
    // file requests only while this is on. Web pages never read local files.
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, !m_origin.isValid());
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls,
                           options.remoteLoads && !m_origin.isValid());
    settings->setAttribute(QWebEngineSettings::NavigateOnDropEnabled, false);
    settings->setAttribute(QWebEngineSettings::HyperlinkAuditingEnabled, false);
    settings->setAttribute(QWebEngineSettings::DnsPrefetchEnabled, false);
    settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    settings->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);
    setPage(page);
    connect(this, &QWebEngineView::loadFinished, this, [this] { m_loading = false; });
}

HTMLView::~HTMLView() {
    // The pages must go before the profile and the filter they use.
    delete page();
    for (QWebEnginePage* trampoline : findChildren<QWebEnginePage*>(Qt::FindDirectChildrenOnly)) {
        delete trampoline;
    }
    delete m_profile;
}

void HTMLView::startLoad(const QUrl& document) {
    m_ownLoads = 1;
    m_loading = true;
    QString folder;
    if (document.isLocalFile()) {
        const QFileInfo info(document.toLocalFile());
        folder = QFileInfo(info.isDir() && document.path().endsWith('/') ? info.absoluteFilePath()
                                                                         : info.absolutePath())
                     .canonicalFilePath();
    }
    m_filter->setDocument(document, folder);
}

void HTMLView::load(const QUrl& url) {
    OV_ASSERT_MAIN_THREAD();
    const bool refusedFile = url.isLocalFile() && !isRegularFile(url.toLocalFile());
    const bool refusedPage = m_origin.isValid() && !isOnOrigin(url, m_origin) &&
                             !(url.scheme() == u"about" && url.path() == u"blank");
    if (refusedFile || refusedPage) {
        emit refused(url);
        setHtml(QString());
        return;
    }
    startLoad(url);
    QWebEngineView::load(url);
}

void HTMLView::setHtml(const QString& html, const QUrl& baseUrl) {
    OV_ASSERT_MAIN_THREAD();
    // A base URL outside the origin would give the page another origin's rights.
    const QUrl base = m_origin.isValid() && !isOnOrigin(baseUrl, m_origin) ? QUrl() : baseUrl;
    startLoad(base);
    QWebEngineView::setHtml(html, base);
}

bool HTMLView::javaScriptEnabled() const {
    OV_ASSERT_MAIN_THREAD();
    return page()->settings()->testAttribute(QWebEngineSettings::JavascriptEnabled);
}

void HTMLView::setJavaScriptEnabled(bool enabled) {
    OV_ASSERT_MAIN_THREAD();
    page()->settings()->setAttribute(QWebEngineSettings::JavascriptEnabled, enabled);
}

bool HTMLView::remoteLoadsEnabled() const {
    OV_ASSERT_MAIN_THREAD();
    return m_filter->remoteLoads();
}

void HTMLView::setRemoteLoadsEnabled(bool enabled) {
    OV_ASSERT_MAIN_THREAD();
    m_filter->setRemoteLoads(enabled);
    page()->settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls,
                                     enabled && !m_origin.isValid());
}

bool HTMLView::isOnOrigin(const QUrl& url, const QUrl& origin) {
    const QString scheme = url.scheme().toLower();
    const QString originScheme = origin.scheme().toLower();
    const bool schemeAllowed = scheme == u"https" || (scheme == u"http" && originScheme == u"http");
    if (!schemeAllowed || !isWebScheme(origin) || url.host().isEmpty() ||
        url.host().compare(origin.host(), Qt::CaseInsensitive) != 0) {
        return false;
    }
    // An http origin's pages may also come over https, on the default ports only.
    return scheme == originScheme ? effectivePort(url) == effectivePort(origin)
                                  : url.port(443) == 443 && origin.port(80) == 80;
}

void HTMLView::contextMenuEvent(QContextMenuEvent* event) {
    // Only what reads the page: no back, forward, reload, source or "open in new window".
    QMenu menu(this);
    menu.addAction(pageAction(QWebEnginePage::Copy));
    menu.addAction(pageAction(QWebEnginePage::SelectAll));
    menu.exec(event->globalPos());
}

} // namespace ov
