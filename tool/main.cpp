#include "tool/tool_commands.h"

#include <string>
#include <vector>

int main(int argc, char** argv) {
    return cw::runTool(std::vector<std::string>(argv, argv + argc));
}
