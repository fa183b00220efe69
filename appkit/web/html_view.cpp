#include "appkit/web/html_view.h"

#include "appkit/workspace.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QPointer>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInfo>
#include <QWebEngineUrlRequestInterceptor>
#include <atomic>

namespace ov {

namespace {

bool isLocalScheme(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    return scheme == u"file" || scheme == u"qrc" || scheme == u"data" || scheme == u"blob" ||
           scheme == u"about";
}

// A link that points into the page already shown (an anchor) scrolls it; it is no navigation.
bool isSameDocument(const QUrl& target, const QUrl& current) {
    return target.hasFragment() &&
           target.adjusted(QUrl::RemoveFragment) == current.adjusted(QUrl::RemoveFragment);
}

} // namespace

// Refuses every request to a non-local URL while remote loads are off. Chromium may ask from
// another thread, so the switch is atomic.
class HTMLView::RequestFilter final : public QWebEngineUrlRequestInterceptor {
public:
    explicit RequestFilter(bool remoteLoads, QObject* parent)
        : QWebEngineUrlRequestInterceptor(parent), m_remoteLoads(remoteLoads) {}

    void interceptRequest(QWebEngineUrlRequestInfo& info) override {
        if (!m_remoteLoads.load() && !isLocalScheme(info.requestUrl())) {
            info.block(true);
        }
    }

    std::atomic<bool> m_remoteLoads;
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

    // Hands a clicked link to the Workspace when it is one the user's programs may open.
    void openLink(const QUrl& url) {
        if (!isExternallyOpenableLink(url)) {
            return;
        }
        Workspace::shared().openURL(url);
        emit m_view.linkOpened(url);
    }

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool) override {
        if (type != NavigationTypeLinkClicked || isSameDocument(url, this->url())) {
            return true;
        }
        openLink(url);
        return false;
    }

    QWebEnginePage* createWindow(WebWindowType) override {
        return new Trampoline(m_view, profile());
    }

private:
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
    : QWebEngineView(parent), m_filter(new RequestFilter(options.remoteLoads, this)) {
    auto* page = new Page(*this, QWebEngineProfile::defaultProfile());
    page->setUrlRequestInterceptor(m_filter);
    QWebEngineSettings* settings = page->settings();
    settings->setAttribute(QWebEngineSettings::JavascriptEnabled, options.javaScript);
    settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls,
                           options.remoteLoads);
    settings->setAttribute(QWebEngineSettings::NavigateOnDropEnabled, false);
    settings->setAttribute(QWebEngineSettings::HyperlinkAuditingEnabled, false);
    settings->setAttribute(QWebEngineSettings::DnsPrefetchEnabled, false);
    settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    settings->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);
    setPage(page);
}

HTMLView::~HTMLView() {
    // The page must go before the interceptor it points to.
    delete page();
}

bool HTMLView::javaScriptEnabled() const {
    return page()->settings()->testAttribute(QWebEngineSettings::JavascriptEnabled);
}

void HTMLView::setJavaScriptEnabled(bool enabled) {
    page()->settings()->setAttribute(QWebEngineSettings::JavascriptEnabled, enabled);
}

bool HTMLView::remoteLoadsEnabled() const {
    return m_filter->m_remoteLoads.load();
}

void HTMLView::setRemoteLoadsEnabled(bool enabled) {
    m_filter->m_remoteLoads.store(enabled);
    page()->settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, enabled);
}

bool HTMLView::isExternallyOpenableLink(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == u"http" || scheme == u"https" || scheme == u"mailto");
}

void HTMLView::contextMenuEvent(QContextMenuEvent* event) {
    // Only what reads the page: no back, forward, reload, source or "open in new window".
    QMenu menu(this);
    menu.addAction(pageAction(QWebEnginePage::Copy));
    menu.addAction(pageAction(QWebEnginePage::SelectAll));
    menu.exec(event->globalPos());
}

} // namespace ov
