// Command-line parsing shared by our packaging tools: "--option value" pairs and
// positional arguments, in any order.
//
// Any thread. Throws UsageError for an unknown option, an option without its
// value, or an option given twice.
#pragma once

#include "platform/tools/tool_main.h"

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace cw::tools {

class ToolArguments {
public:
    // `valueOptions` take one value each; `repeatable` of them may be given more than once.
    ToolArguments(const std::vector<std::string>& arguments, std::vector<std::string> valueOptions,
                  std::vector<std::string> repeatable = {});

    [[nodiscard]] std::optional<std::string> value(const std::string& option) const;
    [[nodiscard]] std::vector<std::string> values(const std::string& option) const;
    [[nodiscard]] const std::vector<std::string>& positionals() const { return m_positionals; }

private:
    std::multimap<std::string, std::string> m_values;
    std::vector<std::string> m_positionals;
};

// The time SOURCE_DATE_EPOCH sets for a reproducible build (seconds since 1970), when the
// environment sets it; throws std::runtime_error when it is set to anything but such a number.
[[nodiscard]] std::optional<std::int64_t> sourceDateEpoch();

} // namespace cw::tools
