// The one-line field through which a pane shows and edits one file reference of the project:
// the stored path as text (cut at its head while the field is not being edited, so the file name
// stays visible), the file's icon on the leading side and, on the trailing side, a marker telling
// absolute from relative paths and a small pull-down of commands ("Absolute Path", "Relative
// Path", "Show in File Manager", "Remove", "Choose…"). Without a reference a "Choose…" button takes
// the place of marker and pull-down.
//
// Every change the user makes (choosing, dropping, typing, removing, converting) goes through
// setFileReferenceAndSendAction() and ends with actionSent(); the owning pane reads
// fileReference() and commits it. To show a model value the pane calls setFileReference() and
// then updateDisplay(), which sends nothing.
//
// A typed path is stored as typed, relative to the document folder, except that a leading "~"
// names the user's home folder; ending an edit with the text unchanged keeps the reference. Drops
// are taken only while the control is enabled; with allowed content types, a file must be of one of
// them or of a more specific kind.
//
// Thread rules: GUI thread only (the public members assert it in debug builds). Nothing throws; a
// conversion that needs a saved document shows an alert and changes nothing.
#pragma once

#include "app/model/pkg_file_reference.h"
#include "foundation/content_type.h"

#include <QIcon>
#include <QLineEdit>
#include <filesystem>
#include <optional>
#include <vector>

class QLabel;
class QMenu;
class QMimeData;
class QPushButton;
class QToolButton;

namespace cw {

class PkgFileReferenceControl : public QLineEdit {
    Q_OBJECT

public:
    // Tags of the action menu's items.
    enum MenuTag {
        absolutePathTag = 1,
        relativePathTag = 2,
        showInFinderTag = 3,
        chooseTag = 4,
        removeTag = 5
    };
    // Room the text leaves for the icon (leading) and for marker and pull-down (trailing).
    static constexpr int kLeadingTextInset = 26;
    static constexpr int kTrailingTextInset = 44;

    explicit PkgFileReferenceControl(QWidget* parent = nullptr);
    ~PkgFileReferenceControl() override;

    // Whether "Remove" is offered; true at first.
    [[nodiscard]] bool allowsRemove() const { return m_allowsRemove; }
    void setAllowsRemove(bool allows) { m_allowsRemove = allows; }
    // The kinds of file a chosen or dropped file may be; empty accepts any file.
    [[nodiscard]] const std::vector<ov::ContentType>& allowedContentTypes() const {
        return m_allowedContentTypes;
    }
    void setAllowedContentTypes(std::vector<ov::ContentType> types) {
        m_allowedContentTypes = std::move(types);
    }

    // The reference shown; setting it does not refresh the control.
    [[nodiscard]] const std::optional<PkgFileReference>& fileReference() const {
        return m_fileReference;
    }
    void setFileReference(std::optional<PkgFileReference> reference) {
        m_fileReference = std::move(reference);
    }
    // The icon last found for the shown reference.
    [[nodiscard]] const std::optional<QIcon>& fileIcon() const { return m_fileIcon; }

    // Stores `reference`, refreshes, and sends the action (also when nothing changed).
    void setFileReferenceAndSendAction(std::optional<PkgFileReference> reference);
    // Refreshes text, icon, marker and which of pull-down and button shows.
    void updateDisplay();

    [[nodiscard]] QMenu* actionMenu() const { return m_actionMenu; }
    [[nodiscard]] QLabel* referenceImageView() const { return m_referenceImageView; }
    [[nodiscard]] QLabel* fileIconImageView() const { return m_fileIconImageView; }
    [[nodiscard]] QToolButton* actionPopup() const { return m_actionPopup; }
    [[nodiscard]] QPushButton* chooseButton() const { return m_chooseButton; }
    // The menu item with `tag`.
    [[nodiscard]] QAction* menuItem(MenuTag tag) const;

    // The folder new references are made against: the current reference's root, else the folder
    // of the saved project document whose window holds the control; none otherwise.
    [[nodiscard]] virtual std::optional<std::filesystem::path> documentFolderURL() const;

    // Whether a drop of `data` would be taken, and taking it.
    [[nodiscard]] bool acceptsDrop(const QMimeData& data) const;
    bool performDrop(const QMimeData& data);

    // The reference a typed text stands for ("" none; "~" and "~/…" below the home folder).
    [[nodiscard]] static std::optional<PkgFileReference>
    referenceForTypedText(const QString& text, const std::optional<std::filesystem::path>& root);

public slots:
    void changeToAbsolute();
    void changeToRelative();
    void showInFinder();
    void removeFile();
    void chooseFile();
    // Enables and checks the menu's items; runs before the menu opens.
    void menuNeedsUpdate();

signals:
    // The user changed the reference; read fileReference().
    void actionSent();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void layoutSubviews();
    void endEditing();
    void showSaveFirstAlert(const QString& text, const QString& informativeText);

    bool m_allowsRemove = true;
    std::vector<ov::ContentType> m_allowedContentTypes;
    std::optional<QIcon> m_fileIcon;
    std::optional<PkgFileReference> m_fileReference;
    bool m_editing = false;

    QMenu* m_actionMenu;
    QLabel* m_referenceImageView;
    QLabel* m_fileIconImageView;
    QToolButton* m_actionPopup;
    QPushButton* m_chooseButton;
};

} // namespace cw
