#include "app/shell/build_log_text_feed.h"

#include "app/build/build_process.h"
#include "foundation/main_queue.h"
#include "foundation/notification_center.h"
#include "foundation/ov_throttling_dispatcher.h"

#include <QElapsedTimer>
#include <QEvent>
#include <QFontDatabase>
#include <QFontInfo>
#include <QPlainTextDocumentLayout>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>
#include <algorithm>
#include <map>

namespace cw {

namespace {

// The longest a turn of the event loop spends appending to the document: a longer backlog goes
// in over as many turns as it needs, so input, painting and timers are served in between. (The
// document takes about 3 microseconds per line: 100,000 lines would otherwise hold the window for
// a third of a second.)
constexpr qint64 kAppendBudgetNanoseconds = 6'000'000;
// What one read of the log takes at most: whole lines, about five hundred lines of tool output,
// so that a turn overruns its budget by little.
constexpr std::size_t kMostBytesPerPiece = 16 * 1024;

// The feeds alive now, by build; GUI thread only.
std::map<const BuildProcess*, std::weak_ptr<BuildLogTextFeed>>& feeds() {
    static std::map<const BuildProcess*, std::weak_ptr<BuildLogTextFeed>> all;
    return all;
}

QTextDocument* makeLogDocument(QObject* parent) {
    auto* document = new QTextDocument(parent);
    document->setDocumentLayout(new QPlainTextDocumentLayout(document));
    document->setUndoRedoEnabled(false);
    document->setDefaultFont(BuildLogTextFeed::logFont());
    // The log's text keeps clear of the view's edges in the pane and the sheet alike.
    document->setDocumentMargin(12);
    return document;
}

// The empty log a view shows without a build: one per view, made once.
QTextDocument* emptyLogDocument(QPlainTextEdit* view) {
    const QString name = QStringLiteral("emptyBuildLog");
    auto* document = view->findChild<QTextDocument*>(name, Qt::FindDirectChildrenOnly);
    if (!document) {
        document = makeLogDocument(view);
        document->setObjectName(name);
    }
    return document;
}

// Catches a view's showing, when the feed may have held text back.
class ShowWatcher : public QObject {
public:
    explicit ShowWatcher(BuildLogTextFeed* feed) : QObject(feed), m_feed(feed) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show)
            m_feed->catchUp();
        return QObject::eventFilter(watched, event);
    }

private:
    BuildLogTextFeed* m_feed;
};

} // namespace

QFont BuildLogTextFeed::logFont() {
    // A fixed-pitch font; the user reads, never types.
    QFont font(QStringLiteral("Monaco"), 13);
    if (!QFontInfo(font).exactMatch()) {
        font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        font.setPointSize(12);
    }
    return font;
}

std::shared_ptr<BuildLogTextFeed>
BuildLogTextFeed::forBuild(const std::shared_ptr<BuildProcess>& build) {
    auto& all = feeds();
    if (auto found = all.find(build.get()); found != all.end()) {
        if (std::shared_ptr<BuildLogTextFeed> feed = found->second.lock())
            return feed;
    }
    std::shared_ptr<BuildLogTextFeed> feed(new BuildLogTextFeed(build));
    all[build.get()] = feed;
    return feed;
}

BuildLogTextFeed::BuildLogTextFeed(std::shared_ptr<BuildProcess> build)
    : m_build(std::move(build)), m_document(makeLogDocument(this)),
      m_dispatcher(
          std::make_unique<ov::OVThrottlingDispatcher>(ov::ObserverQueue::main(), kUpdateInterval)),
      m_continuation(new QTimer(this)) {
    m_continuation->setSingleShot(true);
    // Not 0: a chain of zero-time continuations would keep the loop's other timers (the progress
    // poll, the log's own updates) waiting until the backlog is in.
    m_continuation->setInterval(1);
    connect(m_continuation, &QTimer::timeout, this, [this] {
        if (anyViewVisible())
            appendSlice();
    });
    ov::OVThrottlingDispatcher* dispatcher = m_dispatcher.get();
    const std::weak_ptr<int> alive = m_alive;
    m_observer =
        std::make_unique<ov::ObservationToken>(ov::NotificationCenter::defaultCenter().addObserver(
            BuildLog::BuildLogDidChange, &m_build->buildLog(), std::nullopt,
            [this, dispatcher, alive](const ov::Notification&) {
                // Runs on the appending thread: only hands one coalesced update to the main
                // queue. The token's destruction waits for this call, so the dispatcher is alive.
                dispatcher->dispatch([this, alive] {
                    if (alive.lock())
                        catchUp();
                });
            }));
}

BuildLogTextFeed::~BuildLogTextFeed() {
    // The observation ends before the dispatcher it feeds.
    m_observer.reset();
    m_dispatcher.reset();
    m_alive.reset();
    auto& all = feeds();
    if (auto found = all.find(m_build.get()); found != all.end() && found->second.expired())
        all.erase(found);
    for (QPlainTextEdit* view : m_views) {
        view->setDocument(emptyLogDocument(view));
        view->removeEventFilter(findChild<ShowWatcher*>());
    }
}

void BuildLogTextFeed::addView(QPlainTextEdit* view) {
    OV_ASSERT_MAIN_THREAD();
    if (std::find(m_views.begin(), m_views.end(), view) != m_views.end())
        return;
    m_views.push_back(view);
    view->setDocument(m_document);
    ShowWatcher* watcher = findChild<ShowWatcher*>();
    if (!watcher)
        watcher = new ShowWatcher(this);
    view->installEventFilter(watcher);
    catchUp();
}

void BuildLogTextFeed::removeView(QPlainTextEdit* view) {
    OV_ASSERT_MAIN_THREAD();
    const auto found = std::find(m_views.begin(), m_views.end(), view);
    if (found == m_views.end())
        return;
    m_views.erase(found);
    view->removeEventFilter(findChild<ShowWatcher*>());
    view->setDocument(emptyLogDocument(view));
}

bool BuildLogTextFeed::anyViewVisible() const {
    return std::any_of(m_views.begin(), m_views.end(),
                       [](const QPlainTextEdit* view) { return view->isVisible(); });
}

void BuildLogTextFeed::catchUp() {
    OV_ASSERT_MAIN_THREAD();
    // A backlog already being taken in goes on in its own turns; taking a slice here as well
    // would spend two budgets in one turn.
    if (m_continuation->isActive() || !anyViewVisible())
        return;
    appendSlice();
}

void BuildLogTextFeed::appendSlice() {
    QElapsedTimer spent;
    spent.start();
    bool more = false;
    bool changed = false;
    QTextCursor cursor(m_document);
    cursor.movePosition(QTextCursor::End);
    do {
        const BuildLog::Tail piece = m_build->buildLog().linesFrom(m_offset, kMostBytesPerPiece);
        more = piece.more;
        if (piece.text.empty())
            break;
        cursor.insertText(
            QString::fromUtf8(piece.text.data(), static_cast<qsizetype>(piece.text.size())));
        m_offset = piece.end;
        changed = true;
    } while (more && spent.nsecsElapsed() < kAppendBudgetNanoseconds);
    if (more)
        m_continuation->start();
    // While a backlog goes in, the views follow it (scrolling to its end) once per interval.
    m_unannounced = m_unannounced || changed;
    if (m_unannounced &&
        (!more || !m_lastAnnounced.isValid() ||
         m_lastAnnounced.elapsed() >= static_cast<qint64>(kUpdateInterval * 1000))) {
        m_unannounced = false;
        m_lastAnnounced.start();
        emit appended();
    }
}

} // namespace cw
