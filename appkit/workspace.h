// The desktop around the application: revealing files in the file manager, opening URLs and
// files, file icons, the applications that open a content type, and desktop notifications.
//
// DesktopWorkspace talks to the freedesktop services: org.freedesktop.FileManager1 (falling back
// to opening the folder), QDesktopServices, QFileIconProvider, GIO's application registry (never a
// shell) and org.freedesktop.Notifications. RecordingWorkspace (for tests) only records.
//
// Thread rules: GUI thread only (the public members assert it in debug builds). Nothing throws: an
// action that cannot be done answers false, a notification that cannot be shown is dropped.
#pragma once

#include <QIcon>
#include <QString>
#include <QUrl>
#include <memory>
#include <vector>

namespace ov {

struct ApplicationInfo {
    QString identifier; // the desktop entry's id, e.g. "org.gnome.TextEditor.desktop"
    QString name;
};

class Workspace {
public:
    virtual ~Workspace() = default;

    // Shows the file, selected, in the file manager.
    virtual bool revealFile(const QString& path) = 0;
    // Opens http and https URLs (with a host) and mailto URLs; refuses others (files are opened
    // with openFile or shown with revealFile).
    virtual bool openURL(const QUrl& url) = 0;
    [[nodiscard]] virtual QIcon iconForFile(const QString& path) = 0;
    // The applications that can open files of the MIME type, the default first.
    [[nodiscard]] virtual std::vector<ApplicationInfo>
    applicationsForContentType(const QString& mimeType) = 0;
    virtual bool openFile(const QString& path, const QString& applicationIdentifier) = 0;
    virtual void postNotification(const QString& title, const QString& body) = 0;

    // Whether openURL() may open `url`: the one rule for every link the application hands to the
    // user's programs (web views' clicked links included).
    [[nodiscard]] static bool isOpenableURL(const QUrl& url);

    [[nodiscard]] static Workspace& shared();
    // Replaces the shared workspace (nullptr restores the desktop one); returns the previous one.
    static std::unique_ptr<Workspace> setShared(std::unique_ptr<Workspace> workspace);
};

class DesktopWorkspace final : public Workspace {
public:
    bool revealFile(const QString& path) override;
    bool openURL(const QUrl& url) override;
    QIcon iconForFile(const QString& path) override;
    std::vector<ApplicationInfo> applicationsForContentType(const QString& mimeType) override;
    bool openFile(const QString& path, const QString& applicationIdentifier) override;
    void postNotification(const QString& title, const QString& body) override;
};

// Records every request and answers true; for tests.
class RecordingWorkspace final : public Workspace {
public:
    struct Request {
        QString kind; // "reveal", "open", "openFile", "notify"
        QString first;
        QString second;
    };

    [[nodiscard]] const std::vector<Request>& requests() const { return m_requests; }

    bool revealFile(const QString& path) override;
    bool openURL(const QUrl& url) override;
    QIcon iconForFile(const QString& path) override;
    std::vector<ApplicationInfo> applicationsForContentType(const QString& mimeType) override;
    bool openFile(const QString& path, const QString& applicationIdentifier) override;
    void postNotification(const QString& title, const QString& body) override;

private:
    std::vector<Request> m_requests;
};

} // namespace ov
