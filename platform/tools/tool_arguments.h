// Command-line parsing shared by our packaging tools: a leading subcommand where a tool has one,
// options that take a value ("--key value"), flags ("--wait", "-v"), repeatable options and
// positional arguments, in any order. "--" ends the options; every argument after it is
// positional.
//
// An argument is an option when it starts with "-" and is longer than that; "-" alone is
// positional. A value option takes the next argument whatever it looks like. With grouped short
// options, "-tf" stands for "-t -f", and each letter that takes a value takes the next argument
// in turn.
//
// Any thread. Throws UsageError for a missing or unknown subcommand, an unknown option, an option
// without its value, or a value option given twice that is neither repeatable nor replaceable; the
// texts of those errors are the syntax's (ArgumentErrorTexts).
#pragma once

#include "platform/tools/tool_main.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace cw::tools {

struct OptionSpec {
    // The spellings the option is known by; the first names it in ToolArguments' lookups.
    std::vector<std::string> names{};
    bool takesValue = false;
    bool repeatable = false;
    // Given again, the later value replaces the earlier one (as these tools always did).
    bool laterReplaces = false;

    [[nodiscard]] static OptionSpec flag(std::vector<std::string> names);
    [[nodiscard]] static OptionSpec value(std::vector<std::string> names);
    [[nodiscard]] static OptionSpec repeatedValue(std::vector<std::string> names);
    [[nodiscard]] static OptionSpec replaceableValue(std::vector<std::string> names);
};

struct SubcommandSpec {
    std::string name{};
    // Accepted after this subcommand only, besides the syntax's own options.
    std::vector<OptionSpec> options{};
};

// The usage-error texts; "{}" stands for the option or subcommand as typed. An empty text gives
// a UsageError without a message (the frame prints the usage alone).
struct ArgumentErrorTexts {
    std::string missingSubcommand = "a command is required";
    std::string unknownSubcommand = "unknown command {}";
    std::string unknownOption = "unknown option {}";
    std::string missingValue = "{} needs a value";
    std::string repeatedOption = "{} given twice";

    // One text for every error, for a tool that answers any malformed command line alike.
    [[nodiscard]] static ArgumentErrorTexts uniform(const std::string& text);
};

struct CommandLineSyntax {
    // Accepted everywhere on the command line.
    std::vector<OptionSpec> options{};
    // When not empty, the first argument names one of these, whatever it looks like.
    std::vector<SubcommandSpec> subcommands{};
    bool groupedShortOptions = false;
    // The first positional argument ends the options: it and everything after it are
    // positional, as for a command that hands the rest of its command line on.
    bool optionsEndAtFirstPositional = false;
    ArgumentErrorTexts errors{};
};

class ToolArguments {
public:
    ToolArguments(const std::vector<std::string>& arguments, const CommandLineSyntax& syntax);

    // Empty when the syntax has no subcommands.
    [[nodiscard]] const std::string& subcommand() const { return m_subcommand; }
    // Options are looked up by the first of their names.
    [[nodiscard]] std::optional<std::string> value(const std::string& option) const;
    [[nodiscard]] std::vector<std::string> values(const std::string& option) const;
    [[nodiscard]] bool has(const std::string& option) const;
    // How often the option was given: -vvv counts 3.
    [[nodiscard]] int count(const std::string& option) const;
    [[nodiscard]] const std::vector<std::string>& positionals() const { return m_positionals; }

private:
    std::string m_subcommand;
    // Every option given, in order, by its first name; flags have empty values.
    std::multimap<std::string, std::string> m_options;
    std::vector<std::string> m_positionals;
};

// The time SOURCE_DATE_EPOCH sets for a reproducible build (seconds since 1970), when the
// environment sets it; throws std::runtime_error when it is set to anything but such a number.
[[nodiscard]] std::optional<std::int64_t> sourceDateEpoch();

} // namespace cw::tools
