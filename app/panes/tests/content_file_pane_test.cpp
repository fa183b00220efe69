/*
 * Checks the list of languages an installer text comes in: how its rows are built and sorted,
 * which codes are well formed, and how a live pane edits them. The pane tests share one route.
 * Files and document content are put in place first, then the pane is shown, and an edit arrives
 * as a tick, a drop, a key press, a typed code or a file sent through the reference control. After
 * endTurn() the result is read back from the document's locales and fileByLocale, the table model,
 * the preview, the undo count and the scripted dialogs.
 */
#include "app/panes/component/pkg_file_reference_control.h"
#include "app/panes/installer/content_localizations.h"
#include "app/panes/installer/content_localizations_model.h"
#include "app/panes/installer/installer_content_preview_view.h"
#include "app/panes/installer/pi_doc_content_file_view_controller.h"
#include "app/panes/tests/installer_pane_test_support.h"
#include "appkit/ovc_input_panel.h"
#include "appkit/tests/model_reports.h"
#include "appkit/tests/screenshot.h"

#include <QCoreApplication>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QTableView>
#include <QUrl>
#include <fstream>

namespace cw::test {
namespace {

namespace fs = std::filesystem;
using Slot = PIDocMainContainerViewController::Slot;
using Pane = PIDocContentFileViewController;
using Kind = ov::ScriptedDialogs::Asked::Kind;

std::vector<std::string> codes(const std::vector<ContentLocalizationItem>& items) {
    std::vector<std::string> result;
    for (const ContentLocalizationItem& item : items)
        result.push_back(item.code.value_or("<none>"));
    return result;
}

TEST(ContentLocalizations, CatalogueAndLocalesSortedByNameCaseInsensitively) {
    // Catalogue columns are separated by tabs: language, region, then two names. "en" with "US"
    // yields the code en_US, and an empty region leaves the bare language. The lower-case "german"
    // is deliberate: a byte-wise sort would put it after "Zz", while ignoring case puts it between
    // "French" and "Zz".
    const PkgLocalization catalogue("fr\t\tFrench\tFrançais\n"
                                    "en\tUS\tEnglish (US)\tEnglish\n"
                                    "de\t\tgerman\tDeutsch\n"
                                    "en\t\tEnglish\tEnglish\n");
    PkgInstaller::LocalizedContentFile file;
    // A code the catalogue knows, and two it does not: those sort by their own text.
    file.locales = {"fr", "Zz", "ee_QQ"};
    // "fr" is in both the catalogue and the file but comes out once. The order follows the English
    // names, not the codes, so "de" (german) lands after "fr" (French), and "ee_QQ" precedes
    // "English" because e sorts before n.
    EXPECT_EQ(codes(contentLocalizationItems(&file, catalogue)),
              (std::vector<std::string>{"ee_QQ", "en", "en_US", "fr", "de", "Zz"}));
    // A null file gives a single item without a code, however many languages the catalogue has.
    EXPECT_EQ(codes(contentLocalizationItems(nullptr, catalogue)),
              std::vector<std::string>{"<none>"});
    // With no catalogue the file's own three locales still make rows, so nothing stored in a
    // document drops out of the list.
    EXPECT_TRUE(contentLocalizationItems(&file, PkgLocalization("")).size() == 3);
    const PkgInstaller::LocalizedContentFile empty;
    // An existing file with no locales gives no rows at all here, unlike the null file above,
    // which gives one.
    EXPECT_TRUE(contentLocalizationItems(&empty, PkgLocalization("")).empty());
}

TEST(ContentLocalizations, CodesMustBeLanguageScriptAndRegion) {
    // The accepted form is two or three lower-case letters, then an optional script such as Hant,
    // then an optional region of two capitals or three digits. "zz_QQ" passes because only the
    // form is checked, not whether the language exists.
    for (const char* good : {"en", "fil", "en_US", "zh_Hant", "zh_Hant_TW", "es_419", "zz_QQ"})
        EXPECT_TRUE(isValidLocalizationCode(good)) << good;
    // Each entry breaks one part of the form: length, case, separator, an empty part, an extra
    // part, or the order, as in "en_US_Hant", where the region precedes the script. Surrounding
    // spaces are refused, not trimmed.
    for (const char* bad :
         {"", "e", "english", "EN", " en", "en ", "en-US", "en_us", "en_USA", "en__US", "en_",
          "_US", "zh_hant", "zh_Hant_TW_X", "en_US_Hant", "../x", "é"})
        EXPECT_FALSE(isValidLocalizationCode(bad)) << bad;
}

class ContentFilePaneTest : public InstallerPaneTest {
protected:
    // Shows the pane for the welcome slot. Tests that need existing content fill the document
    // before calling this, so the pane starts from it.
    Pane& pane() { return showPane<Pane>(Slot::contentWelcome, "introduction"); }
    PkgInstaller::LocalizedContentFile& welcome() { return installer().welcomeContent; }
    // Finds the row by code, since a row number depends on the sorted list and shifts when a
    // custom code is added. A missing code records a failure but doesn't stop the test, which goes
    // on with -1.
    int rowOf(Pane& pane, const std::string& code) {
        const auto& items = pane.listItems();
        for (std::size_t row = 0; row < items.size(); ++row) {
            if (items[row].code == code)
                return static_cast<int>(row);
        }
        ADD_FAILURE() << "no row " << code;
        return -1;
    }
    fs::path file(const std::string& name, const std::string& contents = "Hello") {
        const fs::path path = scratchFolder() / name;
        // The stream is a temporary, so it is flushed and closed at the end of this statement and
        // the contents are on disk before the path is returned.
        std::ofstream(path) << contents;
        return path;
    }
    // Builds a drag from paths that need not exist, which lets a test offer a missing file. The
    // caller owns the data; in a call such as acceptsDrop(de, *drag({html})) it lives only until
    // that statement ends.
    static std::unique_ptr<QMimeData> drag(const std::vector<fs::path>& paths) {
        auto data = std::make_unique<QMimeData>();
        QList<QUrl> urls;
        for (const fs::path& path : paths)
            urls.push_back(QUrl::fromLocalFile(QString::fromStdString(path.string())));
        data->setUrls(urls);
        return data;
    }
    static void pressKey(Pane& pane, int key) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        // sendEvent delivers at once and doesn't take ownership, so the event can live on the
        // stack. It goes straight to the table, whichever widget has the focus.
        QCoreApplication::sendEvent(pane.localesTableView(), &press);
    }
    std::size_t undoCount() { return m_document->undoManager().undoCount(); }
    // Column 0 carries the check box and the name, column 1 the file kind and the missing-file
    // mark.
    static QModelIndex cell(Pane& pane, int row, int column) {
        return pane.localesTableView()->model()->index(row, column);
    }
    static QString kindText(Pane& pane, int row) { return cell(pane, row, 1).data().toString(); }
    static bool showsMissingMark(Pane& pane, int row) {
        // A cell without a decoration yields a default QIcon, which is null, so it counts as
        // showing no mark.
        return !cell(pane, row, 1).data(Qt::DecorationRole).value<QIcon>().isNull();
    }
    static Qt::CheckState checkState(Pane& pane, int row) {
        // Missing check data also converts to Unchecked, the zero value, so this can't tell an
        // unticked box from a cell without one.
        return cell(pane, row, 0).data(Qt::CheckStateRole).value<Qt::CheckState>();
    }
    // The user's click on the box of `row`.
    static void clickBox(Pane& pane, int row, Qt::CheckState state) {
        pane.localesTableView()->model()->setData(cell(pane, row, 0), state, Qt::CheckStateRole);
    }
};

// With no locales in the document the rows are exactly the catalogue's, and with no row selected
// (-1) there is nothing for the file control, type label or preview to show.
TEST_F(ContentFilePaneTest, NewProjectListsTheCatalogueUnticked) {
    Pane& content = pane();
    const auto& catalogue = PkgLocalization::shared().localizations;
    ASSERT_EQ(content.listItems().size(), catalogue.size());
    QTableView& table = *content.localesTableView();
    for (int row = 0; row < table.model()->rowCount(); ++row) {
        EXPECT_EQ(checkState(content, row), Qt::Unchecked) << row;
        EXPECT_EQ(table.rowHeight(row), Pane::kLocaleRowHeight);
    }
    EXPECT_EQ(content.selectedRow(), -1);
    EXPECT_FALSE(content.fileReferenceControl()->isEnabled());
    EXPECT_EQ(content.fileReferenceTypeLabel()->text(), QStringLiteral("\u2014"));
    EXPECT_EQ(content.contentPreviewView()->url(), std::nullopt);
}

TEST_F(ContentFilePaneTest, TickingAddsTheCodeAndChoosesItsFileInTwoUndoSteps) {
    useScriptedDialogs();
    const fs::path rtf = file("Welcome.rtf", "{\\rtf1 Hello}");
    // The answer has to be queued before the click, because ticking the box opens the file
    // chooser.
    m_dialogs->answer(ov::ScriptedDialogs::OpenAnswer{{QString::fromStdString(rtf.string())}});
    Pane& content = pane();
    const int de = rowOf(content, "de");
    // Only the row of the code changes: once for the code, once for its file.
    const std::string changed = "~" + std::to_string(de);
    // modelReports runs the edit and returns the model's signals as text. If "de" were row 3, the
    // expected report would be "~3 ~3"; a reset, or a change to another row, would make a
    // different string.
    EXPECT_EQ(ov::test::modelReports(content.localesModel(),
                                     [&] {
                                         clickBox(content, de, Qt::Checked);
                                         // The toggle runs after the table has finished with
                                         // the click.
                                         settle();
                                         endTurn();
                                     }),
              changed + " " + changed);
    EXPECT_EQ(welcome().locales, std::set<std::string>{"de"});
    ASSERT_TRUE(welcome().fileByLocale.contains("de"));
    EXPECT_EQ(welcome().fileByLocale.at("de").url(), rtf);
    EXPECT_EQ(content.selectedCode(), "de");
    EXPECT_EQ(kindText(content, de), QStringLiteral("rtf"));
    EXPECT_EQ(content.contentPreviewView()->url(), QString::fromStdString(rtf.string()));
    EXPECT_EQ(content.fileReferenceTypeLabel()->text(), QStringLiteral("Rich Text Document"));
    // Two steps let the user take back the file and still keep the language, which the undo calls
    // below walk through.
    EXPECT_EQ(undoCount(), 2u) << "adding the code, then choosing its file";

    // Choosing the same file again changes nothing and records nothing.
    content.fileReferenceControl()->setFileReferenceAndSendAction(welcome().fileByLocale.at("de"));
    endTurn();
    EXPECT_EQ(undoCount(), 2u);

    undo();
    EXPECT_EQ(welcome().locales, std::set<std::string>{"de"});
    EXPECT_TRUE(welcome().fileByLocale.empty());
    EXPECT_TRUE(showsMissingMark(content, de));
    EXPECT_EQ(content.selectedCode(), "de") << "the selection survives the rebuild";
    // The second undo removes the code itself. A catalogue language keeps its row and merely loses
    // its tick.
    undo();
    EXPECT_TRUE(welcome().locales.empty());
    EXPECT_EQ(checkState(content, de), Qt::Unchecked);
    redo();
    redo();
    EXPECT_EQ(welcome().fileByLocale.at("de").url(), rtf);

    // Unticking takes the code and its file out in one step.
    clickBox(content, de, Qt::Unchecked);
    // The toggle is deferred past the click, so it must be let run before the turn is ended and
    // the document read.
    settle();
    endTurn();
    EXPECT_TRUE(welcome().locales.empty());
    EXPECT_TRUE(welcome().fileByLocale.empty());
    EXPECT_EQ(m_dialogs->unexpected(), std::vector<QString>{});
}

TEST_F(ContentFilePaneTest, CustomCodesAreValidatedAndACodeInUseKeepsItsFile) {
    useScriptedDialogs();
    const fs::path rtf = file("fr.rtf", "{\\rtf1 Bonjour}");
    // Writing to the document directly records no undo step, so the counts in this test start at
    // zero.
    welcome().locales = {"fr"};
    welcome().fileByLocale.emplace("fr", PkgFileReference(rtf.string()));
    Pane& content = pane();

    // Through the sheet, as the user types it: refused with an explanation, nothing changes.
    content.addCustomLocalization();
    // The sheet is reached by its object name, as a child of the window.
    auto* panel = m_window->findChild<ov::OVCInputPanel*>(QStringLiteral("addLocalizationPanel"));
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->message(), Pane::customLocalizationMessage());
    panel->setStringValue(QStringLiteral("english"));
    panel->ok();
    endTurn();
    // Fatal on failure, since the next lines index the first entry.
    ASSERT_EQ(m_dialogs->asked().size(), 1u);
    EXPECT_EQ(m_dialogs->asked()[0].kind, Kind::alert);
    EXPECT_EQ(m_dialogs->asked()[0].text,
              QStringLiteral("\"english\" is not a localization code."));
    EXPECT_EQ(welcome().locales, std::set<std::string>{"fr"});
    EXPECT_EQ(undoCount(), 0u);

    // A code in use keeps its file and opens no chooser.
    content.addCustomLocalizationCode(QStringLiteral("fr"));
    endTurn();
    EXPECT_EQ(welcome().fileByLocale.at("fr").url(), rtf);
    EXPECT_EQ(content.selectedCode(), "fr");
    // The count is still one, the earlier alert, which shows that no chooser came up for a code
    // already in use.
    EXPECT_EQ(m_dialogs->asked().size(), 1u);
    EXPECT_EQ(undoCount(), 0u);

    // An unknown but well-formed code joins the rows by its own text, selected, and the chooser
    // opens for it (cancelled here: the code stays without a file).
    const std::string reported = ov::test::modelReports(content.localesModel(), [&] {
        content.addCustomLocalizationCode(QStringLiteral("zz_QQ"));
        endTurn();
    });
    EXPECT_EQ(welcome().locales, (std::set<std::string>{"fr", "zz_QQ"}));
    const int custom = rowOf(content, "zz_QQ");
    // The model reports a range of rows. If the code landed in row 40, this is "40-40", and the
    // insertion reads "+40-40". The row is only known after the insertion, so the report is kept
    // and compared afterwards.
    const std::string row = std::to_string(custom) + "-" + std::to_string(custom);
    EXPECT_EQ(reported, "+" + row) << "the new row alone";
    // There is no catalogue name for this code, so the cell shows the code itself.
    EXPECT_EQ(cell(content, custom, 0).data().toString(), QStringLiteral("zz_QQ"));
    EXPECT_EQ(content.selectedCode(), "zz_QQ");
    EXPECT_TRUE(showsMissingMark(content, custom));
    ASSERT_EQ(m_dialogs->asked().size(), 2u);
    EXPECT_EQ(m_dialogs->asked()[1].kind, Kind::openPanel);

    // The Delete key removes it; a code the catalogue does not know leaves the table.
    EXPECT_EQ(ov::test::modelReports(content.localesModel(),
                                     [&] {
                                         // Adding the code left its row selected, so the key acts
                                         // on it without another click. Backspace is used here and
                                         // Delete below; both remove the selected language.
                                         pressKey(content, Qt::Key_Backspace);
                                         endTurn();
                                     }),
              "-" + row);
    EXPECT_EQ(welcome().locales, std::set<std::string>{"fr"});
    // Only the custom row is gone: "fr" belongs to the catalogue and adds no row of its own.
    EXPECT_EQ(content.listItems().size(), PkgLocalization::shared().localizations.size());
    // With a catalogue language selected the row stays, unticked.
    content.localesTableView()->selectRow(rowOf(content, "fr"));
    pressKey(content, Qt::Key_Delete);
    endTurn();
    EXPECT_TRUE(welcome().locales.empty());
    EXPECT_EQ(checkState(content, rowOf(content, "fr")), Qt::Unchecked);
}

TEST_F(ContentFilePaneTest, DropsTakeOneAllowedFileOnALocalizationRow) {
    // HTML is taken, but not shown here: its preview needs the web engine.
    const fs::path html = file("Welcome.html", "<p>Hi</p>");
    const fs::path rtf = file("Welcome.rtf", "{\\rtf1 Hello}");
    const fs::path pdf = file("Welcome.pdf", "%PDF-1.4");
    const fs::path text = file("ReadMe.txt");
    Pane& content = pane();
    const int de = rowOf(content, "de");
    // Both files are of a type the pane takes, so it is their number that gets this drag refused.
    EXPECT_FALSE(content.acceptsDrop(de, *drag({html, text})));
    EXPECT_FALSE(content.acceptsDrop(de, *drag({pdf})));
    EXPECT_FALSE(content.acceptsDrop(de, *drag({scratchFolder() / "gone.html"})));
    // Valid rows run from 0 to size - 1. This line and the next try the first index outside each
    // end.
    EXPECT_FALSE(content.acceptsDrop(-1, *drag({html})));
    EXPECT_FALSE(content.acceptsDrop(static_cast<int>(content.listItems().size()), *drag({html})));
    // The same file and row as in the refusals above, now accepted, so those came from the count,
    // type, missing file or row being tested.
    EXPECT_TRUE(content.acceptsDrop(de, *drag({html})));
    // acceptsDrop() only answers a question; the document is edited by performDrop().
    EXPECT_EQ(undoCount(), 0u);

    // An unsaved project stores the absolute path.
    ASSERT_TRUE(content.performDrop(de, *drag({rtf})));
    endTurn();
    EXPECT_EQ(welcome().locales, std::set<std::string>{"de"});
    EXPECT_EQ(welcome().fileByLocale.at("de").path, rtf.string());
    EXPECT_EQ(content.selectedCode(), "de");
    EXPECT_EQ(content.contentPreviewView()->url(), QString::fromStdString(rtf.string()));
    // A drop brings the code and its file together, so it is a single undo step, where ticking the
    // box takes two.
    EXPECT_EQ(undoCount(), 1u);
}

TEST_F(ContentFilePaneTest, DropOnASavedProjectIsRelativeToItsFolder) {
    const fs::path project = scratchFolder() / "Project.cratewright";
    // Copying the example into the scratch folder makes that the project's folder, with ReadMe.txt
    // right beside it.
    fs::copy_file(exampleDocument(), project);
    ASSERT_NO_THROW(m_document->readFrom(project, PIDocument::kTypeName));
    const fs::path text = file("ReadMe.txt");
    Pane& content = pane();
    ASSERT_TRUE(content.performDrop(rowOf(content, "de"), *drag({text})));
    endTurn();
    // The stored path is relative to the project, just "ReadMe.txt", while url() on the next line
    // resolves it back to the full location.
    EXPECT_EQ(welcome().fileByLocale.at("de").path, "ReadMe.txt");
    EXPECT_EQ(welcome().fileByLocale.at("de").url(), text);
    // Loading the project added no undo step, so the drop is the only one.
    EXPECT_EQ(undoCount(), 1u);
}

TEST_F(ContentFilePaneTest, MixedFileTypesWarnAfterTheCommitAndTurnKindsRed) {
    useScriptedDialogs();
    const fs::path rtf = file("en.rtf", "{\\rtf1 Hello}");
    // A plain text file, so "fr" differs in type from the RTF already set for "en".
    const fs::path html = file("fr.txt", "Bonjour");
    welcome().locales = {"en"};
    welcome().fileByLocale.emplace("en", PkgFileReference(rtf.string()));
    Pane& content = pane();
    // "fr" isn't ticked yet. Selecting its row is enough to enable the file control, and sending a
    // file through it sets the file for that language.
    content.localesTableView()->selectRow(rowOf(content, "fr"));
    settle();
    EXPECT_TRUE(content.fileReferenceControl()->isEnabled());
    content.fileReferenceControl()->setFileReferenceAndSendAction(PkgFileReference(html.string()));
    endTurn();
    // The warning doesn't take the edit back; the mismatch stays in the document for the user to
    // resolve.
    EXPECT_EQ(welcome().fileByLocale.at("fr").url(), html) << "the file stays set";
    ASSERT_EQ(m_dialogs->asked().size(), 1u);
    EXPECT_EQ(m_dialogs->asked()[0].kind, Kind::alert);
    EXPECT_EQ(
        m_dialogs->asked()[0].text,
        QStringLiteral("\"fr.txt\" does not have the same file type as other localizations."));
    EXPECT_EQ(m_dialogs->asked()[0].informativeText,
              QStringLiteral(
                  "All localizations must have the same file type before building the installer."));
    // Both rows turn red, not just the one added last, since neither type counts as the right one.
    EXPECT_EQ(cell(content, rowOf(content, "en"), 1).data(Qt::ForegroundRole).value<QColor>(),
              QColor(Qt::red));
    EXPECT_EQ(cell(content, rowOf(content, "fr"), 1).data(Qt::ForegroundRole).value<QColor>(),
              QColor(Qt::red));

    // The same file sent again (as a field that lost the focus to the alert would) neither edits
    // the document nor asks again.
    const int changes = m_document->changeCount();
    content.fileReferenceControl()->setFileReferenceAndSendAction(PkgFileReference(html.string()));
    endTurn();
    EXPECT_EQ(m_dialogs->asked().size(), 1u);
    EXPECT_EQ(m_document->changeCount(), changes);

    // Removing the file through the control warns no more.
    content.fileReferenceControl()->setFileReferenceAndSendAction(std::nullopt);
    endTurn();
    // Clearing the file takes "fr" out of the locales too, rather than leaving a ticked language
    // without a file.
    EXPECT_EQ(welcome().locales, std::set<std::string>{"en"});
    EXPECT_EQ(m_dialogs->asked().size(), 1u);
}

TEST_F(ContentFilePaneTest, ScreenshotWithTheExample) {
    ASSERT_NO_THROW(m_document->readFrom(exampleDocument(), PIDocument::kTypeName));
    Pane& content = pane();
    // A fixed size keeps the layout in the picture from depending on the window's default.
    m_window->resize(1200, 760);
    content.localesTableView()->selectRow(rowOf(content, "en"));
    settle();
    // The example's welcome is RTF: a text preview, which needs no web engine offscreen.
    EXPECT_EQ(content.contentPreviewView()->shown(), InstallerContentPreviewView::Shown::text);
    EXPECT_EQ(kindText(content, rowOf(content, "en")), QStringLiteral("rtf"));
    // The helper's result must not be empty, so a picture that could not be saved fails the test.
    EXPECT_FALSE(
        ov::test::saveScreenshot(*m_window, QStringLiteral("content-file-pane")).isEmpty());

    // A ticked language without its file shows the warning mark.
    useScriptedDialogs();
    // Adding a code opens the chooser. No answer is queued for it, so it is cancelled and "de"
    // stays in the document without a file.
    content.addCustomLocalizationCode(QStringLiteral("de"));
    endTurn();
    EXPECT_TRUE(showsMissingMark(content, rowOf(content, "de")));
    EXPECT_FALSE(
        ov::test::saveScreenshot(*m_window, QStringLiteral("content-file-pane-missing")).isEmpty());
}

} // namespace
} // namespace cw::test
