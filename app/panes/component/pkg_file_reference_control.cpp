/*
 * A line edit that holds an optional file reference and lets the user change it by typing, by
 * dropping a file, from a menu or through an open panel. These routes meet in
 * setFileReferenceAndSendAction(), which stores the value, refreshes through updateDisplay() and
 * then emits actionSent(). The typing handlers share m_editing: user input sets it, and Return or
 * a loss of focus commits through endEditing() only while it is set. Icon, marker, pull-down and
 * button are child widgets laid over the field, whose text margins keep the path clear of them.
 */
#include "app/panes/component/pkg_file_reference_control.h"

#include "app/document/named_image.h"
#include "app/panes/component/dropped_files.h"
#include "appkit/control_additions.h"
#include "appkit/dialogs.h"
#include "appkit/workspace.h"
#include "foundation/main_queue.h"

#include <QApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileIconProvider>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QToolButton>
#include <QUrl>

// The images live in a static library: nothing would pull them into the program otherwise.
static void loadComponentImageResources() {
    // The macro declares a function where it is used, so it can't stand inside a namespace; hence
    // this helper lies outside cw.
    Q_INIT_RESOURCE(component_images);
}

namespace cw {

namespace {

constexpr int kMargin = 6;
constexpr int kImageSize = 16;
constexpr int kPopupWidth = 14;
constexpr int kMarkerGap = 4;

QIcon componentImage(const QString& name) {
    static const bool loaded = (loadComponentImageResources(), true);
    (void)loaded;
    return namedImage(name);
}

// The size is in logical pixels: at a device pixel ratio of 2 the icon is asked for up to 32 by 32
// real pixels, shown as 16 by 16.
QPixmap pixmapFor(const QIcon& icon, const QWidget& widget) {
    return icon.pixmap(QSize(kImageSize, kImageSize), widget.devicePixelRatioF());
}

QString pathText(const std::filesystem::path& path) {
    return QString::fromStdString(path.string());
}

} // namespace

PkgFileReferenceControl::PkgFileReferenceControl(QWidget* parent)
    : QLineEdit(parent), m_actionMenu(new QMenu(this)), m_referenceImageView(new QLabel(this)),
      m_fileIconImageView(new QLabel(this)), m_actionPopup(new QToolButton(this)),
      m_chooseButton(new QPushButton(tr("Choose…"), this)) {
    OV_ASSERT_MAIN_THREAD();
    setAcceptDrops(true);
    // The leading inset of 26 covers margin 6, icon 16 and a gap of 4. The trailing 44 covers
    // margin 6, pull-down 14, gap 4, marker 16 and another 4. Changing a size constant means
    // changing the insets too.
    setTextMargins(kLeadingTextInset, 0, kTrailingTextInset, 0);

    struct Item {
        MenuTag tag;
        const char* title;
        void (PkgFileReferenceControl::*action)();
    };
    // The rows set the order in the menu, which differs from the order of the tag values. Each
    // MenuTag needs a row, because menuNeedsUpdate() uses what menuItem() returns without testing
    // for null. The titles are only marked for translation here; tr() translates them in the loop.
    const Item items[] = {
        {absolutePathTag, QT_TR_NOOP("Absolute Path"), &PkgFileReferenceControl::changeToAbsolute},
        {relativePathTag, QT_TR_NOOP("Relative Path"), &PkgFileReferenceControl::changeToRelative},
        {showInFinderTag, QT_TR_NOOP("Show in File Manager"),
         &PkgFileReferenceControl::showInFinder},
        {removeTag, QT_TR_NOOP("Remove"), &PkgFileReferenceControl::removeFile},
        {chooseTag, QT_TR_NOOP("Choose…"), &PkgFileReferenceControl::chooseFile},
    };
    for (const Item& item : items) {
        if (item.tag == showInFinderTag || item.tag == removeTag)
            m_actionMenu->addSeparator();
        QAction* action = m_actionMenu->addAction(tr(item.title), this, item.action);
        // The tag travels as the action's data, which is how menuItem() finds the action whatever
        // its position or translated title.
        action->setData(static_cast<int>(item.tag));
        if (item.tag == absolutePathTag || item.tag == relativePathTag)
            action->setCheckable(true);
    }
    // Item states are worked out when the menu is about to open, so setters such as
    // setAllowsRemove() need not refresh it.
    connect(m_actionMenu, &QMenu::aboutToShow, this, &PkgFileReferenceControl::menuNeedsUpdate);

    m_referenceImageView->setPixmap(
        pixmapFor(componentImage(QStringLiteral("FileReferenceAbsolutePath")), *this));
    for (QLabel* view : {m_referenceImageView, m_fileIconImageView}) {
        view->setFixedSize(kImageSize, kImageSize);
        view->setAlignment(Qt::AlignCenter);
    }

    m_actionPopup->setMenu(m_actionMenu);
    m_actionPopup->setPopupMode(QToolButton::InstantPopup);
    m_actionPopup->setArrowType(Qt::DownArrow);
    m_actionPopup->setAutoRaise(true);
    m_actionPopup->setFixedSize(kPopupWidth, kImageSize);
    // The arrow is the whole face; Qt's extra menu indicator would crowd it.
    m_actionPopup->setStyleSheet(QStringLiteral("QToolButton { border: none; padding: 0; }"
                                                "QToolButton::menu-indicator { image: none; }"));

    QFont small = m_chooseButton->font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    m_chooseButton->setFont(small);
    // The width is taken after the smaller font is set, since sizeHint() depends on the font. The
    // height is 16 + 2 = 18.
    m_chooseButton->setFixedSize(m_chooseButton->sizeHint().width(), kImageSize + 2);
    connect(m_chooseButton, &QPushButton::clicked, this, &PkgFileReferenceControl::chooseFile);

    // The subviews are clicked, never typed into, and show the arrow, not the text cursor.
    for (QWidget* view : std::initializer_list<QWidget*>{m_referenceImageView, m_fileIconImageView,
                                                         m_actionPopup, m_chooseButton}) {
        // Otherwise a click on the pull-down or button could take the focus from the field, and
        // focusOutEvent() would end the edit.
        view->setFocusPolicy(Qt::NoFocus);
        view->setCursor(Qt::ArrowCursor);
    }
    // textEdited comes from the user's input and not from setText(), so updateDisplay() can fill
    // in a path without starting an edit.
    connect(this, &QLineEdit::textEdited, this, [this] { m_editing = true; });
    layoutSubviews();
}

PkgFileReferenceControl::~PkgFileReferenceControl() = default;

QAction* PkgFileReferenceControl::menuItem(MenuTag tag) const {
    OV_ASSERT_MAIN_THREAD();
    for (QAction* action : m_actionMenu->actions()) {
        if (!action->isSeparator() && action->data().toInt() == tag)
            return action;
    }
    return nullptr;
}

void PkgFileReferenceControl::setFileReferenceAndSendAction(
    std::optional<PkgFileReference> reference) {
    OV_ASSERT_MAIN_THREAD();
    // The value is stored and shown before the signal goes out, so a slot that reads
    // fileReference() finds the new one.
    m_fileReference = std::move(reference);
    updateDisplay();
    emit actionSent();
}

void PkgFileReferenceControl::updateDisplay() {
    OV_ASSERT_MAIN_THREAD();
    // This branch has to return, because the code after it dereferences m_fileReference. The icon
    // label stays visible but gets an empty pixmap, so no earlier icon remains.
    if (!m_fileReference) {
        m_fileIcon.reset();
        setText(QString());
        setPlaceholderText(QString());
        m_fileIconImageView->show();
        m_referenceImageView->hide();
        m_actionPopup->hide();
        m_chooseButton->show();
        m_fileIconImageView->setPixmap(QPixmap());
        update();
        return;
    }
    if (const auto url = m_fileReference->url()) {
        const QIcon icon = ov::Workspace::shared().iconForFile(pathText(*url));
        m_fileIcon = icon.isNull() ? std::nullopt : std::optional<QIcon>(icon);
    }
    // A generic file icon stands in when no icon is held; the red warning sign further down
    // appears only if that is missing too.
    if (!m_fileIcon) {
        const QIcon data = QFileIconProvider().icon(QAbstractFileIconProvider::File);
        if (!data.isNull())
            m_fileIcon = data;
    }
    setText(m_fileReference->path ? QString::fromStdString(*m_fileReference->path) : QString());
    setPlaceholderText(QString());
    // The text now matches the stored value, so an unfinished edit is dropped and a later loss of
    // focus commits nothing.
    m_editing = false;

    const bool absolute = m_fileReference->isAbsolute();
    m_referenceImageView->setPixmap(
        pixmapFor(componentImage(absolute ? QStringLiteral("FileReferenceAbsolutePath")
                                          : QStringLiteral("FileReferenceRelativePath")),
                  *this));
    m_referenceImageView->setToolTip(absolute ? tr("Absolute Path") : tr("Relative Path"));

    m_fileIconImageView->show();
    m_referenceImageView->show();
    m_actionPopup->show();
    m_chooseButton->hide();
    if (m_fileIcon) {
        m_fileIconImageView->setPixmap(pixmapFor(*m_fileIcon, *this));
    } else {
        const QIcon warning = style()->standardIcon(QStyle::SP_MessageBoxWarning);
        m_fileIconImageView->setPixmap(tintedPixmap(warning, QSize(kImageSize, kImageSize),
                                                    devicePixelRatioF(), QColor(Qt::red)));
    }
    update();
}

std::optional<std::filesystem::path> PkgFileReferenceControl::documentFolderURL() const {
    OV_ASSERT_MAIN_THREAD();
    if (m_fileReference && m_fileReference->rootURL)
        return m_fileReference->rootURL;
    return projectFolderOfWindow(*this);
}

std::optional<PkgFileReference>
PkgFileReferenceControl::referenceForTypedText(const QString& text,
                                               const std::optional<std::filesystem::path>& root) {
    // Empty text means no reference, which is how clearing the field removes it. For the tilde,
    // mid(1) cuts one character: with the home folder /home/me, "~/a.pkg" becomes /home/me/a.pkg
    // and "~" becomes /home/me. Text such as "~x/a.pkg" passes neither test and is kept as typed.
    if (text.isEmpty())
        return std::nullopt;
    // "~" is the home folder wherever the project lies; any other path is stored as typed.
    if (text == QStringLiteral("~") || text.startsWith(QStringLiteral("~/")))
        return PkgFileReference((QDir::homePath() + text.mid(1)).toStdString(), root);
    return PkgFileReference(text.toStdString(), root);
}

void PkgFileReferenceControl::changeToAbsolute() {
    OV_ASSERT_MAIN_THREAD();
    // Without a path from url() there is nothing to build an absolute reference from; the alert is
    // shown, the reference stays and no action is sent.
    if (!m_fileReference || !m_fileReference->url()) {
        showSaveFirstAlert(tr("Save the document first."),
                           tr("A relative path can't be changed to an absolute path without "
                              "having the saved document's file path."));
        return;
    }
    setFileReferenceAndSendAction(m_fileReference->absoluteReference());
}

void PkgFileReferenceControl::changeToRelative() {
    OV_ASSERT_MAIN_THREAD();
    std::optional<PkgFileReference> relative;
    if (m_fileReference)
        relative = m_fileReference->relativeReference();
    // Empty both when there is no reference and when relativeReference() gives none; either case
    // ends in the alert.
    if (!relative) {
        showSaveFirstAlert(tr("Save the document to allow using relative paths."),
                           tr("A relative path can't be used without having the saved "
                              "document's file path."));
        return;
    }
    setFileReferenceAndSendAction(std::move(relative));
}

void PkgFileReferenceControl::showSaveFirstAlert(const QString& text,
                                                 const QString& informativeText) {
    ov::Alert alert;
    alert.text = text;
    alert.informativeText = informativeText;
    ov::Dialogs::shared().runAlert(nullptr, alert, [](int) {});
}

void PkgFileReferenceControl::showInFinder() {
    OV_ASSERT_MAIN_THREAD();
    if (!m_fileReference)
        return;
    if (const auto url = m_fileReference->url())
        ov::Workspace::shared().revealFile(pathText(*url));
}

void PkgFileReferenceControl::removeFile() {
    OV_ASSERT_MAIN_THREAD();
    if (isEnabled())
        setFileReferenceAndSendAction(std::nullopt);
}

void PkgFileReferenceControl::chooseFile() {
    OV_ASSERT_MAIN_THREAD();
    if (!isEnabled() || !parentWidget())
        return;
    ov::OpenPanelOptions options;
    options.packagesAsItems = true;
    options.allowsMultipleSelection = false;
    for (const ov::ContentType& type : m_allowedContentTypes)
        options.allowedContentTypes << QString::fromStdString(type.identifier());
    if (m_fileReference) {
        if (const auto url = m_fileReference->url())
            options.directory = pathText(*url);
    }
    // If the control is destroyed before the callback runs, the QPointer is null and the result is
    // dropped; a captured this would dangle. An empty list of paths leaves the reference alone.
    QPointer<PkgFileReferenceControl> control(this);
    ov::Dialogs::shared().runOpenPanel(window(), options, [control](const QStringList& paths) {
        if (!control || paths.isEmpty())
            return;
        control->setFileReferenceAndSendAction(PkgFileReference::relativeTo(
            std::filesystem::path(paths.first().toStdString()), control->documentFolderURL()));
    });
}

void PkgFileReferenceControl::menuNeedsUpdate() {
    OV_ASSERT_MAIN_THREAD();
    QAction* absolute = menuItem(absolutePathTag);
    QAction* relative = menuItem(relativePathTag);
    QAction* reveal = menuItem(showInFinderTag);
    QAction* remove = menuItem(removeTag);
    if (!m_fileReference) {
        for (QAction* action : {absolute, relative, reveal, remove})
            action->setEnabled(false);
        absolute->setChecked(false);
        relative->setChecked(false);
        remove->setVisible(false);
    } else {
        for (QAction* action : {absolute, relative, reveal})
            action->setEnabled(true);
        const bool removable = m_allowsRemove && isEnabled();
        remove->setEnabled(removable);
        remove->setVisible(removable);
        const bool hasPath = m_fileReference->path.has_value();
        // A reference without a path ticks neither item; with a path exactly one of the two is
        // ticked.
        absolute->setChecked(hasPath && m_fileReference->isAbsolute());
        relative->setChecked(hasPath && !m_fileReference->isAbsolute());
    }
    menuItem(chooseTag)->setEnabled(isEnabled());
}

bool PkgFileReferenceControl::acceptsDrop(const QMimeData& data) const {
    OV_ASSERT_MAIN_THREAD();
    // A disabled control takes nothing: its pane has nowhere to store a reference then (no
    // language selected), and a drop would show a file that is kept nowhere.
    if (!isEnabled() || !data.hasUrls())
        return false;
    const QList<QUrl> urls = data.urls();
    if (urls.isEmpty())
        return false;
    // The files stand or fall together: one URL that isn't local refuses the whole drop, although
    // performDrop() uses only the last file. With no allowed types set, being local is enough and
    // the type is not looked up.
    for (const QUrl& url : urls) {
        if (!url.isLocalFile())
            return false;
        if (m_allowedContentTypes.empty())
            continue;
        const auto type = ov::contentType(std::filesystem::path(url.toLocalFile().toStdString()));
        if (!type)
            return false;
        // The type itself must be allowed; a more specific kind of an allowed type is not.
        const bool allowed = std::any_of(
            m_allowedContentTypes.begin(), m_allowedContentTypes.end(),
            [&type](const ov::ContentType& allowedType) { return *type == allowedType; });
        if (!allowed)
            return false;
    }
    return true;
}

bool PkgFileReferenceControl::performDrop(const QMimeData& data) {
    OV_ASSERT_MAIN_THREAD();
    if (!acceptsDrop(data))
        return false;
    // acceptsDrop() has already ruled out an empty list, which last() must not be called on. Of a,
    // b and c dropped together, c becomes the reference.
    const std::filesystem::path url(data.urls().last().toLocalFile().toStdString());
    setFileReferenceAndSendAction(PkgFileReference::relativeTo(url, documentFolderURL()));
    return true;
}

void PkgFileReferenceControl::dragEnterEvent(QDragEnterEvent* event) {
    // An enter event is also a move event, so one test decides both. If the enter event is not
    // accepted, Qt delivers no moves and no drop to the widget.
    dragMoveEvent(event);
}

void PkgFileReferenceControl::dragMoveEvent(QDragMoveEvent* event) {
    if (acceptsDrop(*event->mimeData())) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->setDropAction(ov::DragOperation::none);
        event->ignore();
    }
}

void PkgFileReferenceControl::dropEvent(QDropEvent* event) {
    if (performDrop(*event->mimeData())) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void PkgFileReferenceControl::focusInEvent(QFocusEvent* event) {
    // Only typing starts an edit: a field that merely had the focus (for instance while an
    // alert about its value came and went) commits nothing when it loses it.
    QLineEdit::focusInEvent(event);
    update();
}

void PkgFileReferenceControl::focusOutEvent(QFocusEvent* event) {
    // Losing focus to the control's own menu does not end the editing.
    if (event->reason() != Qt::PopupFocusReason && m_editing)
        endEditing();
    QLineEdit::focusOutEvent(event);
    update();
}

void PkgFileReferenceControl::keyPressEvent(QKeyEvent* event) {
    // The line edit handles the key first, so text and m_editing are up to date when Return is
    // tested. Return without an edit sends nothing.
    QLineEdit::keyPressEvent(event);
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && m_editing)
        endEditing();
}

void PkgFileReferenceControl::endEditing() {
    // Cleared before anything is sent: if a slot of actionSent() opens an alert and the field
    // loses the focus, focusOutEvent() must not commit the same text again.
    m_editing = false;
    // Text left as it was names the same reference (a stored "~/x" stays as stored): nothing
    // changed, so nothing is sent.
    const QString stored = m_fileReference && m_fileReference->path
                               ? QString::fromStdString(*m_fileReference->path)
                               : QString();
    if (text() == stored)
        return;
    std::optional<PkgFileReference> typed = referenceForTypedText(text(), documentFolderURL());
    // Different text can still name the same reference: with /home/me/a.pkg stored and the same
    // root, typing "~/a.pkg" gives an equal one, and nothing is sent.
    if (typed == m_fileReference)
        return;
    setFileReferenceAndSendAction(std::move(typed));
}

void PkgFileReferenceControl::resizeEvent(QResizeEvent* event) {
    QLineEdit::resizeEvent(event);
    layoutSubviews();
}

void PkgFileReferenceControl::layoutSubviews() {
    const int middle = height() / 2;
    const auto centred = [middle](QWidget* view, int x) {
        view->move(x, middle - view->height() / 2);
    };
    centred(m_fileIconImageView, kMargin);
    // In a field 300 wide the pull-down starts at 300 - 6 - 14 = 280 and the marker at 280 - 4 -
    // 16 = 260, within the 44 pixels kept free of text. The button ends at the same right margin
    // as the pull-down; updateDisplay() shows only one of them.
    const int popupX = width() - kMargin - kPopupWidth;
    centred(m_actionPopup, popupX);
    centred(m_referenceImageView, popupX - kMarkerGap - kImageSize);
    centred(m_chooseButton, width() - kMargin - m_chooseButton->width());
}

void PkgFileReferenceControl::paintEvent(QPaintEvent* event) {
    // While editing, the whole path scrolls as usual; otherwise its head gives way, so the end
    // (the file name) stays visible.
    if (hasFocus() || text().isEmpty()) {
        QLineEdit::paintEvent(event);
        return;
    }
    QStyleOptionFrame panel;
    initStyleOption(&panel);
    QRect textArea = style()->subElementRect(QStyle::SE_LineEditContents, &panel, this);
    // The style's rectangle leaves out the margins set with setTextMargins(), so they are taken
    // off here; otherwise the path would run under the icon and marker.
    textArea = textArea.marginsRemoved(textMargins());
    constexpr int kHorizontalTextMargin = 2; // as QLineEdit draws its text
    textArea.adjust(kHorizontalTextMargin, 0, -kHorizontalTextMargin, 0);
    if (fontMetrics().horizontalAdvance(text()) <= textArea.width()) {
        QLineEdit::paintEvent(event);
        return;
    }
    QPainter painter(this);
    // The base class paints nothing on this path, so the frame and background must be drawn here,
    // before the text.
    style()->drawPrimitive(QStyle::PE_PanelLineEdit, &panel, &painter, this);
    painter.setPen(
        palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::Text));
    // ElideLeft puts the ellipsis at the head, so a long path may appear as "…/tools/a.pkg". Only
    // the drawing is shortened; text() keeps the full path for endEditing() to compare.
    painter.drawText(textArea, Qt::AlignVCenter | Qt::AlignLeft,
                     fontMetrics().elidedText(text(), Qt::ElideLeft, textArea.width()));
}

} // namespace cw
