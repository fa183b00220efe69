#include "platform/tools/tool_main.h"

#include <iostream>

namespace cw::tools {

int runTool(std::string_view toolName, std::string_view usage, int argc, char** argv,
            const std::function<int(const std::vector<std::string>& arguments)>& body) {
    std::vector<std::string> arguments(argv + 1, argv + argc);
    for (const std::string& argument : arguments) {
        if (argument == "--help" || argument == "-h") {
            std::cout << usage;
            return 0;
        }
    }
    try {
        return body(arguments);
    } catch (const UsageError& error) {
        std::cerr << toolName << ": " << error.what() << "\n" << usage;
    } catch (const std::exception& error) {
        std::cerr << toolName << ": " << error.what() << "\n";
    }
    return 1;
}

} // namespace cw::tools
