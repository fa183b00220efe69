#include "foundation/bundle.h"
#include "foundation/crash_report_writer.h"
#include "tool/interruption.h"
#include "tool/tool_commands.h"

#include <string>
#include <vector>

int main(int argc, char** argv) {
    // First, so an interruption during start-up waits for the build's guard (see interruption.h).
    cw::holdInterruptions();
    cw::ignoreBrokenPipes();
    // A crash leaves a report that the application offers to send at its next launch.
    const ov::Bundle& bundle = ov::Bundle::main();
    const std::string identifier =
        bundle.bundleIdentifier().value_or("com.orvanegroup.cratewright.tool");
    (void)ov::installCrashReportWriter(ov::crashReportsFolder(identifier), "cratewright",
                                       "Process: cratewright\nIdentifier: " + identifier +
                                           "\nVersion: " + bundle.bundleVersion().value_or("?") +
                                           "\n");
    return cw::runTool(std::vector<std::string>(argv, argv + argc));
}
