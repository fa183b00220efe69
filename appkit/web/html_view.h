// A web view for documents the application shows but does not trust: release notes, news pages,
// previews of the user's HTML files.
//
// What the view promises, whatever the document holds:
// 1. It shows only what the application asks it to load (load(), setUrl(), setHtml()). After
//    that first load no navigation of the page or of any frame in it is accepted: refreshes,
//    forms, scripts that set the location, back and forward, and every frame, object or embed
//    stay unloaded. The page stays where it was.
// 2. A clicked link never navigates the view: http, https and mailto links go to the shared
//    Workspace (the user's browser or mail program), any other link is dropped. With a web
//    origin set, every navigation the page makes off that origin is handed over the same way.
// 3. Each view has a profile of its own (nothing stored, nothing shared with other views) whose
//    request filter lets through only the document itself, regular files inside the document's
//    own folder (its pictures and style sheets) and, with remote loads on, http and https
//    sub-resources. Every other request is refused, file URLs outside that folder and anything
//    that is not a regular file (a FIFO, a device) included.
// 4. A local document that is not a regular file is never opened; the view shows nothing.
// 5. Scripts and remote loads are switchable and both off by default; local pages cannot read
//    other local files or remote URLs. Dropping files on the view does not open them, and pages
//    cannot open windows of their own (a link that asks for a new window is a clicked link).
//
// Thread rules: GUI thread only (the public members assert it in debug builds). Nothing throws;
// failed loads report loadFinished(false) and are otherwise silent.
#pragma once

#include <QUrl>
#include <QWebEngineView>

class QWebEngineProfile;

namespace ov {

class HTMLView : public QWebEngineView {
    Q_OBJECT

public:
    struct Options {
        bool javaScript = false;
        bool remoteLoads = false;
        // When valid, the web origin (scheme, host and port) whose pages the view may show:
        // https pages, and http pages when the origin itself is http. A page elsewhere is not
        // loaded; a navigation elsewhere goes to the Workspace.
        QUrl origin = QUrl();
    };

    explicit HTMLView(QWidget* parent = nullptr);
    explicit HTMLView(Options options, QWidget* parent = nullptr);
    ~HTMLView() override;

    // The document loads. A file URL loads only when it names a regular file, and its folder
    // becomes the one whose files the page may use; with an origin set, only pages of that
    // origin load. Anything else leaves the view empty.
    void load(const QUrl& url);
    void setUrl(const QUrl& url) { load(url); }
    // HTML held in memory; relative references resolve against `baseUrl` and obey the same rules.
    void setHtml(const QString& html, const QUrl& baseUrl = QUrl());

    [[nodiscard]] bool javaScriptEnabled() const;
    // Takes effect from the next load.
    void setJavaScriptEnabled(bool enabled);
    [[nodiscard]] bool remoteLoadsEnabled() const;
    void setRemoteLoadsEnabled(bool enabled);
    [[nodiscard]] QUrl origin() const { return m_origin; }

    // Whether `url` is a page of `origin` under the rule of Options::origin.
    [[nodiscard]] static bool isOnOrigin(const QUrl& url, const QUrl& origin);

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

signals:
    // A clicked link (or, with an origin, a navigation elsewhere) was handed to the Workspace.
    void linkOpened(const QUrl& url);
    // A navigation or request of the page was refused.
    void refused(const QUrl& url);

private:
    class Page;
    class RequestFilter;
    class Trampoline;

    void startLoad(const QUrl& document);

    QWebEngineProfile* m_profile;
    RequestFilter* m_filter;
    QUrl m_origin;
    // Navigations the view itself started and the page has not yet asked for.
    int m_ownLoads = 0;
    bool m_loading = false;
};

} // namespace ov
