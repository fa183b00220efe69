/*
 * Shows the state of one build at a time: a picture, a title, a status text, a progress bar, one
 * action button and the log. attachBuildProcess connects the view to a build's status
 * notifications and to its shared log feed, and updateStatusDisplay then derives the whole display
 * from the current status. While the build runs, a timer polls the progress; in an end state the
 * timer stops and the button takes the end action set for that outcome. Errors are turned into a
 * title and a message by describeFailure and describeError. Everything here runs on the GUI
 * thread, with notifications brought over by the main queue.
 */
#include "app/shell/build_progress_view_controller.h"

#include "app/build/build_error.h"
#include "app/build/build_failure_text.h"
#include "app/build/build_process.h"
#include "app/shell/build_log_text_feed.h"
#include "appkit/workspace.h"
#include "foundation/main_queue.h"
#include "foundation/notification_center.h"

#include <QDateTime>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace cw {

namespace {

// In logical pixels. statusImage draws its marks at fixed coordinates on a 24 by 24 grid, so
// another size here would need those coordinates changed as well.
constexpr int kStatusImageSize = 24;

// As the build log writes its dates.
QString shortDateTime(BuildProcess::Clock::time_point time) {
    return QString::fromStdString(formattedDateTime(time));
}

QString text(const std::string& value) {
    return QString::fromStdString(value);
}

std::pair<QString, QString> describeError(const std::exception_ptr& error);

// The title and message of a failed build's error: the error's own text, and for a packaging tool
// that failed its last line, where the reason shows (as the command-line tool prints them).
std::pair<QString, QString> describeFailure(const std::exception_ptr& error) {
    // The error must not be null, since rethrow_exception requires a real exception; showFailure
    // checks that before calling.
    std::pair<QString, QString> described = describeError(error);
    try {
        // Rethrowing is the way to reach the concrete type behind an exception_ptr. Any type other
        // than BuildError ends in the empty handler below and keeps the description it already
        // has.
        std::rethrow_exception(error);
    } catch (const BuildError& failure) {
        if (const std::optional<std::string> last = lastToolLine(failure)) {
            // The tool's line is added only if the message does not hold it yet, after a blank
            // line, or alone when the message is empty.
            QString& message = described.second;
            if (!message.contains(text(*last)))
                message += (message.isEmpty() ? QString() : QStringLiteral("\n\n")) + text(*last);
        }
    } catch (...) {
    }
    return described;
}

// Maps an error to a title and a message by rethrowing it and taking the first handler that
// matches: BuildError, then OVError, then any standard exception, then everything else. An empty
// message is a valid result and makes showFailure hide the status text.
std::pair<QString, QString> describeError(const std::exception_ptr& error) {
    const QString unknown = BuildProgressViewController::tr("An unknown error occurred.");
    try {
        std::rethrow_exception(error);
    } catch (const BuildError& failure) {
        const QString failed = BuildProgressViewController::tr("The build failed.");
        switch (failure.kind()) {
        case BuildError::Kind::generic:
            return {failed, text(failure.message())};
        case BuildError::Kind::fileDoesNotExist:
            return {failed, QStringLiteral("The %1 named \"%2\" could not be found.")
                                .arg(text(failure.itemKind()), text(failure.itemName()))};
        case BuildError::Kind::cannotResolveFileDestination:
            return {failed,
                    QStringLiteral("The file path could not be resolved: ") + text(failure.path())};
        case BuildError::Kind::taskError:
            return {failed, text(failure.message())};
        case BuildError::Kind::validationError:
            return {BuildProgressViewController::tr("The build could not start."),
                    QStringLiteral("There are issues that must be resolved. See the build log for "
                                   "more information.")};
        case BuildError::Kind::notarizationToolError:
            // Trimming removes the blank line left over when either the explanation or the detail
            // is empty.
            return {text(failure.summary()),
                    (text(failure.explanation()) + QStringLiteral("\n\n") + text(failure.detail()))
                        .trimmed()};
        case BuildError::Kind::notarizationError:
            return {BuildProgressViewController::tr("Notarizing the installer failed."),
                    text(failure.message())};
        case BuildError::Kind::cancelled:
            return {BuildProgressViewController::tr("The build was cancelled."), QString()};
        case BuildError::Kind::notaryToolUnavailable:
            return {BuildProgressViewController::tr("Notarizing the installer could not start."),
                    QStringLiteral("The notarytool command line tool is not available. It comes "
                                   "with Cratewright's packaging tools: reinstall Cratewright, or "
                                   "set CRATEWRIGHT_TOOLS_DIR to the folder that holds them.")};
        }
        // Reached only by a kind the switch does not list.
        return {failed, text(failure.message())};
    } catch (const ov::OVError& failure) {
        QString message;
        // Joins the parts into one paragraph. A reason "Disk is full", a suggestion "Free some
        // space." and a subject "a.pkg" become "a.pkg: Disk is full. Free some space."; the
        // subject is left out when the text already mentions it.
        if (!failure.failureReason().empty()) {
            message = text(failure.failureReason());
            if (!message.endsWith(QLatin1Char('.')))
                message += QLatin1Char('.');
            if (!failure.recoverySuggestion().empty())
                message += QLatin1Char(' ') + text(failure.recoverySuggestion());
            if (!failure.subject().empty() && !message.contains(text(failure.subject())))
                message = text(failure.subject()) + QStringLiteral(": ") + message;
        } else if (!failure.recoverySuggestion().empty()) {
            // With no reason given, the fallbacks are tried in turn: the suggestion, the subject,
            // and the unknown-error sentence if the description is empty too. With a description
            // alone the message stays empty, as the title already says it.
            message = text(failure.recoverySuggestion());
        } else if (!failure.subject().empty()) {
            // The file the error concerns, as the command-line tool names it.
            message = text(failureDescription(error).front());
        } else if (failure.description().empty()) {
            message = unknown;
        }
        // Only the first underlying error is reported, through the first of its reason, suggestion
        // and description that has text; the description is taken even if empty.
        if (!failure.underlyingErrors().empty()) {
            const ov::OVError& first = failure.underlyingErrors().front();
            const std::string& detail = !first.failureReason().empty() ? first.failureReason()
                                        : !first.recoverySuggestion().empty()
                                            ? first.recoverySuggestion()
                                            : first.description();
            // If the message was empty so far, the leading line breaks are trimmed off in the
            // return below.
            message += QStringLiteral("\n\n") + text(detail);
        }
        // The generic sentence stands only where nothing more precise was said.
        return {text(failure.description()), message.trimmed()};
    } catch (const std::exception& failure) {
        const QString what = QString::fromLocal8Bit(failure.what());
        // The exception's text serves as the title; the unknown-error sentence fills the message
        // only when that text is empty.
        return {what, what.isEmpty() ? unknown : QString()};
    } catch (...) {
        return {BuildProgressViewController::tr("The build failed."), unknown};
    }
}

} // namespace

// The widgets are created without a parent; they get this view as their parent when the rows
// holding them join m_layout, which is installed on it.
BuildProgressViewController::BuildProgressViewController(QWidget* parent)
    : QWidget(parent), m_layout(new QVBoxLayout(this)), m_statusImageView(new QLabel),
      m_titleField(new QLabel), m_statusField(new QLabel), m_progressIndicator(new QProgressBar),
      m_buildActionButton(new QPushButton), m_logTextView(new QPlainTextEdit) {
    OV_ASSERT_MAIN_THREAD();
    setObjectName(QStringLiteral("buildProgressView"));
    m_statusImageView->setFixedSize(kStatusImageSize, kStatusImageSize);
    QFont titleFont = m_titleField->font();
    titleFont.setBold(true);
    m_titleField->setFont(titleFont);
    m_titleField->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_statusField->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_statusField->setWordWrap(true);
    m_progressIndicator->setTextVisible(false);
    m_buildActionButton->setObjectName(QStringLiteral("buildActionButton"));
    connect(m_buildActionButton, &QPushButton::clicked, this, [this] {
        // The action may replace the button's action; run a copy.
        if (std::function<void()> action = m_buttonAction)
            action();
    });

    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(m_titleField);
    texts->addWidget(m_statusField);
    auto* statusRow = new QHBoxLayout;
    statusRow->addWidget(m_statusImageView, 0, Qt::AlignTop);
    statusRow->addLayout(texts, 1);
    auto* progressRow = new QHBoxLayout;
    progressRow->addWidget(m_progressIndicator, 1);
    progressRow->addWidget(m_buildActionButton);
    m_layout->addLayout(statusRow);
    m_layout->addLayout(progressRow);

    // The log: a fixed-pitch font in the system's text colour; the user reads, never types.
    m_logTextView->setFont(BuildLogTextFeed::logFont());
    m_logTextView->setReadOnly(true);
    m_logTextView->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_logTextView->setUndoRedoEnabled(false);
    m_logTextView->setObjectName(QStringLiteral("buildLogText"));
    // The log goes in last and takes the spare height. BuildProgressPanelViewController inserts
    // its button just before the last item, so a widget added after the log would misplace it.
    m_layout->addWidget(m_logTextView, 1);

    // Needs all widgets in place; with no build attached yet it shows the "No Build" state.
    updateStatusDisplay();
}

// Status callbacks stop first. The feed can be shared with other views and keeps a plain pointer
// to this log view, so the view must be taken out while it still exists; the child widgets are
// destroyed after this body.
BuildProgressViewController::~BuildProgressViewController() {
    m_buildProcessObserver.reset();
    if (m_logFeed)
        m_logFeed->removeView(m_logTextView);
}

void BuildProgressViewController::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    updateStatusDisplay();
}

// Replaces the current build, if any, and with null just lets go of it. The old observer and feed
// are released before m_buildProcess changes, so nothing of the former build reaches the new
// display.
void BuildProgressViewController::attachBuildProcess(std::shared_ptr<BuildProcess> buildProcess) {
    OV_ASSERT_MAIN_THREAD();
    m_buildProcessObserver.reset();
    if (m_logFeed) {
        // Leaving the feed comes before dropping the reference, since this may be the last one and
        // the reset would then destroy the feed.
        m_logFeed->removeView(m_logTextView);
        disconnect(m_logFeedConnection);
        m_logFeed.reset();
    }
    m_buildProcess = std::move(buildProcess);
    // A new token expires the weak pointer held by the previous build's callbacks, so one still
    // waiting in the main queue finds it gone and does nothing.
    m_attachment = std::make_shared<int>(0);
    ++m_logViewUpdateCount;
    if (!m_buildProcess) {
        updateStatusDisplay();
        return;
    }

    const std::weak_ptr<int> attachment = m_attachment;
    // Every view of this build shows the same log document, fed once.
    m_logFeed = BuildLogTextFeed::forBuild(m_buildProcess);
    // Connected before addView, which may append text at once and emit appended; the log then
    // scrolls to its end for that first text too.
    m_logFeedConnection = connect(m_logFeed.get(), &BuildLogTextFeed::appended, this, [this] {
        ++m_logViewUpdateCount;
        QScrollBar* bar = m_logTextView->verticalScrollBar();
        bar->setValue(bar->maximum());
    });
    m_logFeed->addView(m_logTextView);
    m_buildProcessObserver =
        std::make_unique<ov::ObservationToken>(ov::NotificationCenter::defaultCenter().addObserver(
            BuildProcess::BuildProcessStatusDidChange, m_buildProcess.get(),
            ov::ObserverQueue::main(), [this, attachment](const ov::Notification&) {
                if (attachment.lock())
                    updateStatusDisplay();
            }));
    // Read after the observer is in place, so a status change during the attachment is either seen
    // here or announced.
    updateStatusDisplay();
}

void BuildProgressViewController::detachBuildProcess() {
    OV_ASSERT_MAIN_THREAD();
    attachBuildProcess(nullptr);
}

void BuildProgressViewController::setButton(const QString& title, std::function<void()> action,
                                            bool enabled) {
    m_buildActionButton->setText(title);
    m_buttonAction = std::move(action);
    m_buildActionButton->setEnabled(enabled);
    m_buildActionButton->setVisible(true);
}

// Without an action for the outcome the button is hidden and its old action dropped, so a Cancel
// left from the running build cannot linger.
void BuildProgressViewController::applyEndStateAction(const std::optional<EndStateAction>& action) {
    if (action) {
        setButton(action->title, action->action, true);
    } else {
        m_buttonAction = nullptr;
        m_buildActionButton->setEnabled(false);
        m_buildActionButton->setVisible(false);
    }
}

// Rebuilds the display from the status alone, so it can be called at any time and repeatedly: on
// construction, on show, on attachment and on each status change. The log is brought up to date
// first.
void BuildProgressViewController::updateStatusDisplay() {
    OV_ASSERT_MAIN_THREAD();
    if (m_logFeed)
        m_logFeed->catchUp();
    if (!m_buildProcess) {
        m_statusImageView->setPixmap(statusImage(BuildProcessStatus::initial));
        m_titleField->setText(QStringLiteral("No Build"));
        m_statusField->clear();
        m_statusField->setVisible(false);
        m_buildActionButton->setEnabled(false);
        m_buildActionButton->setVisible(false);
        m_buttonAction = nullptr;
        m_progressIndicator->setVisible(false);
        return;
    }
    // Read once, so that the picture, the texts and the button all follow the same value even if
    // the build moves on meanwhile.
    const BuildProcessStatus status = m_buildProcess->status();
    // Stopping the poll matters as much as hiding the bar: a later tick would show the bar again
    // and overwrite the final status text.
    const auto endProgress = [this] {
        m_progressIndicator->setVisible(false);
        setPolling(false);
    };
    m_statusImageView->setPixmap(statusImage(status));
    switch (status) {
    case BuildProcessStatus::initial:
    case BuildProcessStatus::building:
        m_titleField->setText(tr("Building Installer Package"));
        m_statusField->clear();
        // Cancel is visible but disabled in the initial state and becomes usable once the build is
        // running; polling starts at that point too.
        setButton(
            tr("Cancel"), [this] { buildCancel(); }, status == BuildProcessStatus::building);
        // The bar and the progress text show at once, not only from the poll's first tick.
        updateProgressDisplay();
        if (status == BuildProcessStatus::building)
            setPolling(true);
        break;
    case BuildProcessStatus::waitingForAppleToNotarize:
        m_titleField->setText(tr("Building Installer Package"));
        setButton(
            tr("Stop Waiting"), [this] { buildCancel(); }, true);
        setPolling(true);
        break;
    case BuildProcessStatus::done:
        // The title is the established text (spelling included); the time is when the build
        // started, as for a cancelled build.
        m_titleField->setText(tr("Building Installer Package Succeded"));
        m_statusField->setText(tr("Done.") + QLatin1Char(' ') +
                               shortDateTime(m_buildProcess->buildStartTime()));
        m_statusField->setVisible(true);
        applyEndStateAction(buildDoneBuildAction);
        endProgress();
        break;
    case BuildProcessStatus::failed:
        // This text remains only if the build carries no error; otherwise showFailure, called
        // next, replaces it with the error's message. Without a finish time the current time
        // stands in.
        m_statusField->setText(
            tr("Failed.") + QLatin1Char(' ') +
            shortDateTime(m_buildProcess->buildFinishTime().value_or(BuildProcess::Clock::now())));
        m_statusField->setVisible(true);
        showFailure();
        applyEndStateAction(buildFailedBuildAction);
        endProgress();
        break;
    case BuildProcessStatus::cancelled:
        m_statusField->setText(tr("Cancelled.") + QLatin1Char(' ') +
                               shortDateTime(m_buildProcess->buildStartTime()));
        m_statusField->setVisible(true);
        applyEndStateAction(buildCancelledBuildAction);
        endProgress();
        break;
    }
}

void BuildProgressViewController::showFailure() {
    const std::exception_ptr error = m_buildProcess->error();
    if (!error)
        return;
    const auto [title, message] = describeFailure(error);
    m_titleField->setText(title);
    m_statusField->setText(message);
    m_statusField->setVisible(!message.isEmpty());
}

// Copies the build's current progress into the status text and the bar. The poll timer calls it on
// each tick, and without a build it returns at once.
void BuildProgressViewController::updateProgressDisplay() {
    OV_ASSERT_MAIN_THREAD();
    if (!m_buildProcess)
        return;
    const BuildProcessProgress progress = m_buildProcess->currentProgress();
    m_statusField->setText(text(progress.progressStatus));
    m_statusField->setVisible(true);
    m_progressIndicator->setVisible(true);
    if (progress.progressValue != 0 || progress.progressMaxValue != 0) {
        // The bar counts in int; scale large totals down to keep the proportion.
        std::int64_t value = progress.progressValue;
        std::int64_t maximum = progress.progressMaxValue;
        // Halving both numbers keeps their ratio: 4,500,000,000 of 6,000,000,000 becomes
        // 1,125,000,000 of 1,500,000,000, still 75 percent, and fits in an int.
        while (maximum > std::numeric_limits<int>::max()) {
            maximum /= 2;
            value /= 2;
        }
        m_progressIndicator->setRange(0, static_cast<int>(maximum));
        // The value is held to the maximum, since QProgressBar ignores values outside its range.
        m_progressIndicator->setValue(static_cast<int>(std::min(value, maximum)));
    } else {
        // A range of 0 to 0 makes QProgressBar show a busy indicator, for a build that has no
        // amounts to report yet.
        m_progressIndicator->setRange(0, 0);
    }
}

// Safe to repeat in either direction, as the timer exists exactly while polling is on. Its slot,
// updateProgressDisplay, does not call setPolling, so the plain delete does not happen inside the
// timer's own signal; if that changed, deleteLater would be needed.
void BuildProgressViewController::setPolling(bool on) {
    if (on && !m_pollingTimer) {
        m_pollingTimer = new QTimer(this);
        m_pollingTimer->setInterval(kPollingIntervalMilliseconds);
        connect(m_pollingTimer, &QTimer::timeout, this, [this] { updateProgressDisplay(); });
        m_pollingTimer->start();
    } else if (!on && m_pollingTimer) {
        delete m_pollingTimer;
        m_pollingTimer = nullptr;
    }
}

void BuildProgressViewController::buildCancel() {
    OV_ASSERT_MAIN_THREAD();
    if (m_buildProcess) {
        // The local shared pointer keeps the operation alive during the call; there may be none,
        // in which case nothing is cancelled.
        if (const std::shared_ptr<BuildInstallerOperation> operation =
                m_buildProcess->buildOperation())
            operation->cancel();
    }
    // Keeps a second click from asking again. The button gets a fresh title, action and state when
    // updateStatusDisplay next runs.
    m_buildActionButton->setEnabled(false);
}

// Hands over the build's destination path whatever its status; whether the file exists is not
// checked here.
void BuildProgressViewController::revealBuildInFinder() {
    OV_ASSERT_MAIN_THREAD();
    if (m_buildProcess)
        ov::Workspace::shared().revealFile(
            QString::fromStdString(m_buildProcess->destinationURL().string()));
}

QPixmap BuildProgressViewController::statusImage(BuildProcessStatus status) {
    const qreal ratio = 2.0;
    // Drawn at twice the size for sharp edges on dense screens: 48 by 48 real pixels, while the
    // painter keeps working in 24 by 24 logical units.
    QPixmap pixmap(QSize(kStatusImageSize, kStatusImageSize) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // The end states: a white mark on a coloured disc.
    const auto disc = [&painter](const QColor& colour) {
        painter.setBrush(colour);
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(QRectF(1.5, 1.5, kStatusImageSize - 3, kStatusImageSize - 3));
        painter.setPen(QPen(Qt::white, 2.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    };
    switch (status) {
    case BuildProcessStatus::done:
        disc(QColor(0x34, 0xc7, 0x59));
        painter.drawPolyline(QPolygonF({{7, 12.5}, {10.5, 16}, {17, 8.5}}));
        break;
    case BuildProcessStatus::failed:
        disc(QColor(0xff, 0x3b, 0x30));
        painter.drawLine(QPointF(8, 8), QPointF(16, 16));
        painter.drawLine(QPointF(16, 8), QPointF(8, 16));
        break;
    case BuildProcessStatus::cancelled:
        disc(QColor(0x8e, 0x8e, 0x93));
        painter.drawLine(QPointF(7.5, 12), QPointF(16.5, 12));
        break;
    // Shared by the states that have not ended, and by a view without a build, which asks for the
    // initial picture.
    default: {
        // A package box.
        painter.setPen(QPen(QColor(0x8a, 0x5a, 0x2b), 1.2));
        painter.setBrush(QColor(0xd9, 0xa4, 0x65));
        painter.drawRoundedRect(QRectF(3, 6, 18, 15), 2, 2);
        painter.drawLine(QPointF(3, 10), QPointF(21, 10));
        painter.setBrush(QColor(0xf2, 0xe3, 0xc6));
        painter.drawRect(QRectF(10, 6, 4, 6));
        break;
    }
    }
    return pixmap;
}

} // namespace cw
