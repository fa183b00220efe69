// A web view for documents the application shows but does not trust: release notes, news pages,
// previews of the user's HTML files.
//
// JavaScript and loads from the network are switchable and both off by default. With remote loads
// off, only local documents (file, qrc, data and blob URLs) load; every other request, the page's
// own and its sub-resources, is refused. A clicked link never navigates the view: http, https and
// mailto links go to the shared Workspace (the user's browser or mail program), any other link is
// dropped. Dropping files on the view does not open them, and pages cannot open windows of their
// own (a link that asks for a new window is treated as a clicked link).
//
// Thread rules: GUI thread only. Nothing throws; failed loads report loadFinished(false) and are
// otherwise silent.
#pragma once

#include <QUrl>
#include <QWebEngineView>

namespace ov {

class HTMLView : public QWebEngineView {
    Q_OBJECT

public:
    struct Options {
        bool javaScript = false;
        bool remoteLoads = false;
    };

    explicit HTMLView(QWidget* parent = nullptr);
    explicit HTMLView(Options options, QWidget* parent = nullptr);
    ~HTMLView() override;

    [[nodiscard]] bool javaScriptEnabled() const;
    // Takes effect from the next load.
    void setJavaScriptEnabled(bool enabled);
    [[nodiscard]] bool remoteLoadsEnabled() const;
    void setRemoteLoadsEnabled(bool enabled);

    // Whether a clicked link to `url` is handed to the Workspace.
    [[nodiscard]] static bool isExternallyOpenableLink(const QUrl& url);

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

signals:
    // A clicked link was handed to the Workspace.
    void linkOpened(const QUrl& url);

private:
    class Page;
    class RequestFilter;
    class Trampoline;

    RequestFilter* m_filter;
};

} // namespace ov
