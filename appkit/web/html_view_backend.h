// The boundary between the application's web view (HTMLView, which the rest of the code uses) and
// the library that renders web pages with Qt WebEngine. That library is a plugin loaded the first
// time a web view is made, so that a process which shows no web page never loads, links or starts
// Qt WebEngine. Only Qt types cross the boundary: the plugin links neither this code's libraries
// nor their singletons (the Workspace, the log); it reports to its host through callbacks.
//
// Thread rules: GUI thread only. Nothing throws.
#pragma once

#include <QColor>
#include <QString>
#include <QUrl>
#include <QtPlugin>
#include <functional>

class QObject;
class QWidget;

namespace ov {

// What a web view may do.
struct HTMLViewSettings {
    bool javaScript = false;
    bool remoteLoads = false;
    // When valid, the web origin (scheme, host and port) whose pages the view may show: https
    // pages, and http pages when the origin itself is http. A page elsewhere is not loaded; a
    // navigation elsewhere goes to the Workspace.
    QUrl origin = QUrl();
};

// A script the page runs at every load, known by its name.
struct HTMLViewScript {
    enum class Injection { documentCreation, documentReady };
    QString name;
    QString source;
    Injection injection = Injection::documentReady;
    // The page's own script world (it sees the page's variables); else a world of the application.
    bool mainWorld = false;
    bool runsOnSubFrames = true;
    // Prefixed with Qt's web channel library (qwebchannel.js): for scripts that reach the objects
    // the view exposes (`new QWebChannel(qt.webChannelTransport, ...)`).
    bool usesWebChannel = false;
};

// What the rendering view tells its host, always on the GUI thread.
struct HTMLViewCallbacks {
    std::function<void(bool ok)> loadFinished;
    // A clicked link (or a navigation off the origin): the host decides whether and where it opens.
    std::function<void(const QUrl& url)> linkClicked;
    std::function<void(const QUrl& url)> refused;
};

// One rendering view. widget() is its widget; deleting the widget deletes the view.
class HTMLViewBackend {
public:
    virtual ~HTMLViewBackend() = default;
    [[nodiscard]] virtual QWidget* widget() = 0;
    // The document (its folder's regular files become readable), or HTML with a base URL.
    virtual void load(const QUrl& url) = 0;
    virtual void setHtml(const QString& html, const QUrl& baseUrl) = 0;
    [[nodiscard]] virtual QUrl url() const = 0;
    [[nodiscard]] virtual QString title() const = 0;
    [[nodiscard]] virtual bool javaScriptEnabled() const = 0;
    virtual void setJavaScriptEnabled(bool enabled) = 0;
    [[nodiscard]] virtual bool remoteLoadsEnabled() const = 0;
    virtual void setRemoteLoadsEnabled(bool enabled) = 0;
    // Replaces the scripts of the same name.
    virtual void setUserScript(const HTMLViewScript& script) = 0;
    virtual void runJavaScript(const QString& source, bool mainWorld) = 0;
    virtual void setPageBackgroundColor(const QColor& colour) = 0;
    // Page scripts reach `object` as `channel.objects.<name>` through Qt's web channel.
    virtual void exposeObject(const QString& name, QObject* object) = 0;
};

// The plugin's entry point.
class HTMLViewFactory {
public:
    virtual ~HTMLViewFactory() = default;
    // A view whose widget is a child of `parent`, which owns it.
    [[nodiscard]] virtual HTMLViewBackend*
    makeView(const HTMLViewSettings& settings, HTMLViewCallbacks callbacks, QWidget* parent) = 0;
};

} // namespace ov

#define OV_HTML_VIEW_FACTORY_IID "com.orvanegroup.cratewright.HTMLViewFactory/1"
Q_DECLARE_INTERFACE(ov::HTMLViewFactory, OV_HTML_VIEW_FACTORY_IID)
