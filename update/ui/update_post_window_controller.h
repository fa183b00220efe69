// OVUpdatePostWindowController: the window that shows the update feed's news posts, one web page
// at a time, with back and forward between the posts and one button (Close, or Quit while the
// application quits). It runs in a modal loop while shown.
//
// A page may close the window through the script message handler "closeWindow"
// (window.webkit.messageHandlers.closeWindow.postMessage(body)); the body "askLater" makes the
// showing answer 1 (show the posts again later), any other body 0. Only https pages of the
// feed's own origin (http too when the feed itself is http) show in the window, and they find
// the anonymous installation identifier in the script variable OrvaneUpdateAnonymousUUID; a
// post elsewhere, a local file included, leaves the window empty. Clicked links, and any
// navigation off the feed's origin, open in the user's browser (http, https and mailto only)
// and never in the window, which stays on its page.
//
// GUI thread (the process's main thread) only; making, filling, showing, navigating and closing
// the window assert it in debug builds. Nothing throws; a page that fails to load stays blank.
#pragma once

#include "update/update_track.h"

#include <QDialog>
#include <QUrl>
#include <functional>
#include <string>

class QLabel;
class QPushButton;
class QToolButton;

namespace ov {

class HTMLView;

// Posted on the default notification center, with no object, after every close.
inline constexpr char OVUpdatePostWindowDidCloseNotificationName[] =
    "OVUpdatePostWindowDidCloseNotification";

class OVUpdatePostWindowController : public QDialog {
    Q_OBJECT
public:
    struct Context {
        // The update feed; its host alone receives the anonymous identifier.
        QUrl feedURL;
        std::function<std::string()> anonymousUUID;
        // The shared updater's feed URL and identifier.
        [[nodiscard]] static Context fromUpdater();
    };

    explicit OVUpdatePostWindowController(Context context = Context::fromUpdater(),
                                          QWidget* parent = nullptr);
    ~OVUpdatePostWindowController() override;

    // The one instance for posts shown while the application runs (made on first use).
    [[nodiscard]] static OVUpdatePostWindowController& sharedInstance();

    // Keeps the posts and shows the current one; the same posts again change nothing.
    void setPosts(const OVUpdatePostList& posts);
    [[nodiscard]] const OVUpdatePostList& posts() const { return m_posts; }
    void setOnCloseHandler(std::function<void()> handler) { m_onCloseHandler = std::move(handler); }

    // Shows the first post and runs the modal loop until the window closes; answers 1 when the
    // page asked to be shown later, else 0. A window already shown answers 0 at once.
    int showWindowModally(bool quitButton);

    void goPrevious();
    void goNext();
    // The bottom-bar button, the page's message and the window's own close end up here.
    void closeWindow();

    [[nodiscard]] std::size_t currentPostIndex() const { return m_currentPostIndex; }
    [[nodiscard]] QToolButton* backButton() const { return m_back; }
    [[nodiscard]] QToolButton* forwardButton() const { return m_forward; }
    [[nodiscard]] QPushButton* closeButton() const { return m_closeButton; }
    [[nodiscard]] HTMLView* webView() const { return m_webView; }
    // Whether a page at `url` receives the anonymous identifier.
    [[nodiscard]] bool isFeedHost(const QUrl& url) const;

    // The script bridge's entry point for a page's message to the handler "closeWindow".
    void didReceiveCloseWindowMessage(const QString& body);

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void reject() override; // Escape

private:
    void updateForCurrentPost();
    void pageLoaded(bool ok);
    void installScriptBridge();

    Context m_context;
    OVUpdatePostList m_posts;
    std::function<void()> m_onCloseHandler;
    std::size_t m_currentPostIndex = 0;
    int m_returnCode = 0;
    bool m_shown = false;
    HTMLView* m_webView;
    QLabel* m_titleTextField;
    QToolButton* m_back;
    QToolButton* m_forward;
    QWidget* m_bottomBar;
    QPushButton* m_closeButton;
};

} // namespace ov
