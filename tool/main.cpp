#include "tool/interruption.h"
#include "tool/tool_commands.h"

#include <string>
#include <vector>

int main(int argc, char** argv) {
    cw::ignoreBrokenPipes();
    return cw::runTool(std::vector<std::string>(argv, argv + argc));
}
