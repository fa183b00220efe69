#include "platform/tools/tool_arguments.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <stdexcept>

namespace cw::tools {

ToolArguments::ToolArguments(const std::vector<std::string>& arguments,
                             std::vector<std::string> valueOptions,
                             std::vector<std::string> repeatable) {
    bool optionsEnded = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& arg = arguments[i];
        if (optionsEnded || !arg.starts_with("--")) {
            m_positionals.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        if (std::find(valueOptions.begin(), valueOptions.end(), arg) == valueOptions.end())
            throw UsageError("unknown option " + arg);
        if (i + 1 >= arguments.size())
            throw UsageError(arg + " needs a value");
        if (m_values.count(arg) &&
            std::find(repeatable.begin(), repeatable.end(), arg) == repeatable.end())
            throw UsageError(arg + " given twice");
        m_values.emplace(arg, arguments[++i]);
    }
}

std::optional<std::string> ToolArguments::value(const std::string& option) const {
    const auto found = m_values.find(option);
    if (found == m_values.end())
        return std::nullopt;
    return found->second;
}

std::vector<std::string> ToolArguments::values(const std::string& option) const {
    std::vector<std::string> out;
    for (auto [it, end] = m_values.equal_range(option); it != end; ++it)
        out.push_back(it->second);
    return out;
}

std::optional<std::int64_t> sourceDateEpoch() {
    const char* value = std::getenv("SOURCE_DATE_EPOCH");
    if (value == nullptr || *value == '\0')
        return std::nullopt;
    const std::string text = value;
    std::int64_t seconds = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
    if (error != std::errc() || end != text.data() + text.size() || seconds < 0)
        throw std::runtime_error(
            "SOURCE_DATE_EPOCH must be a number of seconds since 1970, not \"" + text + "\"");
    return seconds;
}

} // namespace cw::tools
