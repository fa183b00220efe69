// Drives the application's real windows on a document of many files and prints what each step
// took, one "name value" pair per line, for bench/app-windows/run.py. Measures; asserts nothing.
//
//   bench_app_windows generate FOLDER FILES COMPONENTS   a document FOLDER/Bench.cratewright whose
//                                                        first component holds half the files
//   bench_app_windows document DOC                       open, show the payload, add, save, undo
//   bench_app_windows build DOC PACKAGE                  a build from the window; the worst stall,
//                                                        then until the window shows the whole log
//   bench_app_windows script FILE KEYS                   typing in the script editor
//   bench_app_windows startup                            the first document window's first
//                                                        frame, then exit
//   bench_app_windows startup-sheet                      the same to its template sheet's
#include "app/build/build_process.h"
#include "app/document/pi_doc_template_chooser.h"
#include "app/document/pi_document.h"
#include "app/model/pkg_installer.h"
#include "app/script-editor/code_doc_editor_view_controller.h"
#include "app/script-editor/code_doc_window_controller.h"
#include "app/script-editor/code_document.h"
#include "app/script-editor/source_text_view.h"
#include "app/script-editor/syntax_highlighter.h"
#include "app/shell/build_progress_panel.h"
#include "app/shell/pi_doc_build_session.h"
#include "app/shell/pi_doc_main_sidebar_view_controller.h"
#include "app/shell/pi_doc_window_controller.h"
#include "appkit/after_first_frame.h"
#include "appkit/application_style.h"
#include "appkit/document_controller.h"
#include "appkit/first_paint_preparation.h"
#include "appkit/main_queue_driver.h"
#include "appkit/tests/scripted_dialogs.h"
#include "appkit/web/web_engine_setup.h"
#include "appkit/workspace.h"
#include "foundation/main_queue.h"
#include "foundation/undo_manager.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <string>

namespace fs = std::filesystem;
using namespace cw;

namespace {

void report(const std::string& name, double value) {
    std::printf("%s %.3f\n", name.c_str(), value);
    std::fflush(stdout);
}

double residentMiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stod(line.substr(6)) / 1024.0;
    }
    return 0;
}

// Runs Qt's events (the main queue runs inside them) until nothing is pending.
void settle() {
    for (int turn = 0; turn < 3; ++turn)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    ov::UndoManager::endAutomaticGroups();
}

// Milliseconds that `step` and the events it leaves behind take.
double timed(const std::function<void()>& step) {
    QElapsedTimer timer;
    timer.start();
    step();
    settle();
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

// Runs the event loop until `done` holds; returns the longest gap between two ticks of a
// 5 ms timer (the worst time the loop could not answer), in milliseconds.
double runMeasuringStalls(const std::function<bool()>& done) {
    QEventLoop loop;
    QTimer tick;
    tick.setInterval(5);
    QElapsedTimer since;
    double worst = 0;
    since.start();
    QObject::connect(&tick, &QTimer::timeout, [&] {
        worst = std::max(worst, static_cast<double>(since.nsecsElapsed()) / 1e6 - 5);
        since.restart();
        if (done())
            loop.quit();
    });
    tick.start();
    loop.exec();
    return worst;
}

int generate(const fs::path& folder, int files, int components) {
    fs::create_directories(folder / "payload");
    std::vector<PkgComponent> list;
    const int firstShare = files / 2;
    int next = 0;
    for (int c = 0; c < components; ++c) {
        PkgComponent component;
        component.uid = "c" + std::to_string(c);
        component.name = "Component " + std::to_string(c);
        const int count = c == 0 ? firstShare
                                 : (files - firstShare) / (components - 1) +
                                       (c <= (files - firstShare) % (components - 1) ? 1 : 0);
        const fs::path sub = folder / "payload" / component.uid;
        fs::create_directories(sub);
        for (int f = 0; f < count; ++f, ++next) {
            const std::string name = "file" + std::to_string(next) + ".txt";
            std::ofstream(sub / name) << name << '\n';
            component.files.emplace_back("f" + std::to_string(next),
                                         PkgFileReference("payload/" + component.uid + "/" + name),
                                         "/Library/Bench");
        }
        list.push_back(std::move(component));
    }
    PkgInstaller installer;
    installer.setName("Bench");
    installer.setComponents(std::move(list));
    installer.write(folder / "Bench.cratewright");
    std::ofstream(folder / "added.txt") << "added\n";
    return 0;
}

struct Window {
    std::unique_ptr<cw::PIDocument> document = std::make_unique<cw::PIDocument>();
    PIDocWindowController* window = nullptr;
};

int documentSteps(const fs::path& path) {
    const double before = residentMiB();
    Window w;
    report("open_ms", timed([&] {
               w.document->readFrom(path, cw::PIDocument::kTypeName);
               w.document->showWindows();
               w.window = static_cast<PIDocWindowController*>(w.document->window());
           }));
    PIDocMainSidebarViewController& sidebar = *w.window->mainSidebarViewController();
    const PkgComponent& first = w.document->installer().components().front();
    const std::string firstUID = first.uid;
    const std::string firstFile = first.files.front().uid;
    report("show_pane_ms", timed([&] {
               const auto& items = sidebar.listItems().items;
               for (std::size_t row = 0; row < items.size(); ++row) {
                   const auto* file = std::get_if<sidebar::File>(&items[row]);
                   if (file && file->fileUID == firstFile) {
                       sidebar.selectRows({static_cast<int>(row)});
                       break;
                   }
               }
           }));
    report("memory_mib", residentMiB() - before);
    // The choices of every component: a list of their boxes and one of their descriptions.
    report("show_choices_ms", timed([&] {
               const auto& items = sidebar.listItems().items;
               const auto found =
                   std::find(items.begin(), items.end(), sidebar::ListItem(sidebar::Choices{}));
               sidebar.selectRows({static_cast<int>(found - items.begin())});
               settle();
           }));
    report("add_file_ms", timed([&] {
               std::vector<PkgComponentFile> files =
                   w.document->installer().component(firstUID)->files;
               // As the payload list adds a dropped file: relative to the document's folder.
               files.emplace_back(PkgFileReference::relativeTo(path.parent_path() / "added.txt",
                                                               w.document->documentFolderURL()));
               files.back().destination = "/Library/Bench";
               w.document->editor().replaceFiles(firstUID, std::move(files), {});
               settle(); // the panes show the edit at the end of the turn
           }));
    report("save_ms", timed([&] { w.document->saveDocument(); }));
    report("undo_ms", timed([&] {
               w.document->undoManager().undo();
               settle();
           }));
    report("save_unedited_ms", timed([&] {
                                   w.document->saveDocument();
                                   w.document->saveDocument();
                               }) / 2);
    return 0;
}

int buildSteps(const fs::path& path, const fs::path& package) {
    Window w;
    w.document->readFrom(path, cw::PIDocument::kTypeName);
    w.document->showWindows();
    w.window = static_cast<PIDocWindowController*>(w.document->window());
    settle();
    auto* dialogs = new ov::ScriptedDialogs;
    ov::Dialogs::setShared(std::unique_ptr<ov::Dialogs>(dialogs));
    dialogs->answer(ov::ScriptedDialogs::SaveAnswer{QString::fromStdString(package.string())});
    QElapsedTimer timer;
    timer.start();
    w.window->buildSession().build();
    report("build_click_ms", static_cast<double>(timer.nsecsElapsed()) / 1e6);
    const double stall = runMeasuringStalls([&] {
        BuildProcess* build = w.window->buildSession().buildProcess();
        return build && isFinal(build->status());
    });
    report("build_s", static_cast<double>(timer.nsecsElapsed()) / 1e9);
    report("build_worst_stall_ms", stall);
    report("build_ok",
           w.window->buildSession().buildProcess()->status() == BuildProcessStatus::done ? 1 : 0);
    // The window may still be taking in the log's backlog: until it shows the whole log, with the
    // event loop's worst stall meanwhile.
    const std::string log = w.window->buildSession().buildProcess()->buildLog().output();
    const auto lines = static_cast<int>(std::count(log.begin(), log.end(), '\n')) + 1;
    const QTextDocument* shown =
        w.window->buildSession().buildProgressPanel()->progressVC()->logTextView()->document();
    const double tailStall = runMeasuringStalls([&] { return shown->blockCount() >= lines; });
    report("build_log_lines", lines);
    report("build_log_shown_s", static_cast<double>(timer.nsecsElapsed()) / 1e9);
    report("build_log_worst_stall_ms", tailStall);
    return 0;
}

int scriptSteps(const fs::path& path, int keys) {
    std::unique_ptr<ov::CodeDocument> document;
    report("script_open_ms", timed([&] {
               document =
                   ov::CodeDocument::open(path, ov::CodeDocument::CodeDocumentKind::installScript);
               document->makeWindowControllers();
               document->showWindows();
           }));
    ov::VXSourceTextView* view = document->windowController()->textView();
    view->setFocus();
    view->moveCursor(QTextCursor::End);
    settle();
    const auto typeKeys = [&](const char* prefix) {
        double worst = 0;
        double total = 0;
        for (int key = 0; key < keys; ++key) {
            const double ms = timed([&] {
                QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
                QKeyEvent release(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier,
                                  QStringLiteral("a"));
                QCoreApplication::sendEvent(view, &press);
                QCoreApplication::sendEvent(view, &release);
            });
            worst = std::max(worst, ms);
            total += ms;
        }
        report(std::string(prefix) + "key_mean_ms", total / keys);
        report(std::string(prefix) + "key_worst_ms", worst);
    };
    typeKeys("");
    // The autosave after the pause in typing, and any highlighting still running.
    QElapsedTimer waiting;
    waiting.start();
    const double stall = runMeasuringStalls(
        [&] { return waiting.elapsed() > ov::CodeDocument::kAutosaveDelayMilliseconds + 1500; });
    report("script_idle_worst_stall_ms", stall);
    // Once a long script is coloured in full (in slices after opening).
    const ov::SyntaxHighlighter* colours =
        document->windowController()->editor()->textHighlighter();
    QElapsedTimer colouring;
    colouring.start();
    const double colouringStall =
        runMeasuringStalls([&] { return !colours || !colours->isColouringInSlices(); });
    report("script_colouring_rest_ms", static_cast<double>(colouring.elapsed()));
    report("script_colouring_worst_stall_ms", colouringStall);
    typeKeys("coloured_");
    document->close();
    document.release(); // the document controller owns a closed document's teardown
    return 0;
}

// Process start to the first document window's first frame (or, with `toTheSheet`, its template
// sheet's), then exit at once: what comes after is not start-up.
int startup(bool toTheSheet) {
    auto& controller = ov::DocumentController::shared();
    registerProjectDocumentType(controller);
    auto* document = static_cast<PIDocument*>(controller.openUntitledDocument());
    const auto leave = [] {
        std::fflush(stdout);
        std::_Exit(0);
    };
    QTimer::singleShot(10000, qApp, [] { std::_Exit(1); }); // never shown: no figure
    if (!toTheSheet) {
        ov::afterFirstFrame(document->window(), qApp, leave);
    }
    for (;;) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        PIDocTemplateChooser* chooser = document->templateChooser();
        if (toTheSheet && chooser && chooser->sheetWindow()) {
            ov::afterFirstFrame(chooser->sheetWindow(), qApp, leave);
            toTheSheet = false;
        }
    }
}

} // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "generate" && argc == 5)
        return generate(argv[2], std::stoi(argv[3]), std::stoi(argv[4]));
    if (mode == "startup" || mode == "startup-sheet")
        ov::prepareWebEngine();
    QApplication application(argc, argv);
    ov::installApplicationStyle();
    ov::installFirstPaintPreparation();
    ov::installQtMainQueueDriver();
    ov::Workspace::setShared(std::make_unique<ov::RecordingWorkspace>());
    int status = 2;
    if (mode == "document" && argc == 3)
        status = documentSteps(argv[2]);
    else if (mode == "build" && argc == 4)
        status = buildSteps(argv[2], argv[3]);
    else if (mode == "script" && argc == 4)
        status = scriptSteps(argv[2], std::stoi(argv[3]));
    else if (mode == "startup" || mode == "startup-sheet")
        status = startup(mode == "startup-sheet");
    else
        std::cerr << "usage: see the top of bench/app-windows/app_windows.cpp\n";
    // Leave without tearing the windows down: the measurements are printed.
    std::fflush(stdout);
    std::_Exit(status);
}
