/*
 * Parses an argument vector against a CommandLineSyntax and answers lookups on the result. The
 * constructor does all the work in one pass from left to right and throws a UsageError at the
 * first problem, so an object that exists holds a command line that was accepted. Each option is
 * stored under the first of its names whichever spelling was typed, and the lookup methods expect
 * that name. sourceDateEpoch() stands apart and reads only the environment.
 */
#include "platform/tools/tool_arguments.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <stdexcept>
#include <utility>

namespace cw::tools {

namespace {

// The error text with "{}" standing for what was typed.
UsageError usageError(const std::string& text, const std::string& typed) {
    std::string message = text;
    // Only the first "{}" is replaced: "{} needs a value" with "-f" typed becomes "-f needs a
    // value". A text without the mark, such as an empty one, is used as it is.
    if (const auto mark = message.find("{}"); mark != std::string::npos)
        message.replace(mark, 2, typed);
    return UsageError(message);
}

const OptionSpec* findOption(const std::vector<const OptionSpec*>& options,
                             const std::string& typed) {
    // The first match wins, so where spellings clash the syntax's own options come before the
    // subcommand's, which are appended after them.
    for (const OptionSpec* option : options) {
        if (std::find(option->names.begin(), option->names.end(), typed) != option->names.end())
            return option;
    }
    return nullptr;
}

} // namespace

// One initialiser for each field, in order; a field added to the struct keeps its default text
// here unless this list grows too.
ArgumentErrorTexts ArgumentErrorTexts::uniform(const std::string& text) {
    return {text, text, text, text, text};
}

OptionSpec OptionSpec::flag(std::vector<std::string> names) {
    return {.names = std::move(names)};
}

OptionSpec OptionSpec::value(std::vector<std::string> names) {
    return {.names = std::move(names), .takesValue = true};
}

OptionSpec OptionSpec::repeatedValue(std::vector<std::string> names) {
    return {.names = std::move(names), .takesValue = true, .repeatable = true};
}

OptionSpec OptionSpec::replaceableValue(std::vector<std::string> names) {
    return {.names = std::move(names), .takesValue = true, .laterReplaces = true};
}

ToolArguments::ToolArguments(const std::vector<std::string>& arguments,
                             const CommandLineSyntax& syntax) {
    const ArgumentErrorTexts& texts = syntax.errors;
    // These point into syntax, which outlives the constructor; the members keep only copies of
    // strings.
    std::vector<const OptionSpec*> options;
    for (const OptionSpec& option : syntax.options)
        options.push_back(&option);
    std::size_t i = 0;
    if (!syntax.subcommands.empty()) {
        if (arguments.empty())
            throw usageError(texts.missingSubcommand, "");
        // An option typed ahead of the subcommand is therefore reported as an unknown subcommand.
        const auto subcommand =
            std::find_if(syntax.subcommands.begin(), syntax.subcommands.end(),
                         [&](const SubcommandSpec& spec) { return spec.name == arguments[0]; });
        if (subcommand == syntax.subcommands.end())
            throw usageError(texts.unknownSubcommand, arguments[0]);
        m_subcommand = subcommand->name;
        for (const OptionSpec& option : subcommand->options)
            options.push_back(&option);
        i = 1;
    }

    // Records one option and moves the shared index i past any value it takes. That is how grouped
    // letters take their values in turn: for {"-Cf", "out", "a.xar"}, C takes "out" and leaves i
    // at 1, then f takes "a.xar" and leaves i at 2.
    const auto take = [&](const OptionSpec& option, const std::string& typed) {
        const std::string& name = option.names.front();
        if (!option.takesValue) {
            // Each use adds another empty entry, which is what count() counts.
            m_options.emplace(name, std::string());
            return;
        }
        if (i + 1 >= arguments.size())
            throw usageError(texts.missingValue, typed);
        // The multimap would keep both values, so the earlier one is erased first: "-f a -f b"
        // leaves only b.
        if (option.laterReplaces)
            m_options.erase(name);
        else if (!option.repeatable && m_options.contains(name))
            throw usageError(texts.repeatedOption, typed);
        m_options.emplace(name, arguments[++i]);
    };

    bool optionsEnded = false;
    for (; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (optionsEnded || argument.size() < 2 || argument[0] != '-') {
            m_positionals.push_back(argument);
            optionsEnded = optionsEnded || syntax.optionsEndAtFirstPositional;
            continue;
        }
        // Only the first "--" is dropped. A later one meets optionsEnded above and is kept as a
        // positional.
        if (argument == "--") {
            optionsEnded = true;
            continue;
        }
        // The whole argument is tried before it is split, so a long spelling with a single dash,
        // such as "-find", is not read as a group of letters.
        if (const OptionSpec* option = findOption(options, argument)) {
            take(*option, argument);
            continue;
        }
        if (!syntax.groupedShortOptions || argument[1] == '-')
            throw usageError(texts.unknownOption, argument);
        // Every letter must be an option before any is taken.
        std::vector<std::pair<const OptionSpec*, std::string>> group;
        for (std::size_t k = 1; k < argument.size(); ++k) {
            std::string letter = {'-', argument[k]};
            const OptionSpec* option = findOption(options, letter);
            if (option == nullptr)
                throw usageError(texts.unknownOption, argument);
            group.emplace_back(option, std::move(letter));
        }
        for (const auto& [option, letter] : group)
            take(*option, letter);
    }
}

// A flag that was given yields an empty string, not nullopt. For a repeatable option use values(),
// since find() does not promise which of several equal keys it returns.
std::optional<std::string> ToolArguments::value(const std::string& option) const {
    const auto found = m_options.find(option);
    if (found == m_options.end())
        return std::nullopt;
    return found->second;
}

std::vector<std::string> ToolArguments::values(const std::string& option) const {
    std::vector<std::string> out;
    // A multimap keeps equal keys in insertion order, so the values come out in command-line
    // order.
    for (auto [it, end] = m_options.equal_range(option); it != end; ++it)
        out.push_back(it->second);
    return out;
}

bool ToolArguments::has(const std::string& option) const {
    return m_options.contains(option);
}

int ToolArguments::count(const std::string& option) const {
    return static_cast<int>(m_options.count(option));
}

std::optional<std::int64_t> sourceDateEpoch() {
    const char* value = std::getenv("SOURCE_DATE_EPOCH");
    if (value == nullptr || *value == '\0')
        return std::nullopt;
    const std::string text = value;
    std::int64_t seconds = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
    // from_chars stops at the first character that does not fit, so "12x" parses as 12 and is
    // caught by the end check. A number too large for 64 bits sets error, and "-5" parses but is
    // negative.
    if (error != std::errc() || end != text.data() + text.size() || seconds < 0)
        throw std::runtime_error(
            "SOURCE_DATE_EPOCH must be a number of seconds since 1970, not \"" + text + "\"");
    return seconds;
}

} // namespace cw::tools
