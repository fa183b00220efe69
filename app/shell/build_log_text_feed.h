// The text of one build's log as a single QTextDocument that every view of that build shows (the
// document window's build-log pane and the build sheet share it). The log is read by offset: each
// update takes only what was appended since the last one, coalesced to at most one update per
// interval, and only while at least one view that shows the document is visible; a view that
// appears catches up at once. A turn of the event loop spends a bounded time appending: a long
// backlog goes in, whole lines at a time and in order, over the turns that follow, until the
// document holds the whole log.
//
// Thread rules: GUI thread only (the public members assert it in debug builds); the log's
// notification handler runs on the appending thread and only hands work to the main queue. Nothing
// throws.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <memory>
#include <vector>

class QFont;
class QPlainTextEdit;
class QTextDocument;
class QTimer;

namespace ov {
class ObservationToken;
class OVThrottlingDispatcher;
} // namespace ov

namespace cw {

class BuildProcess;

class BuildLogTextFeed : public QObject {
    Q_OBJECT

public:
    // The shortest time between two updates, in seconds.
    static constexpr double kUpdateInterval = 0.1;

    // The feed of that build, shared while any view holds it.
    [[nodiscard]] static std::shared_ptr<BuildLogTextFeed>
    forBuild(const std::shared_ptr<BuildProcess>& build);
    ~BuildLogTextFeed() override;

    [[nodiscard]] QTextDocument* document() const { return m_document; }

    // Shows the document in `view`; the feed reads the log only while one of its views is
    // visible. removeView gives the view an empty document of its own back.
    void addView(QPlainTextEdit* view);
    void removeView(QPlainTextEdit* view);

    // Appends what the log gained since the last read, when a view is visible: at once as much
    // as one turn's budget allows, the rest in the turns that follow.
    void catchUp();

    // The font of build logs.
    [[nodiscard]] static QFont logFont();

signals:
    // Text was appended to the document: after a read that leaves nothing behind, and at most
    // once per update interval while a backlog goes in.
    void appended();

private:
    explicit BuildLogTextFeed(std::shared_ptr<BuildProcess> build);
    [[nodiscard]] bool anyViewVisible() const;
    // Appends pieces of the log until it is read or the turn's budget is spent, then schedules
    // the next turn's slice when more is left.
    void appendSlice();

    std::shared_ptr<BuildProcess> m_build;
    QTextDocument* m_document;
    std::vector<QPlainTextEdit*> m_views;
    std::size_t m_offset = 0;
    std::unique_ptr<ov::OVThrottlingDispatcher> m_dispatcher;
    std::unique_ptr<ov::ObservationToken> m_observer;
    // Takes the next slice of a backlog in a later turn; active while one is left.
    QTimer* m_continuation;
    // Text appended since the last `appended`, and when that was.
    bool m_unannounced = false;
    QElapsedTimer m_lastAnnounced;
    // Blocks already handed to the main queue check it, so a feed that is gone ignores them.
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};

} // namespace cw
