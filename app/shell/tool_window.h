// The small window that shows where the application's command-line tool lives and links it into
// a folder on the user's PATH (tool_link.h): ~/.local/bin, or /usr/local/bin with administrator
// rights. A note says when the application does not run from an applications folder, where a
// link to it would break once the application is moved. The outcome of each link is told in an
// alert.
//
// Thread rules: GUI thread only (the public members assert it in debug builds); creating the link
// blocks while the link command runs (short; pkexec waits for the password). Nothing throws.
#pragma once

#include <QWidget>
#include <filesystem>
#include <optional>

class QComboBox;
class QLabel;
class QPushButton;

namespace cw {

class ToolWindow : public QWidget {
    Q_OBJECT

public:
    explicit ToolWindow(QWidget* parent = nullptr);

    // Fills the path and the note, centres the window and brings it to the front.
    void showToolWindow();
    // Links the tool into the chosen folder and tells the outcome.
    void createSymbolicLink();

    // The tool linked to (the running application's, unless set) and the user's link folder
    // (~/.local/bin unless set); tests set both.
    void setToolPath(std::filesystem::path tool) { m_toolPath = std::move(tool); }
    void setUserLinkFolder(std::filesystem::path folder) { m_userLinkFolder = std::move(folder); }

    [[nodiscard]] QPushButton* toolCreateLinkButton() const { return m_toolCreateLinkButton; }
    [[nodiscard]] QLabel* toolPathLabel() const { return m_toolPathLabel; }
    [[nodiscard]] QLabel* toolStatusLabel() const { return m_toolStatusLabel; }
    [[nodiscard]] QComboBox* toolLinkFolderPopup() const { return m_toolLinkFolderPopup; }

private:
    [[nodiscard]] std::filesystem::path toolPath() const;
    [[nodiscard]] std::filesystem::path userLinkFolder() const;

    QLabel* m_toolPathLabel;
    QLabel* m_toolStatusLabel;
    QComboBox* m_toolLinkFolderPopup;
    QPushButton* m_toolCreateLinkButton;
    std::optional<std::filesystem::path> m_toolPath;
    std::optional<std::filesystem::path> m_userLinkFolder;
};

} // namespace cw
