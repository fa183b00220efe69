/*
 * Shows a list of web posts one at a time in a modal dialog, with arrows to page through them.
 * setPosts() supplies the list and must precede showWindowModally(), which blocks until
 * closeWindow() ends the loop and then returns the code the page chose. The arrow buttons, the
 * page's script, the close button, Escape and the window's own close all act on the same state:
 * the current index, the shown flag and the return code. Only pages on the feed's origin are
 * loaded and given the anonymous identifier.
 */
#include "update/ui/update_post_window_controller.h"

#include "appkit/web/html_view.h"
#include "appkit/workspace.h"
#include "foundation/main_queue.h"
#include "foundation/notification_center.h"
#include "update/ui/update_window_background.h"
#include "update/updater.h"

#include <QCloseEvent>
#include <QFile>
#include <QHBoxLayout>
#include <QJsonDocument>
#include <QJsonValue>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>

namespace ov {

namespace {

// The object a page's script reaches through the web channel.
class PostWindowBridge : public QObject {
    Q_OBJECT
public:
    // Made a child of the window it refers to, so Qt deletes it along with that window.
    explicit PostWindowBridge(OVUpdatePostWindowController& window)
        : QObject(&window), m_window(window) {}

    // Has to be invokable: the web channel reaches methods through Qt's meta-object system.
    Q_INVOKABLE void closeWindow(const QString& body) {
        m_window.didReceiveCloseWindowMessage(body);
    }

private:
    OVUpdatePostWindowController& m_window;
};

// Gives pages the script message handler "closeWindow" on top of the web channel; messages
// posted before the channel is connected are delivered once it is.
constexpr char kMessageHandlerShim[] = R"(
(function () {
    var bridge = null;
    var waiting = [];
    function post(body) {
        var text = String(body);
        if (bridge) bridge.closeWindow(text); else waiting.push(text);
    }
    window.webkit = window.webkit || {};
    window.webkit.messageHandlers = window.webkit.messageHandlers || {};
    window.webkit.messageHandlers.closeWindow = { postMessage: post };
    new QWebChannel(qt.webChannelTransport, function (channel) {
        bridge = channel.objects.postWindow;
        waiting.forEach(function (text) { bridge.closeWindow(text); });
        waiting = [];
    });
})();
)";

} // namespace

// Without a feed the URL is empty. The identifier is passed as a function, so it is not fetched
// until pageLoaded() needs it.
OVUpdatePostWindowController::Context OVUpdatePostWindowController::Context::fromUpdater() {
    const auto feed = OVUpdater::sharedUpdater().feedURL();
    return {feed ? QUrl(QString::fromStdString(*feed)) : QUrl(),
            [] { return OVUpdater::anonymousUUID(); }};
}

// Members are initialized in the order of their declaration, so m_context must be declared before
// m_webView, which reads its feed URL, and m_bottomBar before m_closeButton, which takes it as
// parent.
OVUpdatePostWindowController::OVUpdatePostWindowController(Context context, QWidget* parent)
    : QDialog(parent), m_context(std::move(context)),
      m_webView(new HTMLView({.javaScript = true, .remoteLoads = true, .origin = m_context.feedURL},
                             this)),
      m_titleTextField(new QLabel(this)), m_back(new QToolButton(this)),
      m_forward(new QToolButton(this)), m_bottomBar(new QWidget(this)),
      m_closeButton(new QPushButton(m_bottomBar)) {
    OV_ASSERT_MAIN_THREAD();
    setWindowTitle(tr("News"));
    setSizeGripEnabled(true);
    m_back->setArrowType(Qt::LeftArrow);
    m_back->setToolTip(tr("Previous"));
    m_forward->setArrowType(Qt::RightArrow);
    m_forward->setToolTip(tr("Next"));
    connect(m_back, &QToolButton::clicked, this, [this] { goPrevious(); });
    connect(m_forward, &QToolButton::clicked, this, [this] { goNext(); });
    connect(m_closeButton, &QPushButton::clicked, this, [this] { closeWindow(); });
    // Push buttons in a QDialog are auto-default, so without this Return could press Close.
    m_closeButton->setAutoDefault(false);

    auto* top = new QHBoxLayout;
    top->setContentsMargins(8, 6, 8, 6);
    top->setSpacing(0);
    top->addWidget(m_back);
    top->addWidget(m_forward);
    top->addSpacing(8);
    top->addWidget(m_titleTextField, 1);

    auto* bottom = new QHBoxLayout(m_bottomBar);
    bottom->setContentsMargins(12, 8, 12, 10);
    bottom->addStretch(1);
    bottom->addWidget(m_closeButton);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(top);
    // The page takes all spare height; the bars above and below keep their own.
    layout->addWidget(m_webView, 1);
    layout->addWidget(m_bottomBar);
    resize(640, 520);

    // The page is not drawn until it has loaded (no incremental rendering of half a page).
    applyUpdateWindowBackground(*this);
    m_webView->setPageBackgroundColor(updateWindowBackgroundColor(*this));
    installScriptBridge();
    connect(m_webView, &HTMLView::loadFinished, this, [this](bool ok) { pageLoaded(ok); });
}

OVUpdatePostWindowController::~OVUpdatePostWindowController() {
    // The view reports its last URL change while the base class destroys it.
    disconnect(m_webView, nullptr, this, nullptr);
}

// Created at the first call and not deleted, so no widget is torn down during static destruction,
// after the QApplication may be gone.
OVUpdatePostWindowController& OVUpdatePostWindowController::sharedInstance() {
    OV_ASSERT_MAIN_THREAD();
    static OVUpdatePostWindowController* const shared = new OVUpdatePostWindowController();
    return *shared;
}

void OVUpdatePostWindowController::installScriptBridge() {
    // The name must match channel.objects.postWindow in the script, or the page's messages reach
    // nothing.
    m_webView->exposeObject("postWindow", new PostWindowBridge(*this));
    // Injected at document creation so the handler exists before the page's own scripts run, and
    // in the main world because those scripts couldn't see it elsewhere. Subframes don't get it.
    m_webView->setUserScript({.name = "closeWindow message handler",
                              .source = kMessageHandlerShim,
                              .injection = HTMLView::Script::Injection::documentCreation,
                              .mainWorld = true,
                              .runsOnSubFrames = false,
                              .usesWebChannel = true});
}

// Passing the same list again keeps the reader's place; a different one returns to the first post.
// An empty list leaves the page as it was, and showWindowModally() then declines to open.
void OVUpdatePostWindowController::setPosts(const OVUpdatePostList& posts) {
    OV_ASSERT_MAIN_THREAD();
    if (posts == m_posts)
        return;
    m_posts = posts;
    m_currentPostIndex = 0;
    if (!m_posts.empty())
        updateForCurrentPost();
}

int OVUpdatePostWindowController::showWindowModally(bool quitButton) {
    OV_ASSERT_MAIN_THREAD();
    // A call while the window is open, or without posts, returns 0 at once, the same code as an
    // ordinary close.
    if (m_shown || m_posts.empty())
        return 0;
    m_currentPostIndex = 0;
    updateForCurrentPost();
    m_bottomBar->show();
    m_closeButton->setText(quitButton ? "Quit" : "Close");
    // Comes after updateForCurrentPost(), which may resize the window. On a 1920 by 1080 area at
    // the origin, a 640 by 520 window moves to (959, 539) minus (319, 259), that is (640, 280).
    if (const QScreen* screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());
    // Both are set before exec() blocks: the code is reset so an earlier answer doesn't carry
    // over, and closeWindow() ignores calls until m_shown is true.
    m_returnCode = 0;
    m_shown = true;
    exec();
    return m_returnCode;
}

// Needs a non-empty list and an index within it; the callers check this.
void OVUpdatePostWindowController::updateForCurrentPost() {
    const OVUpdatePost& post = *m_posts[m_currentPostIndex];
    const OVUpdateSize size = post.preferredDisplaySize;
    // The post's preferred size applies only while the window is hidden, so paging doesn't undo
    // the user's resizing. A size without positive width and height is ignored.
    if (!isVisible() && size.width > 0 && size.height > 0) {
        const QSize content(static_cast<int>(size.width), static_cast<int>(size.height));
        const QSize chrome = this->size() - m_webView->size();
        setMinimumSize(content + chrome);
        resize(content + chrome);
    }
    const QUrl url(QString::fromStdString(post.postURL.value_or("")));
    // Posts from anywhere but the feed's origin are not shown (without a feed, none are).
    m_webView->setUrl(isFeedHost(url) ? url : QUrl("about:blank"));
    setWindowTitle(post.title.empty() ? "News" : QString::fromStdString(post.title));
    m_titleTextField->clear();
    m_back->setEnabled(m_currentPostIndex > 0);
    m_forward->setEnabled(m_currentPostIndex + 1 < m_posts.size());
}

void OVUpdatePostWindowController::goPrevious() {
    OV_ASSERT_MAIN_THREAD();
    if (m_currentPostIndex == 0)
        return;
    --m_currentPostIndex;
    updateForCurrentPost();
}

void OVUpdatePostWindowController::goNext() {
    OV_ASSERT_MAIN_THREAD();
    // Adding to the index instead of subtracting from size() keeps an empty list from wrapping
    // around below zero.
    if (m_currentPostIndex + 1 >= m_posts.size())
        return;
    ++m_currentPostIndex;
    updateForCurrentPost();
}

bool OVUpdatePostWindowController::isFeedHost(const QUrl& url) const {
    return HTMLView::isOnOrigin(url, m_context.feedURL);
}

void OVUpdatePostWindowController::pageLoaded(bool ok) {
    // Checks the address the view ended up at, since a redirect may have left the feed's origin.
    // This also stops the identifier from going to the blank page or to one that failed to load.
    const QUrl url = m_webView->url();
    if (!ok || !isFeedHost(url) || !m_context.anonymousUUID)
        return;
    const QString identifier = QString::fromStdString(m_context.anonymousUUID());
    // Quoted as a JSON string, so no identifier can end the statement early.
    const QString quoted =
        QString::fromUtf8(
            QJsonDocument::fromVariant(QVariantList{identifier}).toJson(QJsonDocument::Compact))
            .mid(1)
            .chopped(1);
    m_webView->runJavaScript("var OrvaneUpdateAnonymousUUID = " + quoted + ";", true);
}

void OVUpdatePostWindowController::didReceiveCloseWindowMessage(const QString& body) {
    OV_ASSERT_MAIN_THREAD();
    // Any message other than "askLater" counts as a plain close. The code is set before closing
    // because showWindowModally() returns it once the loop ends.
    m_returnCode = body == "askLater" ? 1 : 0;
    closeWindow();
}

void OVUpdatePostWindowController::closeWindow() {
    OV_ASSERT_MAIN_THREAD();
    if (!m_shown)
        return;
    // Cleared before done(), so a close event or reject() arriving meanwhile returns early and the
    // notification and handler run once per showing.
    m_shown = false;
    // The showing answers the page's choice, not the loop's code.
    done(0);
    // Replaces the page so that it doesn't keep running behind the hidden window.
    m_webView->setHtml(QString());
    // Observers and the handler run before showWindowModally() returns to its caller, with the
    // window already hidden.
    NotificationCenter::defaultCenter().post(OVUpdatePostWindowDidCloseNotificationName);
    if (m_onCloseHandler)
        m_onCloseHandler();
}

void OVUpdatePostWindowController::closeEvent(QCloseEvent* event) {
    closeWindow();
    event->accept();
}

void OVUpdatePostWindowController::changeEvent(QEvent* event) {
    // The page's background colour is a copy of the window's, so both are set again when the theme
    // changes.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) {
        applyUpdateWindowBackground(*this);
        m_webView->setPageBackgroundColor(updateWindowBackgroundColor(*this));
    }
    QDialog::changeEvent(event);
}

// QDialog::reject() would end the loop but leave m_shown true, and later showings would then be
// refused.
void OVUpdatePostWindowController::reject() {
    closeWindow();
}

} // namespace ov

#include "update_post_window_controller.moc"
