#include "testing/run_command.h"

#include "foundation/child_process.h"
#include "testing/test_files.h"

#include <cstdlib>
#include <sstream>
#include <unistd.h>

namespace cw::testing {

CommandResult runCommand(const std::vector<std::string>& arguments, const CommandOptions& options) {
    ov::ProcessOptions process;
    process.executable = arguments.at(0);
    process.arguments.assign(arguments.begin() + 1, arguments.end());
    process.environmentOverlay = options.environment;
    process.standardInput = options.inputFile.empty() ? options.input : readFile(options.inputFile);
    CommandResult result;
    try {
        const ov::ProcessResult ran = ov::runProcess(process);
        result = {ran.status, ran.stdoutText, ran.stderrText};
    } catch (const std::exception& error) {
        return {127, "", error.what()};
    }
    if (!options.outputFile.empty()) {
        writeFile(options.outputFile, result.outputText);
        result.outputText.clear();
    }
    return result;
}

bool commandExists(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::stringstream folders(path ? path : "");
    std::string folder;
    while (std::getline(folders, folder, ':'))
        if (!folder.empty() && ::access((folder + "/" + name).c_str(), X_OK) == 0)
            return true;
    return false;
}

} // namespace cw::testing
