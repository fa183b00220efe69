// The template sheet's content: the list of template kinds and, for every kind but the empty
// one, the item to install (chosen in an open panel or dropped on the sheet), the folder it is to
// be installed into and whether to make an Installer background from its icon. It reports the
// user's decision through two signals and knows nothing of who shows it.
//
// Thread rules: GUI thread only (the public members assert it in debug builds). Nothing is
// reported: Next stays disabled until an item is set.
#pragma once

#include "app/document/pi_doc_template.h"

#include <QLabel>
#include <QLineEdit>
#include <QUrl>
#include <QWidget>
#include <optional>

class QCheckBox;
class QListWidget;
class QMimeData;
class QPushButton;

namespace cw {

// The single local file a drag carries; none for several items or anything else.
[[nodiscard]] std::optional<QString> droppedFilePath(const QMimeData* data);

// The source file's icon; a dropped file becomes the source file.
class PIDocTemplateFileDropImageView : public QLabel {
    Q_OBJECT

public:
    explicit PIDocTemplateFileDropImageView(QWidget* parent = nullptr);

signals:
    void fileDropped(const QString& path);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
};

// The source file's path, read-only; a dropped file becomes the source file.
class PIDocTemplateFileDropPathControl : public QLineEdit {
    Q_OBJECT

public:
    explicit PIDocTemplateFileDropPathControl(QWidget* parent = nullptr);

    [[nodiscard]] std::optional<QString> path() const { return m_path; }
    void setPath(std::optional<QString> path);

signals:
    void pathDropped();

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    std::optional<QString> m_path;
};

class PIDocTemplateChooserViewController : public QWidget {
    Q_OBJECT

public:
    explicit PIDocTemplateChooserViewController(QWidget* parent = nullptr);

    [[nodiscard]] const PIDocTemplate& selectedTemplate() const { return m_selectedTemplate; }
    // Shows `projectTemplate` as handed over (its kind selected, its file and options kept).
    void setSelectedTemplate(const PIDocTemplate& projectTemplate);

    // Selects a row of the list and, when its kind differs, a fresh template of that kind.
    void selectTemplate(int row);
    // Copies the controls' values into the selected template.
    void readOptions();
    void updateUI();

    void cancel();
    void next();
    void chooseFile();

    QListWidget* tableView = nullptr;
    QPushButton* cancelButton = nullptr;
    QPushButton* nextButton = nullptr;
    QLabel* emptyDocumentLabel = nullptr;
    QWidget* optionsContainer = nullptr;
    QLabel* sourceFileLabel = nullptr;
    PIDocTemplateFileDropPathControl* sourceFilePathControl = nullptr;
    PIDocTemplateFileDropImageView* sourceFileImageView = nullptr;
    QPushButton* chooseFileButton = nullptr;
    QLineEdit* destinationPathField = nullptr;
    QCheckBox* createBackgroundImageCheckbox = nullptr;

signals:
    void cancelled();
    void done();

private:
    void optionDidChange();

    PIDocTemplate m_selectedTemplate;
};

} // namespace cw
