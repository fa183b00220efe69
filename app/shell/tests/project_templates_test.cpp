/*
 * Follows a template choice from the sheet to a filled project at three levels: the sheet's
 * controller alone, the chooser running over a document window, and the filling function called on
 * projects that have no document. The choice travels as a PIDocTemplate, which holds the kind, the
 * file and the destination. Filling reads the chosen bundle's Info.plist, executable header and
 * icon, so the tests first write small bundles to disk. A background image is named after the
 * project file and placed beside it, which is why the filling tests settle on a project path
 * before they fill.
 */
#include "app/document/pi_doc_template_chooser.h"
#include "app/document/pi_doc_template_chooser_view_controller.h"
#include "app/document/project_template_filling.h"
#include "app/shell/tests/document_window_test_support.h"
#include "appkit/tests/screenshot.h"

#include <QCheckBox>
#include <QImage>
#include <QListWidget>
#include <QMimeData>
#include <QPushButton>
#include <fstream>
#include <unistd.h>

namespace cw::test {

namespace {

namespace fs = std::filesystem;
using Kind = PIDocTemplate::Kind;

// Missing parent folders are created first, because an output stream opens files but makes no
// folders. The stream is a temporary that is closed at the end of its statement, so the bytes can
// be read back as soon as this returns.
void writeBytes(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// Shifts run 24, 16, 8, 0, so the highest byte comes out first whatever the host's byte order:
// 0xcafebabe gives ca fe ba be, and 2 gives 00 00 00 02.
std::string bigEndian(std::initializer_list<std::uint32_t> words) {
    std::string bytes;
    for (std::uint32_t word : words) {
        for (int shift = 24; shift >= 0; shift -= 8) {
            bytes += static_cast<char>((word >> shift) & 0xff);
        }
    }
    return bytes;
}

// A thin x86_64 header (little-endian, as compilers write it).
const std::string kThinIntel("\xcf\xfa\xed\xfe\x07\x00\x00\x01\x03\x00\x00\x00", 12);
// A universal header with x86_64 and arm64 slices.
const std::string kFatIntelApple =
    bigEndian({0xcafebabe, 2, 0x01000007, 3, 48, 0, 12, 0x0100000c, 0, 48, 0, 14}) +
    std::string(8, '\0');

// An application bundle: Info.plist with the given entries, an executable and an icon.
fs::path makeApp(const fs::path& folder, const std::string& name, const std::string& entries,
                 const std::string& executable) {
    // One name serves for the bundle folder, the CFBundleExecutable entry and the file in
    // Contents/MacOS. The three must stay equal, or the plist would point to an executable that is
    // not there.
    const fs::path app = folder / (name + ".app");
    // The entries are pasted unescaped into the dict, so callers pass complete key and value
    // pairs. An empty string leaves only the executable and icon entries.
    writeBytes(app / "Contents/Info.plist",
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
               "<key>CFBundleExecutable</key><string>" +
                   name + "</string><key>CFBundleIconFile</key><string>AppIcon</string>" + entries +
                   "</dict></plist>\n");
    // These bytes never have to run: only a header is needed to tell the architectures, and text
    // that is no header at all is a case of its own.
    writeBytes(app / "Contents/MacOS" / name, executable);
    // The 64 by 64 size comes back in a later check, where the background image made from this
    // icon must have the same size.
    QImage icon(64, 64, QImage::Format_ARGB32);
    icon.fill(QColor(220, 120, 30));
    // QImage::save does not create folders, so this one has to exist before the icon is written.
    fs::create_directories(app / "Contents/Resources");
    EXPECT_TRUE(icon.save(
        QString::fromStdString((app / "Contents/Resources/AppIcon.icns").string()), "icns"));
    return app;
}

// Only the file is set here; the destination and the background choice keep what the constructor
// gives for the kind.
PIDocTemplate templateFor(Kind kind, const fs::path& file) {
    PIDocTemplate chosen(kind);
    chosen.file = file.string();
    return chosen;
}

} // namespace

// The order of names matters. An unknown name replaces what was gathered so far with all, and
// known names after it are added: x86_64, arm64e gives {all}, but x86_64, arm64e, i386 gives {all,
// intel}. An empty list also gives all, i386 and x86_64 both count as intel, and the comparison is
// case-sensitive, so X86_64 is unknown.
TEST(ProjectTemplates, UnknownArchitectureNamesMakeAll) {
    using A = ProcessorArchitecture;
    const struct {
        std::vector<std::string> names;
        StoredSet<A> expected;
    } cases[] = {
        {{"x86_64", "arm64"}, {A::intel, A::apple}},
        {{"i386"}, {A::intel}},
        {{"i386", "x86_64"}, {A::intel}},
        {{}, {A::all}},
        {{"x86_64", "arm64e"}, {A::all}},
        {{"x86_64", "arm64e", "i386"}, {A::all, A::intel}},
        {{"arm64", "ppc", "arm64"}, {A::all, A::apple}},
        {{"arm64e"}, {A::all}},
        {{"X86_64"}, {A::all}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(architecturesFromNames(c.names), c.expected) << c.names.size();
    }
}

// The sheet is driven without a document or a chooser. Rows are addressed by number, so reordering
// the template list breaks these checks: row 0 is the empty document, 1 the application, 2 the
// audio component and 4 the kernel extension.
TEST(ProjectTemplates, TemplateSheetStates) {
    PIDocTemplateChooserViewController sheet;
    // This stops the test on a wrong count, because item(1) below would be null in a list that is
    // too short.
    ASSERT_EQ(sheet.tableView->count(), 6);
    EXPECT_EQ(sheet.tableView->item(1)->text(), "Application");
    EXPECT_EQ(sheet.tableView->currentRow(), 0);
    EXPECT_TRUE(sheet.optionsContainer->isHidden());
    EXPECT_FALSE(sheet.emptyDocumentLabel->isHidden());
    // The empty document needs no file, so Next is available at once; the other kinds tried here
    // wait for one.
    EXPECT_TRUE(sheet.nextButton->isEnabled());

    sheet.tableView->setCurrentRow(1);
    EXPECT_FALSE(sheet.optionsContainer->isHidden());
    EXPECT_EQ(sheet.sourceFileLabel->text(), "Application");
    EXPECT_EQ(sheet.sourceFilePathControl->path(), std::nullopt);
    EXPECT_EQ(sheet.destinationPathField->text(), "Applications");
    EXPECT_TRUE(sheet.createBackgroundImageCheckbox->isChecked());
    EXPECT_FALSE(sheet.nextButton->isEnabled());

    // A dropped file: refused when there are two, taken when there is one.
    QMimeData two;
    // These paths are only text: nothing here creates the files, and neither the drop rule nor the
    // Next button asks for them to exist.
    two.setUrls({QUrl::fromLocalFile("/tmp/A.app"), QUrl::fromLocalFile("/tmp/B.app")});
    EXPECT_EQ(droppedFilePath(&two), std::nullopt);
    QMimeData web;
    // A single URL is refused as well when it is not a local file.
    web.setUrls({QUrl("https://example.com/A.app")});
    EXPECT_EQ(droppedFilePath(&web), std::nullopt);
    // Emitting the view's signal takes the place of a real drop. The path control, the selected
    // template and the Next button must all follow from it.
    emit sheet.sourceFileImageView->fileDropped("/tmp/A.app");
    EXPECT_EQ(sheet.sourceFilePathControl->path(), "/tmp/A.app");
    EXPECT_EQ(sheet.selectedTemplate().file, "/tmp/A.app");
    EXPECT_TRUE(sheet.nextButton->isEnabled());

    // Another kind starts afresh.
    sheet.tableView->setCurrentRow(2);
    // The file belonged to the previous kind, so it must not be carried over to this one.
    EXPECT_EQ(sheet.selectedTemplate().file, std::nullopt);
    EXPECT_EQ(sheet.destinationPathField->text(), "Library/Audio/Plug-Ins/Components");

    // A handed template shows as handed; an emptied destination stays empty text.
    PIDocTemplate kext(Kind::kext);
    kext.file = "/tmp/Driver.kext";
    kext.createBackgroundImage = false;
    sheet.setSelectedTemplate(kext);
    // The row follows from the template's kind; no row was selected by hand.
    EXPECT_EQ(sheet.tableView->currentRow(), 4);
    EXPECT_EQ(sheet.sourceFilePathControl->text(), "/tmp/Driver.kext");
    EXPECT_FALSE(sheet.createBackgroundImageCheckbox->isChecked());
    EXPECT_TRUE(sheet.nextButton->isEnabled());
    sheet.destinationPathField->setText("");
    // QLineEdit emits textEdited only for typing, not for setText, so the signal is sent by hand
    // to make the sheet notice the change.
    emit sheet.destinationPathField->textEdited("");
    sheet.next();
    // An optional holding "" differs from an empty optional: the user's cleared field must not
    // turn back into the kind's default.
    EXPECT_EQ(sheet.selectedTemplate().destinationPath, std::optional<std::string>(""));
    EXPECT_EQ(sheet.selectedTemplate().kind, Kind::kext);

    sheet.resize(760, 520);
    sheet.setSelectedTemplate(templateFor(Kind::app, "/tmp/Example.app"));
    ov::test::saveScreenshot(sheet, "template_sheet");
}

class TemplateChooserTest : public DocumentWindowTest {};

// The first chooser is accepted and then finished twice more; the second is cancelled. Both report
// to the same list, so an extra call of the completion would show up as an extra entry.
TEST_F(TemplateChooserTest, CompletionRunsOnceAndCancelClosesTheDocument) {
    openWindow();
    std::vector<std::string> results;
    // The result is a variant, and whatever is not a template is recorded as a cancellation.
    auto record = [&](const PIDocTemplateChooser::Result& result) {
        if (const auto* chosen = std::get_if<PIDocTemplate>(&result)) {
            results.push_back("chosen " + PIDocTemplate::title(chosen->kind).toStdString());
        } else {
            results.push_back("cancelled");
        }
    };
    PIDocTemplateChooser chooser(m_document.get(), m_window);
    // This has to be set before run(), as the sheet opens with the template the chooser holds at
    // that moment.
    chooser.projectTemplate = templateFor(Kind::prefPane, "/tmp/Pane.prefPane");
    chooser.run(record);
    ASSERT_NE(chooser.sheetWindow(), nullptr);
    EXPECT_EQ(chooser.sheetWindow()->windowTitle(), "Choose a Template");
    EXPECT_EQ(chooser.sheetController()->selectedTemplate().file, "/tmp/Pane.prefPane");
    chooser.sheetController()->next();
    EXPECT_EQ(chooser.sheetWindow(), nullptr);
    EXPECT_EQ(chooser.projectTemplate.file, "/tmp/Pane.prefPane");
    // The choice has already been reported, so neither of these calls may run the completion
    // again.
    chooser.done();
    chooser.cancel();
    EXPECT_EQ(results, std::vector<std::string>{"chosen Preference Pane"});

    bool closed = false;
    QObject::connect(m_document.get(), &ov::Document::closed, [&] {
        closed = true;
        // The list already holds the first chooser's entry, so back() is valid here. If the close
        // came first, it would still read "chosen Preference Pane" and fail.
        EXPECT_EQ(results.back(), "cancelled") << "the completion runs before the close";
    });
    PIDocTemplateChooser second(m_document.get(), m_window);
    second.run(record);
    second.sheetController()->cancel();
    settle();
    EXPECT_EQ(results, (std::vector<std::string>{"chosen Preference Pane", "cancelled"}));
    EXPECT_TRUE(closed);
}

// The bundle carries every entry that filling can use, and the universal header supplies both
// architectures. The document is saved first, so that the background image has a folder and a base
// name: Test.cratewright leads to "Test Background.tiff".
TEST_F(TemplateChooserTest, FillsTheProjectFromAnApplicationBundle) {
    openWindow();
    const fs::path folder = scratchFolder();
    const fs::path project = folder / "Test.cratewright";
    m_document->saveToFile(project, ov::Document::SaveOperation::save);
    // This occupies the first-choice name with text that is not an image, so overwriting it would
    // be noticed at the end.
    writeBytes(folder / "Test Background.tiff", "taken");

    const fs::path app = makeApp(folder, "Example",
                                 "<key>CFBundleIdentifier</key><string>com.example.app</string>"
                                 "<key>CFBundleName</key><string>Example</string>"
                                 "<key>CFBundleDisplayName</key><string>Example Pro</string>"
                                 "<key>CFBundleVersion</key><string>77</string>"
                                 "<key>LSMinimumSystemVersion</key><string>11.3</string>",
                                 kFatIntelApple);
    // The destination is changed from the kind's default and written without a leading slash; the
    // component must get "/Applications/Utilities".
    PIDocTemplate chosen = templateFor(Kind::app, app);
    chosen.destinationPath = "Applications/Utilities";
    m_document->applyTemplate(chosen);

    const PkgInstaller& installer = m_document->installer();
    // CFBundleDisplayName wins over CFBundleName, which is only "Example".
    EXPECT_EQ(installer.name(), "Example Pro");
    EXPECT_EQ(installer.identifier, "com.example.app");
    EXPECT_EQ(installer.version, "77");
    ASSERT_TRUE(installer.options.minOSVersion);
    EXPECT_EQ(installer.options.minOSVersion->minorVersion, 3);
    EXPECT_EQ(installer.options.architectures,
              (StoredSet<ProcessorArchitecture>{ProcessorArchitecture::intel,
                                                ProcessorArchitecture::apple}));
    EXPECT_EQ(installer.options.allowedDestinations,
              (StoredSet<AllowedDestination>{AllowedDestination::startUpDisk,
                                             AllowedDestination::userFolder,
                                             AllowedDestination::anyDisk}));
    const PkgComponent& component = installer.components().front();
    EXPECT_EQ(component.name, "Example Pro");
    EXPECT_EQ(component.version, "77");
    EXPECT_EQ(component.requireAppsNotRunning, std::vector<std::string>{"com.example.app"});
    ASSERT_EQ(component.files.size(), 1u);
    EXPECT_EQ(component.files[0].source.path, app.string());
    EXPECT_EQ(component.files[0].destination, "/Applications/Utilities");
    // The taken name is kept; the icon went beside it under a free name.
    EXPECT_EQ(installer.windowOptions.backgroundImageFile->path, "Test Background 2.tiff");
    EXPECT_TRUE(
        QImage(QString::fromStdString((folder / "Test Background 2.tiff").string())).size() ==
        QSize(64, 64));
    std::ifstream taken(folder / "Test Background.tiff");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(taken), {}), "taken");
    // Applying the template must leave no unsaved changes behind.
    EXPECT_FALSE(m_document->isDocumentEdited());
}

// Walks through the first show of a new document: choose, cancel the save panel, choose again,
// save. Each dialog answer is queued before next(), because that call leads to the save panel.
TEST_F(TemplateChooserTest, NewDocumentsOfferTemplatesOnceAndACancelledSaveAsksAgain) {
    useScriptedDialogs();
    // With no extra entries the project's name can only come from the bundle's file name, "Tool".
    const fs::path app = makeApp(scratchFolder(), "Tool", "", kThinIntel);
    const fs::path project = scratchFolder() / "Tool.cratewright";
    // The first show reads this flag, so setting it after openWindow() would be too late.
    m_document->offersTemplatesOnFirstShow = true;
    openWindow();
    ASSERT_NE(m_document->templateChooser(), nullptr);
    PIDocTemplateChooser* chooser = m_document->templateChooser();
    chooser->sheetController()->setSelectedTemplate(templateFor(Kind::screensaver, app));

    // The user cancels the save panel: the sheet comes back with the same choice.
    m_dialogs->answer(ov::ScriptedDialogs::SaveAnswer{std::nullopt});
    chooser->sheetController()->next();
    settle();
    ASSERT_NE(m_document->templateChooser(), nullptr);
    // The pointer is fetched again, since the chooser from before the cancelled save need not be
    // the one now shown.
    chooser = m_document->templateChooser();
    EXPECT_EQ(chooser->sheetController()->selectedTemplate().kind, Kind::screensaver);
    EXPECT_EQ(chooser->sheetController()->selectedTemplate().file, app.string());

    // Saved this time: the project is filled and saved again.
    m_dialogs->answer(ov::ScriptedDialogs::SaveAnswer{QString::fromStdString(project.string())});
    chooser->sheetController()->next();
    settle();
    EXPECT_EQ(m_document->templateChooser(), nullptr);
    EXPECT_EQ(m_document->installer().name(), "Tool");
    EXPECT_EQ(m_document->installer().options.allowedDestinations,
              (StoredSet<AllowedDestination>{AllowedDestination::startUpDisk,
                                             AllowedDestination::userFolder}));
    EXPECT_FALSE(m_document->isDocumentEdited());
    // This reads the file rather than the document in memory, so a fill that was never saved
    // cannot pass.
    EXPECT_NE(PkgInstaller::read(project)->name(), "Package");

    // Showing the window again never offers the templates again.
    m_document->showWindows();
    settle();
    EXPECT_EQ(m_document->templateChooser(), nullptr);
}

// Calls the filling function directly, to check the rules each kind brings and what happens when
// plist entries are missing or unreadable.
TEST(ProjectTemplates, KindRulesAndFallbacks) {
    const fs::path folder =
        fs::temp_directory_path() / ("cw-templates-" + std::to_string(::getpid()));
    // A folder left by an earlier process with the same id would upset the checks on whether the
    // background file exists.
    fs::remove_all(folder);
    // This project file is never written; its path only decides where the background image goes
    // and what it is called.
    const fs::path project = folder / "Project.cratewright";
    // The bundle ends in .app although it is filled as a kernel extension: the kind comes from the
    // template, not from the file's extension.
    const fs::path kext = makeApp(folder, "Driver",
                                  "<key>CFBundleShortVersionString</key>"
                                  "<string>2.0</string>",
                                  kThinIntel);
    const fs::path bare = makeApp(folder, "Bare",
                                  "<key>LSMinimumSystemVersion</key>"
                                  "<string> </string>",
                                  "not mach-o");

    // The version and minimum system are preset to 9 and 10.15, so that a value left alone can be
    // told from one that was replaced or cleared.
    auto fill = [&](Kind kind, const fs::path& file, bool background) {
        auto installer = PIDocument::makeNewProject();
        installer->version = "9";
        installer->options.minOSVersion = ov::OperatingSystemVersion(10, 15, 0);
        PIDocTemplate chosen = templateFor(kind, file);
        chosen.createBackgroundImage = background;
        const TemplateFilling filling = fillProjectFromTemplate(*installer, chosen, project);
        EXPECT_TRUE(filling.filled);
        return installer;
    };
    // This fill must come before the one with a background, because it checks that no background
    // file exists in the folder they share.
    auto driver = fill(Kind::kext, kext, false);
    EXPECT_EQ(driver->components().front().requireAfterInstall, AfterInstallBehavior::restart);
    EXPECT_TRUE(driver->components().front().requireAdminPassword);
    EXPECT_EQ(driver->options.allowedDestinations,
              StoredSet<AllowedDestination>{AllowedDestination::startupDiskOnly});
    EXPECT_EQ(driver->options.architectures,
              StoredSet<ProcessorArchitecture>{ProcessorArchitecture::intel});
    EXPECT_EQ(driver->name(), "Driver") << "no name entries: the file name";
    EXPECT_EQ(driver->version, "2.0");
    EXPECT_FALSE(driver->identifier.has_value());
    EXPECT_FALSE(driver->windowOptions.backgroundImageFile.has_value());
    EXPECT_FALSE(fs::exists(folder / "Project Background.tiff"));

    auto pane = fill(Kind::prefPane, bare, true);
    EXPECT_EQ(pane->components().front().requireAfterInstall, AfterInstallBehavior::logout);
    EXPECT_EQ(pane->version, "9") << "no version entries: unchanged";
    EXPECT_FALSE(pane->options.minOSVersion.has_value())
        << "a minimum that reads as no version clears it";
    EXPECT_EQ(pane->options.architectures,
              StoredSet<ProcessorArchitecture>{ProcessorArchitecture::all});
    EXPECT_EQ(pane->components().front().files.at(0).destination, "/Library/PreferencePanes");
    EXPECT_TRUE(fs::exists(folder / "Project Background.tiff"));

    auto installer = PIDocument::makeNewProject();
    // A copy taken before the call, to show that a failed fill leaves the components as they were.
    const auto before = installer->components();
    EXPECT_FALSE(
        fillProjectFromTemplate(*installer, templateFor(Kind::app, folder / "nothing.app"), project)
            .filled);
    EXPECT_EQ(installer->components(), before);
    fs::remove_all(folder);
}

} // namespace cw::test
