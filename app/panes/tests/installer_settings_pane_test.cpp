/*
 * Checks the installer settings pane in both directions: from what a user types or clicks to the
 * value stored in the document's installer, and from the stored value back to what the controls
 * show. Two plain tests feed strings to the readers for versions and memory sizes. The fixture
 * tests drive the real controls, then compare the model with the field and walk back with undo.
 * Tests that plant a starting value straight in the options call refresh, so that the controls
 * start from it.
 */
#include "app/panes/installer/installer_settings_entries.h"
#include "app/panes/installer/pi_doc_installer_settings_view_controller.h"
#include "app/panes/tests/installer_pane_test_support.h"
#include "appkit/ovc_ns_segmented_control.h"
#include "appkit/tests/screenshot.h"
#include "foundation/notification_center.h"

#include <QCheckBox>

namespace cw::test {
namespace {

namespace fs = std::filesystem;
using Slot = PIDocMainContainerViewController::Slot;
using Version = ov::OperatingSystemVersion;
using Pane = PIDocInstallerSettingsViewController;

// The flag says whether the text is acceptable, the optional holds what was read. Blank text is
// accepted with no version, so a caller has to look at the flag to tell a cleared field from an
// unreadable one. Missing parts count as zero ("12" gives 12.0.0), spaces around the text are
// dropped, and a fourth part is refused.
TEST(InstallerSettingsEntries, VersionTextIsReadOrRefused) {
    const std::pair<const char*, VersionEntry> cases[] = {
        {"10.15", {true, Version(10, 15, 0)}},   {"12", {true, Version(12, 0, 0)}},
        {" 13.2.1 ", {true, Version(13, 2, 1)}}, {"", {true, std::nullopt}},
        {" \n", {true, std::nullopt}},           {"13,2", {false, std::nullopt}},
        {"10.x.3", {false, std::nullopt}},       {"1.2.3.4", {false, std::nullopt}},
        {"Sonoma", {false, std::nullopt}},       {"-13", {false, std::nullopt}},
    };
    // The quotes in the message keep blank texts visible when a case fails.
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(readVersionEntry(text), expected) << "\"" << text << "\"";
}

// Zero is the accepted result for blank, "0" and "-4" alike, whereas a refused text gives the same
// zero with a false flag. Whole numbers without a sign or unit are read. The twenty nines exceed
// 64 bits and must be refused, not wrapped or cut to a maximum.
TEST(InstallerSettingsEntries, MemoryTextIsReadOrRefused) {
    const std::pair<const char*, MemoryEntry> cases[] = {
        {"8", {true, 8}},
        {" 16 ", {true, 16}},
        {"", {true, 0}},
        {"  ", {true, 0}},
        {"-4", {true, 0}},
        {"0", {true, 0}},
        {"8 GB", {false, 0}},
        {"eight", {false, 0}},
        {"1.5", {false, 0}},
        {"+8", {false, 0}},
        {"99999999999999999999", {false, 0}},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(readMemoryEntry(text), expected) << "\"" << text << "\"";
}

class InstallerSettingsPaneTest : public InstallerPaneTest {
protected:
    Pane& pane() { return showPane<Pane>(Slot::installerSettings, "installer"); }
    // What the field shows at the moment, which differs from the stored value while a refused
    // entry waits to be corrected.
    [[nodiscard]] QString text(Pane& pane, const char* field) {
        return control<QLineEdit>(pane, field).text();
    }
};

TEST_F(InstallerSettingsPaneTest, IdentityEditsStoreTextAsTypedAndUndoThroughTheSameSetter) {
    Pane& settings = pane();
    int namePosts = 0;
    // Counts the posts for this one installer. The lambda holds namePosts by reference, so the
    // counter is declared before the token and outlives it.
    ov::ObservationToken token = ov::NotificationCenter::defaultCenter().addObserver(
        PkgInstaller::NameDidChange(), &installer(), std::nullopt,
        [&](const ov::Notification&) { ++namePosts; });

    type(settings, "identity_nameField", QStringLiteral("   "));
    EXPECT_EQ(installer().name(), "Installer");
    type(settings, "identity_nameField", QStringLiteral(" Hello "));
    EXPECT_EQ(installer().name(), " Hello ");
    // One post for each of the two edits. The undo below makes it three, which shows that undoing
    // announces the change just as typing does.
    EXPECT_EQ(namePosts, 2);
    undo();
    EXPECT_EQ(installer().name(), "Installer");
    EXPECT_EQ(text(settings, "identity_nameField"), QStringLiteral("Installer"));
    EXPECT_EQ(namePosts, 3);
    redo();
    EXPECT_EQ(installer().name(), " Hello ");

    // A direct assignment registers nothing to undo, so the next step on the stack is the emptying
    // of the field.
    installer().identifier = "com.example.hello";
    type(settings, "identity_identifierField", QString());
    EXPECT_EQ(installer().identifier, std::nullopt);
    // Emptying it again changes nothing, so there is nothing more to undo.
    type(settings, "identity_identifierField", QStringLiteral("  "));
    // Two undos cross three entries: the first brings the identifier back, the second already
    // reaches the name. Had the second blank entry been registered, the name would still be "
    // Hello " here.
    undo();
    EXPECT_EQ(installer().identifier, "com.example.hello");
    undo();
    EXPECT_EQ(installer().name(), "Installer");

    // The package version is free text, unlike the system versions below, so words in it are
    // stored as they are.
    type(settings, "identity_versionField", QStringLiteral("2.0 beta"));
    EXPECT_EQ(installer().version, "2.0 beta");
}

TEST_F(InstallerSettingsPaneTest, RequirementTextThatIsNoVersionOrNumberIsMarkedAndNotStored) {
    Pane& settings = pane();
    installer().options.minOSVersion = Version(11, 0, 0);
    settings.refresh();

    // An accepted entry is rewritten from the stored value, hence "10.15" comes back as "10.15.0".
    type(settings, "requirements_minOSField", QStringLiteral("10.15"));
    EXPECT_EQ(installer().options.minOSVersion, Version(10, 15, 0));
    EXPECT_EQ(text(settings, "requirements_minOSField"), QStringLiteral("10.15.0"));

    QLineEdit& minimum = control<QLineEdit>(settings, "requirements_minOSField");
    type(settings, "requirements_minOSField", QStringLiteral("13,2"));
    EXPECT_EQ(installer().options.minOSVersion, Version(10, 15, 0));
    EXPECT_TRUE(Pane::isMarkedUnreadable(minimum));
    EXPECT_EQ(minimum.text(), QStringLiteral("13,2")) << "the user's text stays to be mended";
    EXPECT_TRUE(minimum.toolTip().contains(QStringLiteral("13,2")));
    // Qt sends textEdited for a user's edits and not for setText, so the test emits it. The mark
    // goes at the first edit, before the new text is committed.
    emit minimum.textEdited(QStringLiteral("13.2"));
    EXPECT_FALSE(Pane::isMarkedUnreadable(minimum));

    type(settings, "requirements_maxOSField", QStringLiteral("14"));
    EXPECT_EQ(installer().options.maxOSVersion, Version(14, 0, 0));
    type(settings, "requirements_maxOSField", QStringLiteral(" "));
    EXPECT_EQ(installer().options.maxOSVersion, std::nullopt);
    EXPECT_EQ(text(settings, "requirements_maxOSField"), QString());

    type(settings, "requirements_minMemoryGB", QStringLiteral("8"));
    EXPECT_EQ(installer().options.minMemoryGB, 8);
    QLineEdit& memory = control<QLineEdit>(settings, "requirements_minMemoryGB");
    type(settings, "requirements_minMemoryGB", QStringLiteral("8 GB"));
    EXPECT_EQ(installer().options.minMemoryGB, 8);
    EXPECT_TRUE(Pane::isMarkedUnreadable(memory));
    // A negative number is read as 0, which is stored and shown as an empty field. Since the entry
    // was accepted, the mark left by "8 GB" goes too.
    type(settings, "requirements_minMemoryGB", QStringLiteral("-4"));
    EXPECT_EQ(installer().options.minMemoryGB, 0);
    EXPECT_EQ(memory.text(), QString());
    EXPECT_FALSE(Pane::isMarkedUnreadable(memory));

    // Undo walks back through the stored values only.
    undo();
    // The entries were 8, "8 GB" (refused) and -4 (stored as 0), so a single undo leads from 0
    // straight to 8.
    EXPECT_EQ(installer().options.minMemoryGB, 8);
    EXPECT_EQ(memory.text(), QStringLiteral("8"));
}

TEST_F(InstallerSettingsPaneTest, ArchitectureSegmentsShowAndChooseOneSet) {
    Pane& settings = pane();
    auto& segments =
        control<ov::OVCNSSegmentedControl>(settings, "requirements_architecturesMulti");
    installer().options.architectures.clear();
    settings.refresh();
    // An empty set is a choice of its own, shown by segment 0. Segment 1 stands for Intel and
    // segment 2 for Apple.
    EXPECT_TRUE(segments.isSelectedForSegment(0));
    EXPECT_FALSE(segments.isSelectedForSegment(1));
    EXPECT_FALSE(segments.isSelectedForSegment(2));

    // Selecting and emitting together stand in for a click. Each choice ends its own turn, and the
    // single undo below takes back just the second one.
    segments.setSelectedSegment(1);
    emit segments.segmentClicked(1);
    endTurn();
    EXPECT_EQ(installer().options.architectures,
              StoredSet<ProcessorArchitecture>{ProcessorArchitecture::intel});
    segments.setSelectedSegment(2);
    emit segments.segmentClicked(2);
    endTurn();
    EXPECT_EQ(installer().options.architectures,
              StoredSet<ProcessorArchitecture>{ProcessorArchitecture::apple});
    undo();
    EXPECT_TRUE(segments.isSelectedForSegment(1));
    EXPECT_EQ(installer().options.architectures,
              StoredSet<ProcessorArchitecture>{ProcessorArchitecture::intel});
}

TEST_F(InstallerSettingsPaneTest, DestinationsToggleButTheLastOneIsRefused) {
    useScriptedDialogs();
    Pane& settings = pane();
    using D = AllowedDestination;
    auto& userFolder = control<QCheckBox>(settings, "destination_allowUserFolderCheckbox");
    auto& anyDisk = control<QCheckBox>(settings, "destination_allowAnyDiskCheckbox");

    // A stored "startup disk only" shows no box ticked and stays through the edits.
    installer().options.allowedDestinations = {D::startupDiskOnly};
    settings.refresh();
    EXPECT_FALSE(userFolder.isChecked());
    click(settings, "destination_allowUserFolderCheckbox");
    EXPECT_EQ(installer().options.allowedDestinations,
              (StoredSet<D>{D::startupDiskOnly, D::userFolder}));
    // This may be unticked without an alert, because the stored startup disk entry keeps the set
    // from becoming empty.
    click(settings, "destination_allowUserFolderCheckbox");
    EXPECT_EQ(installer().options.allowedDestinations, StoredSet<D>{D::startupDiskOnly});

    // Unticking the last destination: refused with an alert, the box ticked again.
    installer().options.allowedDestinations = {D::anyDisk};
    settings.refresh();
    // The answer has to be queued before the click, since the alert is raised while the click is
    // handled.
    m_dialogs->answer(ov::ScriptedDialogs::AlertAnswer{QStringLiteral("OK")});
    click(settings, "destination_allowAnyDiskCheckbox");
    EXPECT_EQ(installer().options.allowedDestinations, StoredSet<D>{D::anyDisk});
    EXPECT_TRUE(anyDisk.isChecked());
    ASSERT_EQ(m_dialogs->asked().size(), 1u);
    EXPECT_EQ(m_dialogs->asked()[0].text,
              QStringLiteral("The installer needs at least one install destination."));
    EXPECT_TRUE(m_dialogs->unexpected().empty());

    // An expression that decides a destination lets the last box go.
    installer().options.enableAnyDiskDestinationExpression = "canInstallIntoAnyDisk()";
    // No refresh comes between setting the expression and this click, so the pane has to consult
    // the options when the box is clicked. The count of alerts staying at 1 shows that nothing was
    // asked.
    click(settings, "destination_allowAnyDiskCheckbox");
    EXPECT_TRUE(installer().options.allowedDestinations.empty());
    EXPECT_EQ(m_dialogs->asked().size(), 1u);
    undo();
    EXPECT_EQ(installer().options.allowedDestinations, StoredSet<D>{D::anyDisk});
}

TEST_F(InstallerSettingsPaneTest, ReloadsOnlyForItsOwnInstallersComponentChanges) {
    Pane& settings = pane();
    QLineEdit& name = control<QLineEdit>(settings, "identity_nameField");
    // setText commits nothing, so "typed" lives in the field alone and marks whether the pane has
    // reloaded: it survives the other installer's change and is overwritten by this one's. Both
    // calls set components that are already there, so the notice must not depend on a difference.
    name.setText(QStringLiteral("typed"));
    PkgInstaller other;
    other.setComponents(other.components());
    EXPECT_EQ(name.text(), QStringLiteral("typed"));
    installer().setComponents(installer().components());
    EXPECT_EQ(name.text(), QString::fromStdString(installer().name()));
}

TEST_F(InstallerSettingsPaneTest, ScreenshotWithTheExample) {
    ASSERT_NO_THROW(m_document->readFrom(exampleDocument(), PIDocument::kTypeName));
    Pane& settings = pane();
    m_window->resize(1000, 760);
    settle();
    // Entered before the picture is taken, so that the picture includes a marked field.
    type(settings, "requirements_maxOSField", QStringLiteral("15,1"));
    EXPECT_FALSE(
        ov::test::saveScreenshot(*m_window, QStringLiteral("installer-settings-pane")).isEmpty());
    // What the picture shows: the example's name and minimum system, and the unreadable maximum
    // kept as typed and marked.
    const std::pair<const char*, QString> shown[] = {
        {"identity_nameField", QStringLiteral("Hello")},
        {"identity_identifierField", QStringLiteral("com.example.hello")},
        {"requirements_minOSField", QStringLiteral("11.0.0")},
        {"requirements_maxOSField", QStringLiteral("15,1")},
    };
    for (const auto& [name, expected] : shown) {
        EXPECT_EQ(text(settings, name), expected) << name;
        EXPECT_TRUE(shownWhole(control<QLineEdit>(settings, name))) << name;
    }
    EXPECT_TRUE(Pane::isMarkedUnreadable(control<QLineEdit>(settings, "requirements_maxOSField")));
}

} // namespace
} // namespace cw::test
