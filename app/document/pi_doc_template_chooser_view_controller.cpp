/*
 * Shows the list of template kinds beside the options of the chosen one and turns the user's input
 * into a PIDocTemplate. The state lives in m_selectedTemplate: readOptions() copies the widgets
 * into it, and updateUI() copies it back and decides whether Next is enabled. An edited option
 * runs the two in that order, while a picked row goes through selectTemplate(), which starts a new
 * template if the kind differs. Files arrive by drop or from the open panel, and each way sets the
 * path control before the options are read. Ending the sheet is left to whoever listens to done
 * and cancelled.
 */
#include "app/document/pi_doc_template_chooser_view_controller.h"

#include "app/document/named_image.h"
#include "appkit/dialogs.h"
#include "appkit/workspace.h"
#include "foundation/main_queue.h"

#include <QApplication>
#include <QCheckBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QListWidget>
#include <QMimeData>
#include <QPainter>
#include <QPalette>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace cw {

namespace {

// The glyph starts 8 below the row's top and is 32 high, so QRect::bottom() is 39 (top + height -
// 1). The title starts 10 further down at 49, which leaves 41 for the text.
constexpr int kRowHeight = 90;

// A row of the list: the kind's glyph in the accent colour, centred above its title.
class PIDocTemplateCellDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // The style draws just the background; glyph and title are painted by hand, since the standard
    // item layout would not stack them like this.
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        QStyleOptionViewItem background = option;
        // This fills in the text and icon from the model, so both have to be cleared after it, or
        // the style would draw them a second time.
        initStyleOption(&background, index);
        background.text.clear();
        background.icon = QIcon();
        // The soft selection marks the current row; a focus frame on it would draw a second one.
        background.state &= ~QStyle::State_HasFocus;
        // Passing the widget lets the style apply the list's style sheet, which supplies the
        // rounded selection.
        option.widget->style()->drawControl(QStyle::CE_ItemViewItem, &background, painter,
                                            option.widget);
        const QPixmap glyph = index.data(Qt::DecorationRole).value<QPixmap>();
        const QSize glyphSize(40, 32);
        // In a row 200 wide that starts at 0, center().x() is 99 and the glyph begins at 79.
        const QRect glyphRect(option.rect.center().x() - glyphSize.width() / 2,
                              option.rect.top() + 8, glyphSize.width(), glyphSize.height());
        painter->drawPixmap(glyphRect, glyph);
        const QRect titleRect(option.rect.left() + 8, glyphRect.bottom() + 10,
                              option.rect.width() - 16, option.fontMetrics.height());
        painter->setPen(option.palette.color(QPalette::Text));
        painter->drawText(titleRect, Qt::AlignHCenter | Qt::AlignTop,
                          option.fontMetrics.elidedText(index.data(Qt::DisplayRole).toString(),
                                                        Qt::ElideRight, titleRect.width()));
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override {
        return {option.rect.width(), kRowHeight};
    }
};

} // namespace

// Accepts exactly one URL, and it must be a local file. Two files, a web link or plain text give
// no value. isLocalFile() judges the URL's scheme and not the disk, so folders such as application
// bundles pass too.
std::optional<QString> droppedFilePath(const QMimeData* data) {
    if (!data || !data->hasUrls()) {
        return std::nullopt;
    }
    const QList<QUrl> urls = data->urls();
    if (urls.size() != 1 || !urls.front().isLocalFile()) {
        return std::nullopt;
    }
    return urls.front().toLocalFile();
}

namespace {

// Offers a copy for a drag of one local file; refuses anything else.
void answerFileDrag(QDragMoveEvent* event) {
    // accept() keeps the copy action set just before it; acceptProposedAction() would put the
    // source's own proposal back, which may be a move.
    if (droppedFilePath(event->mimeData())) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

// The dropped file, with the drop accepted; none (the drop refused) for anything else.
std::optional<QString> takeFileDrop(QDropEvent* event) {
    auto path = droppedFilePath(event->mimeData());
    if (path) {
        event->acceptProposedAction();
    } else {
        event->ignore();
    }
    return path;
}

} // namespace

// Holds no path of its own: it reports a dropped file by signal, and the controller stores the
// path and sets the picture.
PIDocTemplateFileDropImageView::PIDocTemplateFileDropImageView(QWidget* parent) : QLabel(parent) {
    OV_ASSERT_MAIN_THREAD();
    setAcceptDrops(true);
    setAlignment(Qt::AlignCenter);
}

void PIDocTemplateFileDropImageView::dragEnterEvent(QDragEnterEvent* event) {
    answerFileDrag(event);
}

void PIDocTemplateFileDropImageView::dropEvent(QDropEvent* event) {
    if (const auto path = takeFileDrop(event)) {
        emit fileDropped(*path);
    }
}

PIDocTemplateFileDropPathControl::PIDocTemplateFileDropPathControl(QWidget* parent)
    : QLineEdit(parent) {
    OV_ASSERT_MAIN_THREAD();
    // Read-only, so the path comes from setPath() and not from typing; text and m_path therefore
    // stay in step.
    setReadOnly(true);
    setAcceptDrops(true);
}

// Without a path the text is empty, which brings the placeholder back. No signal is sent, so a
// caller that changes the path must also update the template, as chooseFile() does.
void PIDocTemplateFileDropPathControl::setPath(std::optional<QString> path) {
    OV_ASSERT_MAIN_THREAD();
    m_path = std::move(path);
    setText(m_path.value_or(QString()));
    // Setting text leaves the cursor at its end, which would scroll a long path so that its
    // beginning is hidden.
    setCursorPosition(0);
}

void PIDocTemplateFileDropPathControl::dragEnterEvent(QDragEnterEvent* event) {
    answerFileDrag(event);
}

// QLineEdit has its own handling of drag moves, meant for text; answering here keeps the reply the
// same as on entering.
void PIDocTemplateFileDropPathControl::dragMoveEvent(QDragMoveEvent* event) {
    answerFileDrag(event);
}

void PIDocTemplateFileDropPathControl::dropEvent(QDropEvent* event) {
    if (const auto path = takeFileDrop(event)) {
        // The path is stored before the signal, because the slot connected to it reads the path
        // back from this control.
        setPath(*path);
        emit pathDropped();
    }
}

// Builds the widgets, connects them and shows the initial template last, since that step touches
// nearly all of them.
PIDocTemplateChooserViewController::PIDocTemplateChooserViewController(QWidget* parent)
    : QWidget(parent) {
    OV_ASSERT_MAIN_THREAD();
    tableView = new QListWidget(this);
    tableView->setSelectionMode(QAbstractItemView::SingleSelection);
    tableView->setFixedWidth(200);
    // The rows take the list's width; only the vertical bar is ever needed.
    tableView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    tableView->setFrameShape(QFrame::NoFrame);
    tableView->setAutoFillBackground(true);
    // A soft selection, so the accent-coloured glyph stays visible on the selected row.
    tableView->setItemDelegate(new PIDocTemplateCellDelegate(tableView));
    tableView->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Alpha runs from 0 to 255 here, so 28 is about 11 percent black.
    tableView->setStyleSheet(QStringLiteral(
        "QListWidget::item:selected { background: rgba(0, 0, 0, 28); border-radius: 8px; }"));
    const QColor accent = QApplication::palette().color(QPalette::Highlight);
    // Rows are added in the order of kAllKinds, so a row number is also an index into that array;
    // selectTemplate() depends on this.
    for (PIDocTemplate::Kind kind : PIDocTemplate::kAllKinds) {
        auto* item = new QListWidgetItem(PIDocTemplate::title(kind));
        item->setData(Qt::DecorationRole, tintedPixmap(namedImage(PIDocTemplate::imageName(kind)),
                                                       QSize(40, 32), devicePixelRatioF(), accent));
        item->setSizeHint(QSize(180, kRowHeight));
        tableView->addItem(item);
    }
    connect(tableView, &QListWidget::currentRowChanged, this, [this](int row) {
        // The row is -1 when the list has no current item; the template then stays as it is.
        if (row >= 0) {
            selectTemplate(row);
        }
    });

    emptyDocumentLabel = new QLabel(
        tr("Start with an empty installer and add its components and files yourself."), this);
    emptyDocumentLabel->setAlignment(Qt::AlignCenter);
    emptyDocumentLabel->setWordWrap(true);

    // One parent for the whole set of options, so that updateUI() can show or hide them with a
    // single call.
    optionsContainer = new QWidget(this);
    sourceFileLabel = new QLabel(optionsContainer);
    QFont bold = sourceFileLabel->font();
    bold.setBold(true);
    sourceFileLabel->setFont(bold);
    sourceFileImageView = new PIDocTemplateFileDropImageView(optionsContainer);
    sourceFileImageView->setFixedSize(128, 128);
    sourceFileImageView->setFrameShape(QFrame::StyledPanel);
    sourceFilePathControl = new PIDocTemplateFileDropPathControl(optionsContainer);
    sourceFilePathControl->setPlaceholderText(tr("Drop the item here or choose it"));
    chooseFileButton = new QPushButton(tr("Choose\u2026"), optionsContainer);
    destinationPathField = new QLineEdit(optionsContainer);
    createBackgroundImageCheckbox =
        new QCheckBox(tr("Make the installer's background from the item's icon"), optionsContainer);

    auto* sourceRow = new QHBoxLayout;
    sourceRow->addWidget(sourceFilePathControl, 1);
    sourceRow->addWidget(chooseFileButton);
    auto* form = new QFormLayout;
    form->addRow(tr("Item:"), sourceRow);
    form->addRow(tr("Install into:"), destinationPathField);
    form->addRow(QString(), createBackgroundImageCheckbox);
    auto* options = new QVBoxLayout(optionsContainer);
    options->addWidget(sourceFileLabel);
    options->addWidget(sourceFileImageView, 0, Qt::AlignHCenter);
    options->addLayout(form);
    options->addStretch();

    connect(sourceFilePathControl, &PIDocTemplateFileDropPathControl::pathDropped, this,
            &PIDocTemplateChooserViewController::optionDidChange);
    // The image view's drop goes through the path control as well, because readOptions() takes the
    // file from there.
    connect(sourceFileImageView, &PIDocTemplateFileDropImageView::fileDropped, this,
            [this](const QString& path) {
                sourceFilePathControl->setPath(path);
                optionDidChange();
            });
    // textEdited reports typing by the user and not setText(), so filling the field from the
    // template does not come back here.
    connect(destinationPathField, &QLineEdit::textEdited, this,
            &PIDocTemplateChooserViewController::optionDidChange);
    connect(createBackgroundImageCheckbox, &QCheckBox::toggled, this,
            &PIDocTemplateChooserViewController::optionDidChange);
    connect(chooseFileButton, &QPushButton::clicked, this,
            &PIDocTemplateChooserViewController::chooseFile);

    cancelButton = new QPushButton(tr("Cancel"), this);
    nextButton = new QPushButton(tr("Next"), this);
    // As the default button, Next also answers the Enter key in the dialog.
    nextButton->setDefault(true);
    connect(cancelButton, &QPushButton::clicked, this, &PIDocTemplateChooserViewController::cancel);
    connect(nextButton, &QPushButton::clicked, this, &PIDocTemplateChooserViewController::next);

    // The label and the options share this column; updateUI() shows one of them at a time, and it
    // gets the full height.
    auto* right = new QVBoxLayout;
    right->addWidget(emptyDocumentLabel, 1);
    right->addWidget(optionsContainer, 1);
    auto* body = new QHBoxLayout;
    body->addWidget(tableView);
    body->addLayout(right, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cancelButton);
    buttons->addWidget(nextButton);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(body, 1);
    layout->addLayout(buttons);

    setSelectedTemplate(m_selectedTemplate);
}

void PIDocTemplateChooserViewController::setSelectedTemplate(const PIDocTemplate& projectTemplate) {
    OV_ASSERT_MAIN_THREAD();
    // Stored before the row is selected: selectTemplate() then finds the kind equal and keeps the
    // given file, folder and checkbox state.
    m_selectedTemplate = projectTemplate;
    const auto& kinds = PIDocTemplate::kAllKinds;
    // A kind that is not in the array gives an index equal to its size, which selectTemplate()
    // rejects as out of range.
    const auto found = std::find(kinds.begin(), kinds.end(), projectTemplate.kind);
    selectTemplate(static_cast<int>(found - kinds.begin()));
}

// Serves both a click in the list and setSelectedTemplate(). Choosing the current kind again keeps
// the options entered so far, while another kind starts afresh: going from an application with a
// file to a kernel extension drops the file and sets the folder to "Library/Extensions".
void PIDocTemplateChooserViewController::selectTemplate(int row) {
    OV_ASSERT_MAIN_THREAD();
    if (row < 0 || row >= static_cast<int>(PIDocTemplate::kAllKinds.size())) {
        return;
    }
    {
        // setCurrentRow() would otherwise emit currentRowChanged and enter this method again. The
        // block ends with the braces, before the display is refreshed.
        const QSignalBlocker blocker(tableView);
        tableView->setCurrentRow(row);
    }
    const PIDocTemplate::Kind kind = PIDocTemplate::kAllKinds[static_cast<std::size_t>(row)];
    if (kind != m_selectedTemplate.kind) {
        m_selectedTemplate = PIDocTemplate(kind);
    }
    updateUI();
}

// Writes the template into the widgets and never the other way round, so input that has not been
// read yet is lost here.
void PIDocTemplateChooserViewController::updateUI() {
    OV_ASSERT_MAIN_THREAD();
    const bool empty = m_selectedTemplate.kind == PIDocTemplate::Kind::empty;
    optionsContainer->setHidden(empty);
    emptyDocumentLabel->setHidden(!empty);
    if (empty) {
        // An empty installer needs no item, so Next is available at once.
        nextButton->setEnabled(true);
        return;
    }
    sourceFileLabel->setText(PIDocTemplate::title(m_selectedTemplate.kind));
    const std::optional<QString> file =
        m_selectedTemplate.file ? std::optional(QString::fromStdString(*m_selectedTemplate.file))
                                : std::nullopt;
    sourceFilePathControl->setPath(file);
    // A null pixmap clears the icon of an item chosen earlier.
    sourceFileImageView->setPixmap(file ? ov::Workspace::shared().iconForFile(*file).pixmap(96, 96)
                                        : QPixmap());
    const QSignalBlocker fieldBlocker(destinationPathField);
    destinationPathField->setText(
        QString::fromStdString(m_selectedTemplate.destinationPath.value_or("")));
    // setChecked() emits toggled when the state changes, which would lead through
    // optionDidChange() back into this method. The blocker lasts until the method returns.
    const QSignalBlocker boxBlocker(createBackgroundImageCheckbox);
    createBackgroundImageCheckbox->setChecked(m_selectedTemplate.createBackgroundImage);
    // The other kinds need an item to install; the install folder may be left empty.
    nextButton->setEnabled(sourceFilePathControl->path().has_value());
}

// The kind is left alone, as it belongs to the list. The folder is stored even when the field is
// blank, so it then holds empty text and not "no value".
void PIDocTemplateChooserViewController::readOptions() {
    OV_ASSERT_MAIN_THREAD();
    const auto path = sourceFilePathControl->path();
    m_selectedTemplate.file = path ? std::optional(path->toStdString()) : std::nullopt;
    m_selectedTemplate.destinationPath = destinationPathField->text().toStdString();
    m_selectedTemplate.createBackgroundImage =
        createBackgroundImageCheckbox->checkState() == Qt::Checked;
}

void PIDocTemplateChooserViewController::optionDidChange() {
    // Reading has to come first: updateUI() would overwrite the user's change with the old
    // template.
    readOptions();
    updateUI();
}

void PIDocTemplateChooserViewController::cancel() {
    OV_ASSERT_MAIN_THREAD();
    emit cancelled();
}

void PIDocTemplateChooserViewController::next() {
    OV_ASSERT_MAIN_THREAD();
    // The hidden options are not read for an empty installer. Reading them would turn its missing
    // folder into empty text, and it would no longer equal a plain PIDocTemplate(Kind::empty).
    if (m_selectedTemplate.kind != PIDocTemplate::Kind::empty) {
        readOptions();
    }
    emit done();
}

void PIDocTemplateChooserViewController::chooseFile() {
    OV_ASSERT_MAIN_THREAD();
    ov::OpenPanelOptions options;
    options.title = PIDocTemplate::title(m_selectedTemplate.kind);
    // Applications, plug-ins and the like are bundles: folders on this system.
    options.chooseFolders = true;
    // The panel answers through a callback, and the controller may be gone by then; the QPointer
    // is null in that case.
    QPointer<PIDocTemplateChooserViewController> weakSelf(this);
    ov::Dialogs::shared().runOpenPanel(window(), options, [weakSelf](const QStringList& paths) {
        // With no path returned, the earlier choice stays.
        if (!weakSelf || paths.isEmpty()) {
            return;
        }
        // setPath() sends no signal, so the template and the display are brought up to date by
        // hand, in the same order as in optionDidChange().
        weakSelf->sourceFilePathControl->setPath(paths.front());
        weakSelf->readOptions();
        weakSelf->updateUI();
    });
}

} // namespace cw
