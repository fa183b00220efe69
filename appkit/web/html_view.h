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
// The pages are rendered by a plugin linking Qt WebEngine (html_view_backend.h), loaded when the
// first view is made: a process that makes no view never loads Qt WebEngine. When the plugin
// cannot be loaded, every view says so in plain text, loads nothing, and the reason is logged once.
// Pages are drawn in software, so the first view in a shown window never makes Qt re-create that
// window's native window (a new X window that loses its maximised state).
//
// Thread rules: GUI thread only (the public members assert it in debug builds). Nothing throws;
// failed loads report loadFinished(false) and are otherwise silent.
#pragma once

#include "appkit/web/html_view_backend.h"

#include <QUrl>
#include <QWidget>

class QLabel;

namespace ov {

class HTMLView : public QWidget {
    Q_OBJECT

public:
    // What the view may do; see HTMLViewSettings.
    using Options = HTMLViewSettings;
    using Script = HTMLViewScript;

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
    // The document shown (or being loaded) and its title; empty before the first load.
    [[nodiscard]] QUrl url() const;
    [[nodiscard]] QString title() const;

    [[nodiscard]] bool javaScriptEnabled() const;
    // Takes effect from the next load.
    void setJavaScriptEnabled(bool enabled);
    [[nodiscard]] bool remoteLoadsEnabled() const;
    void setRemoteLoadsEnabled(bool enabled);
    [[nodiscard]] QUrl origin() const { return m_origin; }

    // What the windows that show web pages give their pages: a script run at every load
    // (replacing the one of the same name), a script run now, the colour shown before the page
    // draws, an application object page scripts reach through Qt's web channel.
    void setUserScript(const Script& script);
    void runJavaScript(const QString& source, bool mainWorld);
    void setPageBackgroundColor(const QColor& colour);
    void exposeObject(const QString& name, QObject* object);

    // Whether pages render here (the web engine plugin loaded); else the view shows why not.
    [[nodiscard]] bool rendersPages() const { return m_backend != nullptr; }

    // Whether `url` is a page of `origin` under the rule of Options::origin.
    [[nodiscard]] static bool isOnOrigin(const QUrl& url, const QUrl& origin);

    // Tests: where the plugin is looked for, in order; takes effect when the process makes its
    // first view (the plugin is looked for once).
    static void setPluginCandidatesForTesting(const QStringList& paths);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    void loadFinished(bool ok);
    // A clicked link (or, with an origin, a navigation elsewhere) was handed to the Workspace.
    void linkOpened(const QUrl& url);
    // A navigation or request of the page was refused.
    void refused(const QUrl& url);

private:
    void openLink(const QUrl& url);
    void followFocusProxy();

    // Null when the plugin could not be loaded; its widget is this view's child.
    HTMLViewBackend* m_backend = nullptr;
    QLabel* m_unavailable = nullptr;
    QUrl m_origin;
    bool m_javaScript;
    bool m_remoteLoads;
};

} // namespace ov
