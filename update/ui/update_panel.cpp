/*
 * Shows the versions on offer in a list with their release notes, and lets the user choose,
 * download and install one. m_model holds the tracks, the display mode and the chosen update; the
 * widgets are rebuilt from it after each change, with the selected row deciding which notes are
 * loaded. While the panel is shown, a timer keeps asking the model for the current status, which
 * sets the buttons and the progress bar. Installing, cancelling and dismissing the panel all end
 * in closeWithCode, which stops the timer and passes a result code on. Display goes through
 * runModal or showWindow, and both rely on willDisplay to reset the closed state first.
 */
#include "update/ui/update_panel.h"

#include "appkit/appearance.h"
#include "appkit/dialogs.h"
#include "appkit/error_presentation.h"
#include "appkit/web/html_view.h"
#include "appkit/workspace.h"
#include "foundation/localized.h"
#include "foundation/main_queue.h"
#include "update/ui/update_window_background.h"
#include "update/update.h"
#include "update/updater.h"

#include <QComboBox>
#include <QDateTime>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QTimer>
#include <QVBoxLayout>

namespace ov {

namespace {

QString q(const std::string& text) {
    return QString::fromStdString(text);
}

// Download progress is not pushed to the panel; it looks this often while shown.
constexpr int kProgressRefreshMilliseconds = 200;
// The bar takes whole numbers, so a download fraction is scaled to this range: 0.25 becomes 250 of
// 1000.
constexpr int kProgressSteps = 1000;

QColor systemPurple() {
    return QColor(175, 82, 222);
}
QColor systemGreen() {
    return QColor(52, 199, 89);
}

// The dot before a version: larger for a major release, smaller for a minor one and smallest
// for a patch.
QPixmap versionIndicator(OVUpdatePanelVersionKind kind, const QColor& colour) {
    const int diameter = kind == OVUpdatePanelVersionKind::major   ? 12
                         : kind == OVUpdatePanelVersionKind::minor ? 9
                                                                   : 6;
    // The pixmap is 14 by 14 for every kind, so the version texts beside the dots line up. Only
    // the circle varies, and it is centred: a minor release with diameter 9 starts 2.5 pixels in
    // from the left and top.
    QPixmap pixmap(14, 14);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawEllipse(QRectF((14 - diameter) / 2.0, (14 - diameter) / 2.0, diameter, diameter));
    return pixmap;
}

QLabel* wrappingLabel(QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

// A missing text hides the label, so it takes no room in the layout. An empty string that is
// present still leaves the label visible.
void setOptionalText(QLabel* label, const std::optional<std::string>& text) {
    label->setText(text ? q(*text) : QString());
    label->setVisible(text.has_value());
}

} // namespace

// Without a feed the result is an empty QUrl.
QUrl OVUpdatePanel::feedURLOfUpdater() {
    const auto feed = OVUpdater::sharedUpdater().feedURL();
    return feed ? QUrl(q(*feed)) : QUrl();
}

// Builds the widgets and their connections but fills in no version data; the texts and rows come
// later from m_model. The feed URL becomes the web view's origin, against which
// displaySelectedUpdate checks each notes address.
OVUpdatePanel::OVUpdatePanel(OVUpdatePanelRunningApplication running, QWidget* parent,
                             const QUrl& feedURL)
    : QDialog(parent), m_model(std::move(running)), m_mainSplitView(new QSplitter(this)),
      m_sidebarContainer(new QWidget(m_mainSplitView)),
      m_displayModePopupButton(new QComboBox(m_sidebarContainer)),
      m_versionsTableView(new QListWidget(m_sidebarContainer)),
      m_noUpdatesAvailableLabel(new QLabel(m_sidebarContainer)), m_titleField(new QLabel(this)),
      m_infoField(wrappingLabel(this)), m_secondaryField(wrappingLabel(this)),
      m_prereleaseField(wrappingLabel(this)),
      m_webView(new HTMLView({.javaScript = true, .remoteLoads = true, .origin = feedURL})),
      m_installVersionLabel(new QLabel(this)), m_statusField(new QLabel(this)),
      m_progressIndicator(new QProgressBar(this)), m_cancelButton(new QPushButton(this)),
      m_installButton(new QPushButton(this)), m_progressTimer(new QTimer(this)) {
    OV_ASSERT_MAIN_THREAD();
    setWindowTitle(tr("Software Update"));
    setSizeGripEnabled(true);

    QFont titleFont = m_titleField->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.5);
    titleFont.setBold(true);
    m_titleField->setFont(titleFont);
    QFont smallBold = m_prereleaseField->font();
    smallBold.setBold(true);
    smallBold.setPointSizeF(smallBold.pointSizeF() * 0.85);
    m_prereleaseField->setFont(smallBold);
    m_prereleaseField->setStyleSheet("color: #d9822b;");
    m_noUpdatesAvailableLabel->setAlignment(Qt::AlignCenter);
    // Disabling the label makes it draw in the greyed text colour; it takes no input anyway.
    m_noUpdatesAvailableLabel->setEnabled(false);

    // The list of versions.
    auto* sidebar = new QVBoxLayout(m_sidebarContainer);
    sidebar->setContentsMargins(8, 8, 0, 8);
    sidebar->addWidget(m_displayModePopupButton);
    sidebar->addWidget(m_versionsTableView, 1);
    sidebar->addWidget(m_noUpdatesAvailableLabel);
    m_versionsTableView->setSelectionMode(QAbstractItemView::SingleSelection);
    m_versionsTableView->setFrameShape(QFrame::NoFrame);
    m_versionsTableView->setMinimumWidth(280);
    m_versionsTableView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    connect(m_versionsTableView, &QListWidget::itemSelectionChanged, this,
            [this] { selectionChanged(); });
    // The activated signal comes only from a user's choice, not from setCurrentIndex. This lets
    // updateUIForSelectionAndDisplayMode clear and refill the box without calling
    // changeDisplayMode again.
    connect(m_displayModePopupButton, &QComboBox::activated, this, [this](int index) {
        changeDisplayMode(static_cast<OVUpdatePanelDisplayMode>(
            m_displayModePopupButton->itemData(index).toUInt()));
    });

    // The texts above the release notes, and the notes.
    auto* notesArea = new QWidget(m_mainSplitView);
    auto* notes = new QVBoxLayout(notesArea);
    notes->setContentsMargins(16, 12, 8, 0);
    notes->addWidget(m_titleField);
    notes->addWidget(m_infoField);
    notes->addWidget(m_secondaryField);
    notes->addWidget(m_prereleaseField);
    notes->addWidget(m_webView, 1);
    m_webView->setParent(notesArea);
    m_webView->setMinimumSize(360, 240);
    // The notes are drawn on the panel's own background.
    m_webView->setPageBackgroundColor(Qt::transparent);
    m_mainSplitView->addWidget(m_sidebarContainer);
    m_mainSplitView->addWidget(notesArea);
    // Extra width goes to the notes when the window grows; the sidebar keeps its own.
    m_mainSplitView->setStretchFactor(1, 1);
    // Neither side can be dragged down to nothing, so the list cannot be lost by moving the
    // splitter handle.
    m_mainSplitView->setChildrenCollapsible(false);

    // The bottom bar: what will be installed, the status, the buttons.
    m_progressIndicator->setTextVisible(false);
    m_progressIndicator->setMaximumWidth(160);
    m_progressIndicator->hide();
    m_installButton->setDefault(true);
    connect(m_installButton, &QPushButton::clicked, this, [this] { install(); });
    connect(m_cancelButton, &QPushButton::clicked, this, [this] { cancel(); });
    auto* bottom = new QHBoxLayout;
    bottom->setContentsMargins(16, 8, 16, 12);
    bottom->addWidget(m_installVersionLabel);
    // The stretch gives the status text all the spare width, which pushes the progress bar and the
    // buttons to the right edge.
    bottom->addWidget(m_statusField, 1);
    bottom->addWidget(m_progressIndicator);
    bottom->addSpacing(8);
    bottom->addWidget(m_cancelButton);
    bottom->addWidget(m_installButton);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_mainSplitView, 1);
    layout->addLayout(bottom);
    resize(820, 560);

    m_progressTimer->setInterval(kProgressRefreshMilliseconds);
    // Every tick reads the whole status again, so a download that ends or fails shows up in the
    // buttons without any signal to the panel.
    connect(m_progressTimer, &QTimer::timeout, this, [this] { updateUIForCurrentStatus(); });
    applyUpdateWindowBackground(*this);
    applyNotesColourScheme();
}

OVUpdatePanel::~OVUpdatePanel() = default;

// Notes that choose no colours of their own follow the panel's appearance, as its texts do.
void OVUpdatePanel::applyNotesColourScheme() {
    const QString scheme = appearanceOfPalette(palette()) == Appearance::dark ? "dark" : "light";
    const QString source = "document.documentElement.style.colorScheme = '" + scheme + "';";
    // The stored script covers documents loaded from now on, while the direct run below changes
    // the page already on screen. Both are needed when the palette changes with notes open.
    m_webView->setUserScript({.name = "colour scheme",
                              .source = source,
                              .injection = HTMLView::Script::Injection::documentReady,
                              .mainWorld = false});
    m_webView->runJavaScript(source, false);
}

void OVUpdatePanel::showReleaseTrack(std::shared_ptr<OVUpdateTrack> releaseTrack,
                                     std::string releaseDisplayName,
                                     std::shared_ptr<OVUpdateTrack> prereleaseTrack,
                                     std::string prereleaseDisplayName, bool showingOnlyNewUpdates,
                                     bool forcesShowingAllUpdates,
                                     std::shared_ptr<OVUpdate> recommendedUpdate,
                                     bool runningVersionIsRelease) {
    OV_ASSERT_MAIN_THREAD();
    // The model has to be filled first, since both calls below read from it. reloadTableView comes
    // last because it ends by settling the selection, which loads the matching notes.
    m_model.fill(std::move(releaseTrack), std::move(releaseDisplayName), std::move(prereleaseTrack),
                 std::move(prereleaseDisplayName), showingOnlyNewUpdates, forcesShowingAllUpdates,
                 std::move(recommendedUpdate), runningVersionIsRelease);
    updateUIForSelectionAndDisplayMode();
    reloadTableView();
}

// Returns null when no row is current (row -1) and also for a section header, whose entry in
// m_rowUpdates is null.
std::shared_ptr<OVUpdate> OVUpdatePanel::selectedUpdate() const {
    const int row = m_versionsTableView->currentRow();
    if (row < 0 || row >= static_cast<int>(m_rowUpdates.size()))
        return nullptr;
    return m_rowUpdates[row];
}

void OVUpdatePanel::changeDisplayMode(OVUpdatePanelDisplayMode mode) {
    OV_ASSERT_MAIN_THREAD();
    m_model.setDisplayMode(mode);
    updateUIForSelectionAndDisplayMode();
    reloadTableView();
}

void OVUpdatePanel::changeChosenUpdate(std::shared_ptr<OVUpdate> update) {
    OV_ASSERT_MAIN_THREAD();
    m_model.setChosenUpdate(std::move(update));
    updateUIForSelectionAndDisplayMode();
    reloadTableView();
}

void OVUpdatePanel::willDisplay() {
    // A panel that was closed before can be shown again. If the flag stayed set, closeWithCode
    // would return at once and the panel could not be closed.
    m_closed = false;
    updateUIForSelectionAndDisplayMode();
    reloadTableView();
    m_progressTimer->start();
}

// Rebuilds the list from the model's sections. m_rowUpdates gets exactly one entry for each list
// row, headers included, so a row number can be used directly as an index into it.
void OVUpdatePanel::reloadTableView() {
    // Clearing and refilling can emit selection changes while the rows and m_rowUpdates do not
    // match yet; selectionChanged ignores them as long as this is set.
    m_reloading = true;
    m_versionsTableView->clear();
    m_rowUpdates.clear();
    QFont headerFont = m_versionsTableView->font();
    headerFont.setBold(true);
    headerFont.setPointSizeF(headerFont.pointSizeF() * 0.85);
    for (const OVUpdatePanelSection& section : m_model.sections()) {
        auto* header = new QListWidgetItem(q(section.title).toUpper(), m_versionsTableView);
        // Without flags the header can be neither selected nor clicked.
        header->setFlags(Qt::NoItemFlags);
        header->setFont(headerFont);
        header->setSizeHint(QSize(0, 24));
        // The null entry keeps the indices in step. With one header followed by updates A and B,
        // the entries are null, A, B, and B is row 2 in both places.
        m_rowUpdates.push_back(nullptr);
        for (const auto& update : section.updates) {
            auto* item = new QListWidgetItem(m_versionsTableView);
            QWidget* cell = makeCell(update);
            // A list item does not take its size from the widget placed on it, so the row height
            // has to be copied from the finished cell.
            item->setSizeHint(cell->sizeHint());
            m_versionsTableView->setItemWidget(item, cell);
            m_rowUpdates.push_back(update);
        }
    }
    // The row to select is the chosen update, or else the first one displayed; with neither there
    // is no target.
    const auto& displayed = m_model.displayedUpdates();
    const auto target = m_model.chosenUpdate() ? m_model.chosenUpdate()
                        : displayed.empty()    ? nullptr
                                               : displayed.front();
    const auto row = std::find(m_rowUpdates.begin(), m_rowUpdates.end(), target);
    // This has to be cleared before setCurrentRow, because the signal which that call sends is
    // what refreshes the texts and loads the notes.
    m_reloading = false;
    // The test for a null target matters: find would otherwise match the null entry of the first
    // header and make that header the current row.
    if (target && row != m_rowUpdates.end()) {
        const int index = static_cast<int>(row - m_rowUpdates.begin());
        m_versionsTableView->setCurrentRow(index);
        m_versionsTableView->scrollToItem(m_versionsTableView->item(index),
                                          QAbstractItemView::PositionAtCenter);
    } else {
        // No row gets selected here, so no signal will arrive. The direct call replaces the notes
        // of an earlier selection with a blank page.
        selectionChanged();
    }
}

// Builds one row from the model's description of the update. The widget has no parent yet; the
// list takes ownership when reloadTableView passes it to setItemWidget.
QWidget* OVUpdatePanel::makeCell(const std::shared_ptr<OVUpdate>& update) {
    const OVUpdatePanelCell cell = m_model.cell(*update);
    auto* widget = new QWidget;
    auto* row = new QHBoxLayout(widget);
    row->setContentsMargins(6, 6, 6, 6);

    auto* indicator = new QLabel(widget);
    indicator->setPixmap(versionIndicator(cell.kind, palette().color(QPalette::Highlight)));
    row->addWidget(indicator, 0, Qt::AlignTop);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(1);
    auto* title = new QHBoxLayout;
    auto* version = new QLabel(q(cell.text), widget);
    QFont font = version->font();
    font.setPixelSize(16);
    font.setWeight(cell.bold ? QFont::Bold : QFont::DemiBold);
    version->setFont(font);
    title->addWidget(version);
    if (cell.chosen) {
        auto* chosen = new QLabel(QString::fromUtf8("\u2714"), widget);
        chosen->setStyleSheet(QString("color: %1;").arg(systemGreen().name()));
        chosen->setToolTip(tr("This version will be installed."));
        title->addWidget(chosen);
    }
    title->addStretch(1);
    texts->addLayout(title);
    auto* details = new QHBoxLayout;
    details->setSpacing(8);
    if (cell.trackLabel) {
        auto* track = new QLabel(q(*cell.trackLabel), widget);
        track->setStyleSheet(QString("color: %1;").arg(systemPurple().name()));
        details->addWidget(track);
    }
    if (cell.buildLabel)
        details->addWidget(new QLabel(q(*cell.buildLabel), widget));
    if (cell.date) {
        // The time is cut to whole seconds and turned into a day in the local time zone, so one
        // moment can show as different dates in different places.
        const QDate date =
            QDateTime::fromSecsSinceEpoch(
                std::chrono::duration_cast<std::chrono::seconds>(cell.date->time_since_epoch())
                    .count())
                .date();
        auto* dateLabel = new QLabel(QLocale().toString(date, "d MMM yyyy"), widget);
        dateLabel->setEnabled(false);
        details->addWidget(dateLabel);
    }
    details->addStretch(1);
    texts->addLayout(details);
    row->addLayout(texts, 1);

    if (!cell.statusLabel.empty()) {
        auto* status = new QLabel(q(cell.statusLabel), widget);
        status->setEnabled(false);
        row->addWidget(status);
    }
    if (cell.chooseButtonShown) {
        auto* choose = new QPushButton(localized("Choose", "update panel").c_str(), widget);
        // Push buttons in a dialog are auto-default, so a focused Choose button would take the
        // Enter key from the install button.
        choose->setAutoDefault(false);
        choose->setFlat(true);
        // The button holds the update only weakly and so does not prolong its life; a click after
        // the update is gone does nothing.
        connect(choose, &QPushButton::clicked, this, [this, weak = std::weak_ptr(update)] {
            if (auto update = weak.lock())
                changeChosenUpdate(update);
        });
        row->addWidget(choose);
    }
    return widget;
}

void OVUpdatePanel::selectionChanged() {
    if (m_reloading)
        return;
    updateUIForSelectionAndDisplayMode();
    displaySelectedUpdate(selectedUpdate());
}

// A null update, or one without a notes address, leads to the blank page.
void OVUpdatePanel::displaySelectedUpdate(const std::shared_ptr<OVUpdate>& update) {
    QUrl url(update && update->releaseNotesURL ? q(*update->releaseNotesURL)
                                               : QString("about:blank"));
    // Notes from anywhere but the feed's origin are not shown (without a feed, none are).
    if (!HTMLView::isOnOrigin(url, m_webView->origin()))
        url = QUrl("about:blank");
    // Table reloads end up here again with the same update; skipping an equal address avoids
    // loading the notes anew and losing the reader's place in them.
    if (m_webView->url() != url)
        m_webView->setUrl(url);
    updateUIForCurrentStatus();
}

// Sets everything that depends on the model's tracks, mode and choice. It does not touch the rows
// of the list, so callers that change the model follow it with reloadTableView.
void OVUpdatePanel::updateUIForSelectionAndDisplayMode() {
    const OVUpdatePanelTexts texts = m_model.texts();
    m_sidebarContainer->setVisible(!texts.listHidden);
    m_versionsTableView->setVisible(!texts.noUpdates);
    setOptionalText(m_noUpdatesAvailableLabel, texts.noUpdates);
    // With a single displayed update the label is hidden whatever text the model supplies.
    setOptionalText(m_installVersionLabel,
                    m_model.displayedUpdates().size() == 1 ? std::nullopt : texts.installVersion);
    setOptionalText(m_secondaryField, texts.secondary);
    setOptionalText(m_prereleaseField, texts.prerelease);

    m_displayModePopupButton->clear();
    for (const OVUpdatePanelPopupItem& item : texts.popupItems) {
        if (item.isSeparator())
            m_displayModePopupButton->insertSeparator(m_displayModePopupButton->count());
        else
            m_displayModePopupButton->addItem(q(item.title), static_cast<unsigned>(item.mode));
    }
    // The entry is found by its stored mode, not its position, since separators take up indices
    // too. If no entry has the mode, findData gives -1 and the box shows no choice.
    m_displayModePopupButton->setCurrentIndex(
        m_displayModePopupButton->findData(static_cast<unsigned>(m_model.displayMode())));

    m_installButton->setDefault(true);
    m_installButton->setText(QString());
    m_titleField->setText(q(texts.title));
    m_infoField->setText(q(texts.info));
    // Comes last because the button titles and their enabled state depend on the status; it also
    // refills the install title cleared above.
    updateUIForCurrentStatus();
}

// Sets the bottom bar from the present state of the chosen update. It keeps nothing between calls,
// so the timer and the actions can call it as often as they like.
void OVUpdatePanel::updateUIForCurrentStatus() {
    OV_ASSERT_MAIN_THREAD();
    const OVUpdatePanelStatus status =
        OVUpdatePanelStatusFor(m_model.statusInput(m_allowsDownloadingInBackground));
    m_statusField->setText(q(status.statusText));
    m_statusField->setAlignment((status.statusRightAligned ? Qt::AlignRight : Qt::AlignLeft) |
                                Qt::AlignVCenter);
    m_cancelButton->setText(q(status.cancelTitle));
    m_cancelButton->setEnabled(status.cancelEnabled);
    m_installButton->setText(q(status.installTitle));
    m_installButton->setEnabled(status.installEnabled);
    m_progressIndicator->setVisible(status.progressShown);
    const auto& chosen = m_model.chosenUpdate();
    if (chosen && chosen->isDownloading()) {
        m_progressIndicator->setRange(0, kProgressSteps);
        m_progressIndicator->setValue(
            static_cast<int>(chosen->downloadProgress() * kProgressSteps));
    } else {
        m_progressIndicator->setRange(0, 0); // busy
    }
}

void OVUpdatePanel::presentError(const OVError& error) {
    OV_ASSERT_MAIN_THREAD();
    // A hidden panel is not used as parent, so the error then appears on its own.
    ov::presentError(error, isVisible() ? this : nullptr);
}

// Does what the install button stands for at the moment, depending on the state of the chosen
// update: open a link, download, leave a download running, install or relaunch.
void OVUpdatePanel::install() {
    OV_ASSERT_MAIN_THREAD();
    if (!m_model.didChooseToInstall()) {
        m_model.setDidChooseToInstall();
        // The Choose buttons go.
        if (m_model.displayedUpdates().size() > 1) {
            updateUIForSelectionAndDisplayMode();
            reloadTableView();
        }
    }
    // This copy of the shared pointer keeps the update alive for the rest of the method, even if
    // closing the panel lets go of the model's own.
    const std::shared_ptr<OVUpdate> update = m_model.chosenUpdate();
    // Downloads, installs and alerts can finish after the panel has been destroyed. The callbacks
    // hold this guarded pointer, which turns null then, and test it first.
    QPointer<OVUpdatePanel> panel(this);
    switch (OVUpdatePanelStateOf(update.get())) {
    // A null update has to be reported as none, because the other cases use the pointer without
    // testing it.
    case OVUpdatePanelState::none:
    case OVUpdatePanelState::installing:
        return;
    case OVUpdatePanelState::cannotBeDownloaded:
        if (update->linkURL)
            Workspace::shared().openURL(QUrl(q(*update->linkURL)));
        closeWithCode(kContinues);
        return;
    case OVUpdatePanelState::installed:
        // The panel closes and its completion handler runs before the new version is launched.
        closeWithCode(kRelaunch);
        update->launch();
        return;
    case OVUpdatePanelState::downloaded: {
        // Shared by the direct path and the confirmed one. It holds the update itself but only a
        // guarded pointer to the panel, so the installation does not depend on the panel still
        // existing.
        const auto startInstalling = [panel, update] {
            update->installWithErrorHandler([panel](const std::optional<OVError>& error) {
                if (!panel)
                    return;
                panel->updateUIForCurrentStatus();
                if (error)
                    panel->presentError(*error);
                // Reached with and without an error: the panel closes with kClosed either way,
                // after the error has been handed over for display.
                panel->closeWithCode(kClosed);
            });
            if (panel)
                panel->updateUIForCurrentStatus();
        };
        // Confirmation is needed only when a release version is running and the chosen update is a
        // prerelease. Going from one prerelease to another, or to a release, starts at once.
        if (!(m_model.isPrerelease(*update) && m_model.isRunningVersionRelease())) {
            startInstalling();
            return;
        }
        OVUpdater& updater = OVUpdater::sharedUpdater();
        // Three outcomes are possible: true installs, false returns with the panel still open, and
        // no value, which is also the case without a delegate, means the user is asked below.
        std::optional<bool> confirmed;
        if (OVUpdaterDelegate* delegate = updater.delegate())
            confirmed = delegate->updaterConfirmUserWantsToInstallUpdate(updater, *update);
        if (confirmed) {
            if (*confirmed)
                startInstalling();
            return;
        }
        Alert alert;
        alert.text = q("Are you sure you want to install this " + m_model.prereleaseDisplayName() +
                       " version?");
        alert.informativeText = "You can reinstall your current version later.\n\nSome updates "
                                "may have side effects when reverting to an older version. Read "
                                "the release notes for more information.";
        alert.buttons = {"Not Yet", "Install"};
        Dialogs::shared().runAlert(this, alert, [panel, startInstalling](int button) {
            // Buttons are numbered in the order of the list above, so 1 is "Install" and 0 is "Not
            // Yet".
            if (panel && button == 1)
                startInstalling();
        });
        return;
    }
    case OVUpdatePanelState::notDownloaded:
        // The progress callback is left empty because the timer already reads the progress. Only a
        // failure needs reporting here.
        update->downloadWithProgress({}, [panel](const std::optional<OVError>& error) {
            if (panel && error)
                panel->presentError(*error);
        });
        // Shows the new state right away instead of at the next timer tick.
        updateUIForCurrentStatus();
        return;
    case OVUpdatePanelState::downloading:
        // Closing leaves the download running, and kContinues tells the caller so. Where
        // background downloads are not allowed, the press has no effect.
        if (m_allowsDownloadingInBackground)
            closeWithCode(kContinues);
        return;
    }
}

// A running download is cancelled and the panel then closes. Otherwise the user may first be
// advised to update, in which case closing waits for the alert to be dismissed.
void OVUpdatePanel::cancel() {
    OV_ASSERT_MAIN_THREAD();
    const std::shared_ptr<OVUpdate> update = m_model.chosenUpdate();
    if (update && update->isDownloading()) {
        update->cancelDownload();
    } else if (const int behind = m_model.pendingDownloadableUpdateCount();
               m_model.startedWithRecommendedUpdate() && behind > 3) {
        Alert alert;
        alert.style = AlertStyle::informational;
        alert.text = q(localized("Consider updating soon.", "update panel"));
        alert.informativeText =
            q(localized("The version of %s you have is %d updates behind.\n\nThe latest version "
                        "is recommended because it often contains new useful features and "
                        "important fixes for problems you could be experiencing or may "
                        "experience.",
                        "update panel", m_model.running().name.c_str(), behind));
        QPointer<OVUpdatePanel> panel(this);
        // The button number is ignored, since the alert only informs; the panel closes however it
        // is answered.
        Dialogs::shared().runAlert(this, alert, [panel](int) {
            if (panel)
                panel->closeWithCode(kClosed);
        });
        return;
    }
    closeWithCode(kClosed);
}

// QDialog calls this for the Escape key and for the window's close button. Both act like Cancel
// and are ignored while that button is disabled. The base method is not called, so that closing
// goes through closeWithCode.
void OVUpdatePanel::reject() {
    if (m_cancelButton->isEnabled())
        cancel();
}

void OVUpdatePanel::closeWithCode(int code) {
    OV_ASSERT_MAIN_THREAD();
    // Several paths can ask to close, such as an install callback arriving after the user has
    // cancelled. The first code wins and later calls do nothing.
    if (m_closed)
        return;
    m_closed = true;
    m_progressTimer->stop();
    // In modal use, done ends the event loop started by exec and makes the code its return value.
    // A window shown without a loop only needs hiding.
    if (m_displayedAsModal)
        done(code);
    else
        hide();
    // The handler is taken out of the member before it runs. It is therefore called once at most,
    // and it may show the panel again with a new handler without that one being overwritten.
    if (auto completion = std::exchange(m_completionHandler, nullptr))
        completion(code);
}

// Blocks until closeWithCode runs and returns the code given there. The modal flag is set first
// because closeWithCode uses it to decide how to end the display.
int OVUpdatePanel::runModal() {
    OV_ASSERT_MAIN_THREAD();
    m_displayedAsModal = true;
    willDisplay();
    return exec();
}

// Returns at once; the code reaches the caller later through the completion handler.
void OVUpdatePanel::showWindow(std::function<void(int code)> completion) {
    OV_ASSERT_MAIN_THREAD();
    m_displayedAsModal = false;
    m_completionHandler = std::move(completion);
    willDisplay();
    const auto& chosen = m_model.chosenUpdate();
    if (chosen && chosen->preferredDisplaySize.width > 0 &&
        chosen->preferredDisplaySize.height > 0) {
        // The release notes get the preferred size; the rest of the panel keeps its own.
        layout()->activate();
        const QSize notes(static_cast<int>(chosen->preferredDisplaySize.width),
                          static_cast<int>(chosen->preferredDisplaySize.height));
        // If the panel is 820 by 560 with notes of 500 by 400, and 700 by 500 is preferred, the
        // panel becomes 1020 by 660: the 320 by 160 around the notes stays the same.
        resize(size() - m_webView->size() + notes);
    } else if (m_model.displayedUpdates().size() == 1 && !m_model.hasBothTracks()) {
        resize(750, height());
    }
    if (const QScreen* screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());
    show();
    raise();
    activateWindow();
}

void OVUpdatePanel::changeEvent(QEvent* event) {
    // The background and the notes' colour scheme are worked out from the palette once and then
    // kept, so a switch between light and dark has to apply them again.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) {
        applyUpdateWindowBackground(*this);
        applyNotesColourScheme();
    }
    QDialog::changeEvent(event);
}

} // namespace ov
