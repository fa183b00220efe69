// A tools folder for the notarization and verification tests: our real xcrun, and scripted
// notarytool, stapler and spctl that print recorded outputs and write down how they were called;
// and what those tests look for in the errors and the log.
#pragma once

#include "app/build/build_error.h"
#include "app/build/pi_task.h"
#include "build_test_support.h"

#include <filesystem>
#include <string>

namespace cw::testing_support {

class FakeNotaryTools {
public:
    FakeNotaryTools() {
        std::filesystem::create_symlink(std::filesystem::path(CW_TOOLS_OUTPUT_DIR) / "xcrun",
                                        m_folder / "xcrun");
        // The task runner's heartbeat line "..." could land anywhere in the exact log texts the
        // tests compare: let one run take the process's first heartbeat, and hold off the next.
        PITask::Intervals quiet;
        quiet.heartbeat = std::chrono::hours(24);
        PITask::setIntervals(quiet);
        PITask first;
        first.executeCommand("/bin/true", {}, std::nullopt, nullptr, nullptr, false);
    }
    ~FakeNotaryTools() { PITask::setIntervals(PITask::Intervals{}); }
    FakeNotaryTools(const FakeNotaryTools&) = delete;
    FakeNotaryTools& operator=(const FakeNotaryTools&) = delete;

    // Makes `tool` answer its first argument `subcommand` ("submit", "log", "staple",
    // "--status", "--assess") with these texts on standard output and standard error, exiting
    // with `status`. A subcommand without an answer prints nothing and exits 0.
    void answer(const std::string& tool, const std::string& subcommand, const std::string& out,
                const std::string& err = {}, int status = 0) {
        const std::string key = tool + "-" + subcommand;
        writeFile(m_folder / (key + ".out"), out);
        writeFile(m_folder / (key + ".err"), err);
        writeFile(m_folder / (key + ".status"), std::to_string(status));
        install(tool);
    }

    // Puts `tool` in the folder, answering nothing yet.
    void install(const std::string& tool) {
        const std::string dir = m_folder.path().string();
        writeScript(m_folder / tool, "echo \"" + tool + " $*\" >> '" + dir +
                                         "/calls.log'\n"
                                         "key='" +
                                         dir + "/" + tool +
                                         "-'\"$1\"\n"
                                         "[ -f \"$key.out\" ] && cat \"$key.out\"\n"
                                         "[ -f \"$key.err\" ] && cat \"$key.err\" >&2\n"
                                         "exit $(cat \"$key.status\" 2>/dev/null || echo 0)");
    }

    // Every call of a fake tool so far, one line each: the tool's name and its arguments.
    [[nodiscard]] std::string calls() const { return readFile(m_folder / "calls.log"); }

    [[nodiscard]] const std::filesystem::path& path() const { return m_folder.path(); }

private:
    TempDir m_folder;
    ScopedEnvironment m_toolsDir{"CRATEWRIGHT_TOOLS_DIR", m_folder.path().string()};
};

// Runs `step`, expecting it to throw a BuildError, which it returns.
template <typename Step> BuildError buildErrorOf(Step step) {
    try {
        step();
    } catch (const BuildError& error) {
        return error;
    }
    ADD_FAILURE() << "no error thrown";
    return BuildError::generic({});
}

// The block BuildLog::logOutput() writes for `text`, after the line before it.
inline std::string outputBlock(const std::string& text) {
    std::string block = "\n\n>\t\n";
    std::size_t start = 0;
    while (true) {
        std::size_t end = text.find('\n', start);
        block += ">\t " + text.substr(start, end == std::string::npos ? end : end - start) + "\n";
        if (end == std::string::npos) {
            break;
        }
        start = end + 1;
    }
    return block + ">\t\n";
}

// The rule of "~" around the tool output of a failure.
inline std::string tildeRule() {
    return std::string(61, '~') + "\n";
}

} // namespace cw::testing_support
