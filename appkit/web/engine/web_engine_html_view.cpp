// The plugin that renders the application's web views with Qt WebEngine (see
// appkit/web/html_view_backend.h and, for what a view promises, appkit/web/html_view.h).
//
// The views draw with Qt Quick's software renderer and Chromium's software compositor. A view that
// drew with OpenGL would be a texture child of its window, and Qt re-creates a shown window's
// native window (a new X window, its maximised state lost) when the first texture child arrives;
// the pages shown (release notes, news, previews of installer texts) need no GPU.
#include "appkit/web/html_view_backend.h"
#include "appkit/web/html_view_origin.h"

#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QObject>
#include <QPointer>
#include <QQuickWindow>
#include <QWebChannel>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInfo>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineView>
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

// Qt's web channel library for page scripts, from the Qt WebChannel library's resources.
QString webChannelLibrary() {
    QFile library(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
    if (!library.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(library.readAll()) + QLatin1Char('\n');
}

} // namespace

class WebEngineHTMLView;

// What the page may fetch: the document itself, regular files inside the document's folder
// (links resolved, so a link inside pointing out does not count), in-memory content and, with
// remote loads on, http and https sub-resources. Frames, objects and embeds never load.
// Chromium may ask from another thread, so the state is behind a lock.
class RequestFilter final : public QWebEngineUrlRequestInterceptor {
public:
    RequestFilter(QObject* owner, std::function<void(const QUrl&)> refused, bool remoteLoads,
                  QUrl origin)
        : QWebEngineUrlRequestInterceptor(owner), m_owner(owner), m_refused(std::move(refused)),
          m_origin(std::move(origin)), m_remoteLoads(remoteLoads) {}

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
            m_owner, [refused = m_refused, url] { refused(url); }, Qt::QueuedConnection);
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
                return m_origin.isValid() && isURLOnOrigin(url, m_origin);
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

    QObject* m_owner;
    const std::function<void(const QUrl&)> m_refused;
    const QUrl m_origin;
    mutable std::mutex m_mutex;
    bool m_remoteLoads;
    QUrl m_document;
    QString m_folder; // canonical, without a trailing slash; empty: no local files
};

class WebEngineHTMLView final : public QWebEngineView, public HTMLViewBackend {
public:
    WebEngineHTMLView(const HTMLViewSettings& settings, HTMLViewCallbacks callbacks,
                      QWidget* parent);
    ~WebEngineHTMLView() override;

    QWidget* widget() override { return this; }
    void load(const QUrl& url) override;
    void setHtml(const QString& html, const QUrl& baseUrl) override;
    [[nodiscard]] QUrl url() const override { return QWebEngineView::url(); }
    [[nodiscard]] QString title() const override { return QWebEngineView::title(); }
    [[nodiscard]] bool javaScriptEnabled() const override;
    void setJavaScriptEnabled(bool enabled) override;
    [[nodiscard]] bool remoteLoadsEnabled() const override { return m_filter->remoteLoads(); }
    void setRemoteLoadsEnabled(bool enabled) override;
    void setUserScript(const HTMLViewScript& script) override;
    void runJavaScript(const QString& source, bool mainWorld) override;
    void setPageBackgroundColor(const QColor& colour) override;
    void exposeObject(const QString& name, QObject* object) override;

    // Hands a link to the host, which opens it when the user's programs may.
    void openLink(const QUrl& url) const { m_callbacks.linkClicked(url); }
    void refuse(const QUrl& url) const { m_callbacks.refused(url); }
    [[nodiscard]] const QUrl& origin() const { return m_origin; }
    // Whether the page may go to `url` now: the view's own load, an anchor, or the server moving
    // the document the view loads within its origin.
    bool acceptsOwnNavigation(const QUrl& url, const QUrl& current,
                              QWebEnginePage::NavigationType type);

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void startLoad(const QUrl& document);

    HTMLViewCallbacks m_callbacks;
    QWebEngineProfile* m_profile;
    RequestFilter* m_filter;
    QWebChannel* m_channel = nullptr;
    QUrl m_origin;
    // Navigations the view itself started and the page has not yet asked for.
    int m_ownLoads = 0;
    bool m_loading = false;
};

// The page a link with a target ("_blank") asks for: its first navigation is the link, handed to
// the view like a clicked link; the page then goes away without showing anything.
class Trampoline final : public QWebEnginePage {
public:
    Trampoline(WebEngineHTMLView& view, QWebEngineProfile* profile)
        : QWebEnginePage(profile, &view), m_view(&view) {}

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType, bool) override {
        if (m_view)
            static_cast<WebEngineHTMLView*>(m_view.data())->openLink(url);
        deleteLater();
        return false;
    }

private:
    QPointer<QWebEngineView> m_view;
};

class Page final : public QWebEnginePage {
public:
    Page(WebEngineHTMLView& view, QWebEngineProfile* profile)
        : QWebEnginePage(profile, &view), m_view(view) {}

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override {
        if (isMainFrame && m_view.acceptsOwnNavigation(url, this->url(), type))
            return true;
        const bool elsewhere =
            m_view.origin().isValid() && !isURLOnOrigin(url, m_view.origin()) && !url.isEmpty();
        if (isMainFrame && (type == NavigationTypeLinkClicked || elsewhere))
            m_view.openLink(url);
        m_view.refuse(url);
        return false;
    }

    QWebEnginePage* createWindow(WebWindowType) override {
        return new Trampoline(m_view, profile());
    }

private:
    WebEngineHTMLView& m_view;
};

WebEngineHTMLView::WebEngineHTMLView(const HTMLViewSettings& settings, HTMLViewCallbacks callbacks,
                                     QWidget* parent)
    : QWebEngineView(parent), m_callbacks(std::move(callbacks)),
      m_profile(new QWebEngineProfile(this)),
      m_filter(new RequestFilter(
          this, [this](const QUrl& url) { refuse(url); }, settings.remoteLoads, settings.origin)),
      m_origin(settings.origin) {
    // A profile without a name keeps nothing on disk and shares no cookies or cache.
    m_profile->setUrlRequestInterceptor(m_filter);
    auto* page = new Page(*this, m_profile);
    QWebEngineSettings* pageSettings = page->settings();
    pageSettings->setAttribute(QWebEngineSettings::JavascriptEnabled, settings.javaScript);
    pageSettings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    // A local document reaches the files beside it only through the request filter, which sees
    // file requests only while this is on. Web pages never read local files.
    pageSettings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls,
                               !m_origin.isValid());
    pageSettings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls,
                               settings.remoteLoads && !m_origin.isValid());
    pageSettings->setAttribute(QWebEngineSettings::NavigateOnDropEnabled, false);
    pageSettings->setAttribute(QWebEngineSettings::HyperlinkAuditingEnabled, false);
    pageSettings->setAttribute(QWebEngineSettings::DnsPrefetchEnabled, false);
    pageSettings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    pageSettings->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);
    setPage(page);
    connect(this, &QWebEngineView::loadFinished, this, [this](bool ok) {
        m_loading = false;
        m_callbacks.loadFinished(ok);
    });
}

WebEngineHTMLView::~WebEngineHTMLView() {
    disconnect(this, nullptr, this, nullptr);
    // The pages must go before the profile and the filter they use.
    delete page();
    for (QWebEnginePage* trampoline : findChildren<QWebEnginePage*>(Qt::FindDirectChildrenOnly))
        delete trampoline;
    delete m_profile;
}

bool WebEngineHTMLView::acceptsOwnNavigation(const QUrl& url, const QUrl& current,
                                             QWebEnginePage::NavigationType type) {
    if (isSameDocument(url, current))
        return true;
    // Only the application starts typed navigations; the page cannot.
    if (type == QWebEnginePage::NavigationTypeTyped && m_ownLoads > 0) {
        --m_ownLoads;
        return true;
    }
    return type == QWebEnginePage::NavigationTypeRedirect && m_loading && m_origin.isValid() &&
           isURLOnOrigin(url, m_origin);
}

void WebEngineHTMLView::startLoad(const QUrl& document) {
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

void WebEngineHTMLView::load(const QUrl& url) {
    const bool refusedFile = url.isLocalFile() && !isRegularFile(url.toLocalFile());
    const bool refusedPage = m_origin.isValid() && !isURLOnOrigin(url, m_origin) &&
                             !(url.scheme() == u"about" && url.path() == u"blank");
    if (refusedFile || refusedPage) {
        refuse(url);
        setHtml(QString(), QUrl());
        return;
    }
    startLoad(url);
    QWebEngineView::load(url);
}

void WebEngineHTMLView::setHtml(const QString& html, const QUrl& baseUrl) {
    // A base URL outside the origin would give the page another origin's rights.
    const QUrl base = m_origin.isValid() && !isURLOnOrigin(baseUrl, m_origin) ? QUrl() : baseUrl;
    startLoad(base);
    QWebEngineView::setHtml(html, base);
}

bool WebEngineHTMLView::javaScriptEnabled() const {
    return page()->settings()->testAttribute(QWebEngineSettings::JavascriptEnabled);
}

void WebEngineHTMLView::setJavaScriptEnabled(bool enabled) {
    page()->settings()->setAttribute(QWebEngineSettings::JavascriptEnabled, enabled);
}

void WebEngineHTMLView::setRemoteLoadsEnabled(bool enabled) {
    m_filter->setRemoteLoads(enabled);
    page()->settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls,
                                     enabled && !m_origin.isValid());
}

void WebEngineHTMLView::setUserScript(const HTMLViewScript& script) {
    QWebEngineScriptCollection& scripts = page()->scripts();
    for (const QWebEngineScript& old : scripts.find(script.name))
        scripts.remove(old);
    QWebEngineScript added;
    added.setName(script.name);
    added.setSourceCode(script.usesWebChannel ? webChannelLibrary() + script.source
                                              : script.source);
    added.setInjectionPoint(script.injection == HTMLViewScript::Injection::documentCreation
                                ? QWebEngineScript::DocumentCreation
                                : QWebEngineScript::DocumentReady);
    added.setWorldId(script.mainWorld ? QWebEngineScript::MainWorld
                                      : QWebEngineScript::ApplicationWorld);
    added.setRunsOnSubFrames(script.runsOnSubFrames);
    scripts.insert(added);
}

void WebEngineHTMLView::runJavaScript(const QString& source, bool mainWorld) {
    page()->runJavaScript(source, mainWorld ? QWebEngineScript::MainWorld
                                            : QWebEngineScript::ApplicationWorld);
}

void WebEngineHTMLView::setPageBackgroundColor(const QColor& colour) {
    page()->setBackgroundColor(colour);
}

void WebEngineHTMLView::exposeObject(const QString& name, QObject* object) {
    if (!m_channel) {
        m_channel = new QWebChannel(this);
        page()->setWebChannel(m_channel);
    }
    m_channel->registerObject(name, object);
}

void WebEngineHTMLView::contextMenuEvent(QContextMenuEvent* event) {
    // Only what reads the page: no back, forward, reload, source or "open in new window".
    QMenu menu(this);
    menu.addAction(pageAction(QWebEnginePage::Copy));
    menu.addAction(pageAction(QWebEnginePage::SelectAll));
    menu.exec(event->globalPos());
}

class WebEngineHTMLViewFactory final : public QObject, public HTMLViewFactory {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID OV_HTML_VIEW_FACTORY_IID)
    Q_INTERFACES(ov::HTMLViewFactory)

public:
    HTMLViewBackend* makeView(const HTMLViewSettings& settings, HTMLViewCallbacks callbacks,
                              QWidget* parent) override {
        // Before the first Qt Quick window: the views' render widgets then paint with QPainter
        // and are no texture children of the windows that show them.
        static const bool software = [] {
            QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
            return true;
        }();
        (void)software;
        return new WebEngineHTMLView(settings, std::move(callbacks), parent);
    }
};

} // namespace ov

#include "web_engine_html_view.moc"
