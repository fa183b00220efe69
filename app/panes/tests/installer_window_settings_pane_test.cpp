/*
 * Checks the window settings pane: its pop-ups, image controls and dimming box write to the
 * installer's window options, and the mock-up in the pane follows them. Tests act on a control,
 * let the turn end, then compare the options, the control and the preview's placement or pixels.
 * The light and dark switch is kept apart from this path, since it changes the preview and leaves
 * the document alone.
 */
#include "app/panes/component/pkg_file_reference_control.h"
#include "app/panes/installer/installer_window_preview_view.h"
#include "app/panes/installer/pi_doc_window_settings_view_controller.h"
#include "app/panes/tests/installer_pane_test_support.h"
#include "appkit/tests/screenshot.h"

#include <QCheckBox>
#include <QComboBox>
#include <QImage>

namespace cw::test {
namespace {

namespace fs = std::filesystem;
using Slot = PIDocMainContainerViewController::Slot;
using Pane = PIDocWindowSettingsViewController;
using Position = WindowBackgroundPosition;
using Scaling = WindowBackgroundScaling;

// Positions are tagged from 1 and scalings from 0. Checking both directions makes sure that a
// stored value selects an item which, when chosen, stores the same value again.
TEST(WindowSettingsTags, EveryCaseHasItsPopUpTag) {
    const std::pair<Position, int> positions[] = {
        {Position::center, 1},     {Position::top, 2},         {Position::topLeft, 3},
        {Position::topRight, 4},   {Position::left, 5},        {Position::bottom, 6},
        {Position::bottomLeft, 7}, {Position::bottomRight, 8}, {Position::right, 9},
    };
    for (const auto& [position, tag] : positions) {
        EXPECT_EQ(Pane::tagOf(position), tag) << rawValue(position);
        EXPECT_EQ(Pane::positionForTag(tag), position) << tag;
    }
    const std::pair<Scaling, int> scalings[] = {
        {Scaling::none, 0}, {Scaling::toFit, 1}, {Scaling::proportional, 2}};
    for (const auto& [scaling, tag] : scalings) {
        EXPECT_EQ(Pane::tagOf(scaling), tag) << rawValue(scaling);
        EXPECT_EQ(Pane::scalingForTag(tag), scaling) << tag;
    }
    // 0 and 10 lie just outside the range 1 to 9, and 3 below just after the last scaling. Unknown
    // tags give no value instead of a default.
    for (int tag : {0, 10, -1})
        EXPECT_EQ(Pane::positionForTag(tag), std::nullopt) << tag;
    EXPECT_EQ(Pane::scalingForTag(3), std::nullopt);
}

// The mean lightness (0 to 255) of what `widget` shows.
int meanLightness(QWidget& widget) {
    // Samples every second pixel in both directions, a quarter of the picture, which is enough for
    // an average.
    const QImage image = widget.grab().toImage();
    long long sum = 0;
    long long count = 0;
    for (int y = 0; y < image.height(); y += 2) {
        for (int x = 0; x < image.width(); x += 2) {
            sum += qGray(image.pixel(x, y));
            ++count;
        }
    }
    // A widget without any area gives 0, avoiding a division by zero.
    return count ? static_cast<int>(sum / count) : 0;
}

class WindowSettingsPaneTest : public InstallerPaneTest {
protected:
    Pane& pane() { return showPane<Pane>(Slot::windowSettings, "window"); }
    // Chooses the pop-up item with `tag`, as a user's choice does.
    void choose(Pane& pane, const char* popup, int tag) {
        QComboBox& box = control<QComboBox>(pane, popup);
        const int index = box.findData(tag);
        // ASSERT leaves just this helper, which must return void for it, and the calling test goes
        // on after a missing tag.
        ASSERT_GE(index, 0) << tag;
        box.setCurrentIndex(index);
        // setCurrentIndex does not send activated, which Qt keeps for a user's choice, so it is
        // emitted here. It goes out even when the index stays the same, which the test of an
        // unchanged scaling needs.
        emit box.activated(index);
        endTurn();
    }
    // Without a current item this gives 0, which is no position's tag but is the tag of
    // Scaling::none.
    int shownTag(Pane& pane, const char* popup) {
        return control<QComboBox>(pane, popup).currentData().toInt();
    }
    fs::path image(const std::string& name, QColor colour) {
        const fs::path path = scratchFolder() / name;
        QImage picture(60, 40, QImage::Format_ARGB32);
        picture.fill(colour);
        EXPECT_TRUE(picture.save(QString::fromStdString(path.string()), "PNG"));
        return path;
    }
    PkgInstaller::WindowOptions& options() { return installer().windowOptions; }
};

TEST_F(WindowSettingsPaneTest, PositionAndScalingCommitWithUndoAndRedo) {
    // Set before the pane is shown, so the pop-up starts from it without a refresh.
    options().backgroundImagePosition = Position::center;
    Pane& settings = pane();
    EXPECT_EQ(shownTag(settings, "positionPopup"), 1);
    choose(settings, "positionPopup", 2);
    EXPECT_EQ(options().backgroundImagePosition, Position::top);
    EXPECT_EQ(shownTag(settings, "positionPopup"), 2);
    undo();
    EXPECT_EQ(options().backgroundImagePosition, Position::center);
    EXPECT_EQ(shownTag(settings, "positionPopup"), 1);
    redo();
    EXPECT_EQ(options().backgroundImagePosition, Position::top);

    // The scaling already chosen adds nothing to undo.
    m_document->undoManager().removeAllActions();
    // The stack was just emptied, so canUndo speaks for this choice alone.
    choose(settings, "scalingPopup", Pane::tagOf(options().backgroundImageScaling));
    EXPECT_FALSE(m_document->undoManager().canUndo());
    choose(settings, "scalingPopup", 1);
    EXPECT_EQ(options().backgroundImageScaling, Scaling::toFit);
}

TEST_F(WindowSettingsPaneTest, ImagesAndDimmingReachTheMockUp) {
    const fs::path light = image("light.png", Qt::red);
    const fs::path dark = image("dark.png", Qt::blue);
    Pane& settings = pane();
    InstallerWindowPreviewView& preview = *settings.previewView();
    EXPECT_EQ(preview.installer(), &installer());
    auto& lightControl = control<PkgFileReferenceControl>(settings, "backgroundImagePathControl");
    auto& darkControl =
        control<PkgFileReferenceControl>(settings, "darkBackgroundImagePathControl");

    // Stands for a user's choice of file: the control takes the reference and sends its action,
    // through which the pane stores it.
    lightControl.setFileReferenceAndSendAction(PkgFileReference(light.string()));
    endTurn();
    darkControl.setFileReferenceAndSendAction(PkgFileReference(dark.string()));
    endTurn();
    EXPECT_EQ(options().backgroundImageFile, PkgFileReference(light.string()));
    ASSERT_TRUE(preview.imagePlacement());

    // The same path against another root is no change.
    m_document->undoManager().removeAllActions();
    // The path is absolute, so a root does not alter which file it names, and the pane must not
    // register a step for it.
    lightControl.setFileReferenceAndSendAction(PkgFileReference(light.string(), "/elsewhere"));
    endTurn();
    EXPECT_FALSE(m_document->undoManager().canUndo());

    auto& dimmed = control<QCheckBox>(settings, "dimmedCheckbox");
    // Gives the box a known start, so that the first click ticks it whatever the default is, and
    // the second unticks it.
    dimmed.setChecked(false);
    click(settings, "dimmedCheckbox");
    EXPECT_TRUE(options().backgroundImageDimmed);
    EXPECT_EQ(preview.imagePlacement()->opacity, 0.4);
    click(settings, "dimmedCheckbox");
    EXPECT_EQ(preview.imagePlacement()->opacity, 1.0);

    // Removing the light image leaves the dark one for both appearances.
    lightControl.setFileReferenceAndSendAction(std::nullopt);
    endTurn();
    EXPECT_EQ(options().backgroundImageFile, std::nullopt);
    EXPECT_EQ(lightControl.fileReference(), std::nullopt);
    // Chosen explicitly, so that the blue pixel below can come only from the fallback to the dark
    // image.
    settings.viewAsLightMode();
    ASSERT_TRUE(preview.imagePlacement());
    // The sample point is taken from the placement itself, so the test does not depend on the
    // default position or scaling.
    const QPointF inImage =
        InstallerWindowPreviewView::toViewRect(preview.imagePlacement()->frame).center();
    const QColor shown = preview.grab().toImage().pixelColor(inImage.toPoint());
    EXPECT_GT(shown.blue(), 200);
    EXPECT_LT(shown.red(), 30);
    // The removal is the last step on the stack, and undoing it must bring the file back in the
    // options and in the control.
    undo();
    EXPECT_EQ(options().backgroundImageFile, PkgFileReference(light.string()));
    EXPECT_EQ(lightControl.fileReference(), PkgFileReference(light.string()));
}

TEST_F(WindowSettingsPaneTest, TheLightDarkSwitchChangesOnlyTheMockUp) {
    options().backgroundImageFile = PkgFileReference(image("only-light.png", Qt::red).string());
    // With no dark image, the dark mock-up has to borrow the light one.
    options().darkBackgroundImageFile.reset();
    Pane& settings = pane();
    settings.viewAsDarkMode();
    EXPECT_EQ(settings.previewView()->effectiveAppearance(), ov::Appearance::dark);
    EXPECT_TRUE(settings.previewView()->imagePlacement()) << "the light image in the dark";
    // The appearance belongs to the view, so switching it must neither add an undo step nor mark
    // the document as edited.
    EXPECT_FALSE(m_document->undoManager().canUndo());
    EXPECT_FALSE(m_document->isDocumentEdited());
    settings.viewAsLightMode();
    EXPECT_EQ(settings.previewView()->effectiveAppearance(), ov::Appearance::light);
}

TEST_F(WindowSettingsPaneTest, ScreenshotsWithTheExample) {
    ASSERT_NO_THROW(m_document->readFrom(exampleDocument(), PIDocument::kTypeName));
    Pane& settings = pane();
    m_window->resize(1040, 800);
    // Lets the new size take effect before the picture is taken and the preview is checked for
    // being fully visible.
    settle();
    EXPECT_TRUE(settings.previewView()->imagePlacement()) << "the example's background";
    EXPECT_FALSE(
        ov::test::saveScreenshot(*m_window, QStringLiteral("installer-window-pane")).isEmpty());
    EXPECT_TRUE(shownWhole(*settings.previewView()));
    // Measured before the switch for comparison. The dark mean must be at least 21 lower: with 200
    // here, 179 at most.
    const int light = meanLightness(*settings.previewView());
    settings.viewAsDarkMode();
    settle();
    EXPECT_FALSE(ov::test::saveScreenshot(*m_window, QStringLiteral("installer-window-pane-dark"))
                     .isEmpty());
    // The mock-up is drawn dark: clearly darker than in the light appearance.
    EXPECT_LT(meanLightness(*settings.previewView()), light - 20);
}

} // namespace
} // namespace cw::test
