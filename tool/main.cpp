#include "tool/interruption.h"
#include "tool/tool_commands.h"

#include <string>
#include <vector>

int main(int argc, char** argv) {
    // First, so an interruption during start-up waits for the build's guard (see interruption.h).
    cw::holdInterruptions();
    cw::ignoreBrokenPipes();
    return cw::runTool(std::vector<std::string>(argv, argv + argc));
}
