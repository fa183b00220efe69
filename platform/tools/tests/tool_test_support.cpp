/*
 * Resolves a tool's name to its path in the compiled-in output folder.
 */
#include "platform/tools/tests/tool_test_support.h"

namespace cw::tools::testing {

std::filesystem::path toolPath(const std::string& name) {
    return std::filesystem::path(CW_TOOLS_OUTPUT_DIR) / name;
}

} // namespace cw::tools::testing
