/*
 * Runs a tool's body and turns its outcome into an exit status, with the ToolFrame deciding
 * prefixes, streams and statuses. Help is answered before the body starts; after that, whatever
 * standard exception the body throws is reported here.
 */
#include "platform/tools/tool_main.h"

#include <algorithm>
#include <iostream>

namespace cw::tools {

int runTool(const ToolFrame& frame, int argc, char** argv,
            const std::function<int(const std::vector<std::string>& arguments)>& body) {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    // Help arguments match at any position, even as an option's value. A tool that hands arguments
    // on to another program needs an empty list, as xcrun has.
    for (const std::string& argument : arguments) {
        if (std::find(frame.helpArguments.begin(), frame.helpArguments.end(), argument) !=
            frame.helpArguments.end()) {
            std::cout << frame.usage;
            return 0;
        }
    }
    const std::string ownName = std::string(frame.name) + ": ";
    const auto fail = [&](const std::string& message, int status) {
        std::ostream& stream =
            frame.failureStream == OutputStream::standardOutput ? std::cout : std::cerr;
        stream << frame.failurePrefix.value_or(ownName) << message << std::endl;
        return status;
    };
    try {
        return body(arguments);
    } catch (const UsageError& error) {
        // Puts what the body already printed ahead of the error text when both streams share a
        // destination.
        std::cout.flush();
        if (*error.what() != '\0')
            std::cerr << frame.usagePrefix.value_or(ownName) << error.what() << "\n";
        std::cerr << frame.usage;
        return frame.usageStatus;
    } catch (const ToolFailure& failure) {
        // This handler must precede the general one, which would replace the failure's own status
        // with the frame's.
        return fail(failure.what(), failure.status());
    } catch (const std::exception& error) {
        return fail(error.what(), frame.failureStatus);
    }
}

} // namespace cw::tools
