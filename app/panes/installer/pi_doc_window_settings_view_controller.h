// The window background pane: the light and the dark background image of the Installer window,
// where the image sits, how it is scaled and whether it is dimmed, with a live mock-up of the
// Installer window that can be switched between the light and the dark appearance.
//
// Every edit is stored in the document's installer (its window options) at once, as one undo
// step, and the controls and the mock-up are filled again; an edit that changes nothing stores
// and registers nothing. The light/dark switch changes only the mock-up: nothing is stored and
// nothing can be undone. Any file can be a background image; one that is no image leaves the
// mock-up without an image.
//
// The pop-up buttons carry each case in an item's tag: scaling tag = case index (none 0, toFit
// 1, proportional 2); position tag = case index + 1 (center 1 ... right 9).
//
// Thread rules: GUI thread only (the public members assert it in debug builds). Nothing throws.
#pragma once

#include "app/document/pi_doc_view_controller.h"
#include "app/model/model_enums.h"
#include "app/model/pkg_file_reference.h"
#include "foundation/notification_center.h"

#include <optional>

class QCheckBox;
class QComboBox;

namespace ov {
class OVCNSSegmentedControl;
}

namespace cw {

class InstallerWindowPreviewView;
class PkgFileReferenceControl;

class PIDocWindowSettingsViewController : public PIDocViewController {
    Q_OBJECT

public:
    explicit PIDocWindowSettingsViewController(QWidget* parent = nullptr);
    ~PIDocWindowSettingsViewController() override;

    void refresh() override;

    void setBackgroundImageFile(std::optional<PkgFileReference> reference);
    void setDarkBackgroundImageFile(std::optional<PkgFileReference> reference);
    void setBackgroundImagePosition(WindowBackgroundPosition position);
    void setBackgroundImageScaling(WindowBackgroundScaling scaling);
    void setBackgroundImageDimmed(bool dimmed);

    // The light/dark switch of the mock-up.
    void viewAsLightMode();
    void viewAsDarkMode();

    // The pop-up tags of each case.
    [[nodiscard]] static int tagOf(WindowBackgroundPosition position);
    [[nodiscard]] static int tagOf(WindowBackgroundScaling scaling);
    [[nodiscard]] static std::optional<WindowBackgroundPosition> positionForTag(int tag);
    [[nodiscard]] static std::optional<WindowBackgroundScaling> scalingForTag(int tag);

    [[nodiscard]] InstallerWindowPreviewView* previewView() const { return m_previewView; }

protected:
    void viewWillAppear() override;

private:
    void backgroundPositionChanged();
    void backgroundScalingChanged();

    template <class T, class Field>
    // Stores the window option that `field` reaches through the document's editor.
    void commit(T value, Field field);

    InstallerWindowPreviewView* m_previewView = nullptr;
    PkgFileReferenceControl* m_backgroundImagePathControl = nullptr;
    PkgFileReferenceControl* m_darkBackgroundImagePathControl = nullptr;
    QCheckBox* m_dimmedCheckbox = nullptr;
    QComboBox* m_scalingPopup = nullptr;
    QComboBox* m_positionPopup = nullptr;
    ov::OVCNSSegmentedControl* m_appearanceSwitch = nullptr;
    ov::ObservationToken m_settingEditsObservation;
};

} // namespace cw
