#include "appkit/web/html_view.h"

#include "appkit/web/html_view_origin.h"
#include "appkit/workspace.h"
#include "foundation/main_queue.h"
#include "logging/ov_log.h"

#include <QChildEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QOpenGLContext>
#include <QPluginLoader>
#include <QVBoxLayout>
#include <optional>

#if QT_CONFIG(opengl)
QT_BEGIN_NAMESPACE
// Exported by Qt GUI; Qt WebEngine declares it the same way.
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext* context);
Q_GUI_EXPORT QOpenGLContext* qt_gl_global_share_context();
QT_END_NAMESPACE
#endif

namespace ov {

namespace {

constexpr char kPluginFileName[] = "libcratewright_web_view.so";

// Set by tests: replaces the places below.
std::optional<QStringList>& candidatesOverride() {
    static std::optional<QStringList> paths;
    return paths;
}

// Where the plugin is: in the bundle (Contents/PlugIns beside Contents/MacOS), beside an
// executable of the build tree (bin/PlugIns), or, for programs of the build tree elsewhere (the
// tests), where the build put it.
QStringList pluginCandidates() {
    if (candidatesOverride())
        return *candidatesOverride();
    const QString executableFolder = QCoreApplication::applicationDirPath();
    QStringList candidates{executableFolder + "/../PlugIns/" + kPluginFileName,
                           executableFolder + "/PlugIns/" + kPluginFileName};
#if defined(CW_WEB_VIEW_PLUGIN_BUILD_PATH) && defined(CW_BUILD_TREE)
    // Only a program that runs from the build tree looks there: an installed application loads
    // code from its own bundle and nowhere else.
    const QString buildTree = QDir::cleanPath(QStringLiteral(CW_BUILD_TREE)) + '/';
    if (QDir::cleanPath(executableFolder + '/').startsWith(buildTree))
        candidates << QStringLiteral(CW_WEB_VIEW_PLUGIN_BUILD_PATH);
#endif
    return candidates;
}

// Qt WebEngine shares OpenGL resources through Qt's global share context, which a process that
// sets Qt::AA_ShareOpenGLContexts makes when its application object is made. Made here instead,
// before the plugin loads, so that start-up makes no OpenGL context; WebEngine warns when it is
// loaded with neither.
void prepareShareContext() {
#if QT_CONFIG(opengl)
    if (qt_gl_global_share_context() || QCoreApplication::testAttribute(Qt::AA_ShareOpenGLContexts))
        return;
    static QOpenGLContext* shared = nullptr;
    shared = new QOpenGLContext;
    shared->setFormat(QSurfaceFormat::defaultFormat());
    if (!shared->create()) {
        delete shared;
        shared = nullptr;
        return;
    }
    qt_gl_set_global_share_context(shared);
    // With the application object's other clean-ups, after the web engine has shut down.
    qAddPostRoutine([] {
        if (qt_gl_global_share_context() == shared)
            qt_gl_set_global_share_context(nullptr);
        delete shared;
        shared = nullptr;
    });
#endif
}

// The factory of the plugin, loaded once; null (and the reason logged) when it cannot be.
HTMLViewFactory* factory() {
    static HTMLViewFactory* const loaded = []() -> HTMLViewFactory* {
        QStringList problems;
        for (const QString& candidate : pluginCandidates()) {
            if (!QFileInfo(candidate).isFile())
                continue;
            prepareShareContext();
            QPluginLoader loader(QDir::cleanPath(candidate));
            // The plugin stays loaded for the rest of the process.
            if (auto* found = qobject_cast<HTMLViewFactory*>(loader.instance()))
                return found;
            problems << loader.errorString();
        }
        if (problems.isEmpty())
            problems << QStringLiteral("%1 was not found in %2")
                            .arg(kPluginFileName, pluginCandidates().join(", "));
        const QByteArray reason = problems.join("; ").toUtf8();
        OVLog(1, "Web pages cannot be shown: %s", reason.constData());
        qWarning("Web pages cannot be shown: %s", reason.constData());
        return nullptr;
    }();
    return loaded;
}

} // namespace

void HTMLView::setPluginCandidatesForTesting(const QStringList& paths) {
    candidatesOverride() = paths;
}

HTMLView::HTMLView(QWidget* parent) : HTMLView(Options{}, parent) {}

HTMLView::HTMLView(Options options, QWidget* parent)
    : QWidget(parent), m_origin(options.origin), m_javaScript(options.javaScript),
      m_remoteLoads(options.remoteLoads) {
    OV_ASSERT_MAIN_THREAD();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (HTMLViewFactory* plugin = factory()) {
        HTMLViewCallbacks callbacks;
        callbacks.loadFinished = [this](bool ok) {
            followFocusProxy();
            emit loadFinished(ok);
        };
        callbacks.linkClicked = [this](const QUrl& url) { openLink(url); };
        callbacks.refused = [this](const QUrl& url) { emit refused(url); };
        m_backend = plugin->makeView(options, std::move(callbacks), this);
    }
    if (m_backend) {
        QWidget* page = m_backend->widget();
        layout->addWidget(page);
        setFocusPolicy(page->focusPolicy());
        // The engine makes the widget that takes input when the first page loads, and makes it
        // the page's focus proxy once it is its child.
        page->installEventFilter(this);
        followFocusProxy();
    } else {
        m_unavailable =
            new QLabel(tr("This page cannot be shown: the web view is not installed."), this);
        m_unavailable->setAlignment(Qt::AlignCenter);
        m_unavailable->setWordWrap(true);
        layout->addWidget(m_unavailable);
    }
}

HTMLView::~HTMLView() {
    // The page goes first, while its callbacks still reach a whole view.
    if (m_backend) {
        QWidget* page = m_backend->widget();
        page->removeEventFilter(this);
        m_backend = nullptr;
        delete page;
    }
}

bool HTMLView::eventFilter(QObject* watched, QEvent* event) {
    if (m_backend && watched == m_backend->widget() &&
        (event->type() == QEvent::ChildPolished || event->type() == QEvent::ChildRemoved))
        followFocusProxy();
    return QWidget::eventFilter(watched, event);
}

void HTMLView::followFocusProxy() {
    QWidget* page = m_backend->widget();
    setFocusProxy(page->focusProxy() ? page->focusProxy() : page);
}

void HTMLView::openLink(const QUrl& url) {
    if (!Workspace::isOpenableURL(url))
        return;
    Workspace::shared().openURL(url);
    emit linkOpened(url);
}

void HTMLView::load(const QUrl& url) {
    OV_ASSERT_MAIN_THREAD();
    if (m_backend)
        m_backend->load(url);
    else
        emit loadFinished(false);
}

void HTMLView::setHtml(const QString& html, const QUrl& baseUrl) {
    OV_ASSERT_MAIN_THREAD();
    if (m_backend)
        m_backend->setHtml(html, baseUrl);
    else
        emit loadFinished(false);
}

QUrl HTMLView::url() const {
    return m_backend ? m_backend->url() : QUrl();
}

QString HTMLView::title() const {
    return m_backend ? m_backend->title() : QString();
}

bool HTMLView::javaScriptEnabled() const {
    OV_ASSERT_MAIN_THREAD();
    return m_backend ? m_backend->javaScriptEnabled() : m_javaScript;
}

void HTMLView::setJavaScriptEnabled(bool enabled) {
    OV_ASSERT_MAIN_THREAD();
    m_javaScript = enabled;
    if (m_backend)
        m_backend->setJavaScriptEnabled(enabled);
}

bool HTMLView::remoteLoadsEnabled() const {
    OV_ASSERT_MAIN_THREAD();
    return m_backend ? m_backend->remoteLoadsEnabled() : m_remoteLoads;
}

void HTMLView::setRemoteLoadsEnabled(bool enabled) {
    OV_ASSERT_MAIN_THREAD();
    m_remoteLoads = enabled;
    if (m_backend)
        m_backend->setRemoteLoadsEnabled(enabled);
}

void HTMLView::setUserScript(const Script& script) {
    OV_ASSERT_MAIN_THREAD();
    if (m_backend)
        m_backend->setUserScript(script);
}

void HTMLView::runJavaScript(const QString& source, bool mainWorld) {
    OV_ASSERT_MAIN_THREAD();
    if (m_backend)
        m_backend->runJavaScript(source, mainWorld);
}

void HTMLView::setPageBackgroundColor(const QColor& colour) {
    OV_ASSERT_MAIN_THREAD();
    if (m_backend)
        m_backend->setPageBackgroundColor(colour);
}

void HTMLView::exposeObject(const QString& name, QObject* object) {
    OV_ASSERT_MAIN_THREAD();
    if (m_backend)
        m_backend->exposeObject(name, object);
}

bool HTMLView::isOnOrigin(const QUrl& url, const QUrl& origin) {
    return isURLOnOrigin(url, origin);
}

} // namespace ov
