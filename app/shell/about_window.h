// The about window: the application's icon, version and copyright, buttons for the release
// notes, the licence agreement, the acknowledgements and a tour, and the debug-logging pop-up
// (the "debugLogging" preference), which shows only when the window is opened with Alt held.
//
// Thread rules: GUI thread only (the public members assert it in debug builds). Nothing is
// reported: missing version entries read "???", a missing licence or acknowledgements document
// makes its button do nothing.
#pragma once

#include "foundation/plist_value.h"

#include <QString>
#include <QWidget>
#include <functional>

class QComboBox;
class QLabel;
class QToolButton;

namespace ov {
class Bundle;
}

namespace cw {

// The bundle's information dictionary, with the localized dictionary's entries added for keys it
// lacks (where both have a key, the first one's value stays); empty when there is none.
[[nodiscard]] ov::PlistValue aboutInformation(const ov::Bundle& bundle);
// "Version 1.2 (345)", "???" standing in for a missing value.
[[nodiscard]] QString aboutVersionText(const ov::PlistValue& information);
// "NSHumanReadableCopyright" when it is text; else empty.
[[nodiscard]] QString aboutCopyrightText(const ov::PlistValue& information);

class AboutViewController : public QWidget {
    Q_OBJECT

public:
    explicit AboutViewController(const ov::Bundle& bundle, QWidget* parent = nullptr);

    QLabel* bigIconView = nullptr;
    QLabel* versionField = nullptr;
    QLabel* copyrightField = nullptr;
    QLabel* debugLoggingLabel = nullptr;
    QComboBox* debugLoggingPopup = nullptr;
    QToolButton* releaseNotesButton = nullptr;
    QToolButton* eulaButton = nullptr;
    QToolButton* acknowledgementsButton = nullptr;
    QToolButton* tourButton = nullptr;

    // Where the held modifier keys are read when the view appears; tests inject their own.
    void setModifierSource(std::function<Qt::KeyboardModifiers()> source);

    void showReleaseNotes();
    void showEULA();
    void showAcknowledgements();
    void showTour() {}

protected:
    void showEvent(QShowEvent* event) override;

private:
    void selectStoredDebugLogging();

    const ov::Bundle& m_bundle;
    std::function<Qt::KeyboardModifiers()> m_modifiers;
};

class AboutWindowController : public QWidget {
    Q_OBJECT

public:
    explicit AboutWindowController(const ov::Bundle& bundle, QWidget* parent = nullptr);

    [[nodiscard]] static AboutWindowController& shared();

    [[nodiscard]] AboutViewController* viewController() const { return m_viewController; }
    // Centres the window when it is not visible, then brings it to the front.
    void showWindow();

private:
    AboutViewController* m_viewController;
};

} // namespace cw
