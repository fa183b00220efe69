/*
 * Checks command line parsing and the frame that runs a tool's body, both through tables of cases.
 * For parsing, outcome() turns a parse or its UsageError into one line of text, so each case is
 * just arguments and an expected string. For the frame, runFrame() calls runTool with the standard
 * streams redirected and returns status, output and error text for comparison. Both helpers go
 * through the public interface only, so the tables describe what a tool's user would see.
 */
#include "platform/tools/tool_arguments.h"
#include "platform/tools/tool_main.h"

#include <functional>
#include <gtest/gtest.h>
#include <iostream>
#include <sstream>
#include <stdexcept>

namespace {

using cw::tools::CommandLineSyntax;
using cw::tools::OptionSpec;
using cw::tools::ToolArguments;

// Every option the parse kept, in the syntax's order, then the positionals after "|":
// "submit: --key=a --wait | x y", or "error: <message>".
std::string outcome(const CommandLineSyntax& syntax, const std::vector<std::string>& arguments) {
    // The constructor does the whole parse and throws UsageError on bad input. Any other exception
    // passes through and fails the test.
    try {
        const ToolArguments parsed(arguments, syntax);
        // Collects the common options first and then those of every subcommand, not just the
        // chosen one. The text therefore follows the syntax and not the command line: "submit
        // --file a --wait x" prints --wait before --file=a. The pointers stay valid because syntax
        // outlives them.
        std::vector<const OptionSpec*> options;
        for (const OptionSpec& option : syntax.options)
            options.push_back(&option);
        for (const auto& subcommand : syntax.subcommands) {
            for (const OptionSpec& option : subcommand.options)
                options.push_back(&option);
        }
        std::string text = parsed.subcommand().empty() ? "" : parsed.subcommand() + ":";
        for (const OptionSpec* option : options) {
            const std::string& name = option->names.front();
            // Holds for each option in every case: count() matches the number of values, and has()
            // is true exactly when the count is above zero.
            EXPECT_EQ(parsed.count(name), static_cast<int>(parsed.values(name).size()));
            EXPECT_EQ(parsed.has(name), parsed.count(name) > 0);
            // A flag has one entry for each time it was given, so "-v --verbose -v" prints
            // --verbose three times. An entry's text is shown only for options that take a value,
            // which keeps "--key=" with an empty value apart from a flag.
            for (const std::string& value : parsed.values(name))
                text += " " + name + (option->takesValue ? "=" + value : "");
        }
        text += " |";
        for (const std::string& positional : parsed.positionals())
            text += " " + positional;
        return text;
    } catch (const cw::tools::UsageError& error) {
        return std::string("error: ") + error.what();
    }
}

TEST(ToolArguments, ParsesOptionsFlagsRepeatsAndPositionalsInAnyOrder) {
    // The three kinds of value option differ when given again: --key is an error, --path keeps all
    // its values in order, and --name keeps the last one. Aliases count as the same option, so "-k
    // a --key b" is a repeat, and the message uses the first name.
    const CommandLineSyntax syntax = {
        .options = {OptionSpec::value({"--key", "-k"}), OptionSpec::repeatedValue({"--path"}),
                    OptionSpec::flag({"--wait"}), OptionSpec::flag({"--verbose", "-v"}),
                    OptionSpec::replaceableValue({"--name", "-n"})}};
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{}, " |"},
        {{"out.pkg", "--key", "a", "--wait"}, " --key=a --wait | out.pkg"},
        // An alias is looked up by the first name; a value is taken whatever it looks like.
        {{"-k", "--wait", "x"}, " --key=--wait | x"},
        {{"--path", "a", "b", "--path", "c"}, " --path=a --path=c | b"},
        {{"-v", "--verbose", "-v"}, " --verbose --verbose --verbose |"},
        {{"--key", ""}, " --key= |"},
        // "-" alone is a positional; "--" ends the options and is dropped once.
        {{"-", "--", "--key", "--", "-v"}, " | - --key -- -v"},
        {{"--key", "a", "--key", "b"}, "error: --key given twice"},
        {{"-k", "a", "--key", "b"}, "error: --key given twice"},
        {{"--name", "a", "-n", "b", "x"}, " --name=b | x"},
        {{"x", "--key"}, "error: --key needs a value"},
        {{"--bogus", "x"}, "error: unknown option --bogus"},
        // Without grouping, letters are one option's name.
        {{"-vv"}, "error: unknown option -vv"},
    };
    for (const auto& [arguments, expected] : cases)
        EXPECT_EQ(outcome(syntax, arguments), expected) << testing::PrintToString(arguments);
}

TEST(ToolArguments, GroupedShortOptionsTakeTheirValuesInTurn) {
    // Only the text for a missing value is replaced, with {} standing for the option's name. The
    // other messages keep their default wording, as the cases for unknown and repeated options
    // show.
    const CommandLineSyntax syntax = {
        .options = {OptionSpec::flag({"--verbose", "-v"}), OptionSpec::flag({"-t"}),
                    OptionSpec::value({"-f"}), OptionSpec::value({"-C"})},
        .groupedShortOptions = true,
        .errors = {.missingValue = "missing {}"}};
    // Letters are read from left to right, and each one that needs a value takes the next unused
    // argument. In "-fC a.xar dir", -f gets a.xar and -C gets dir. One unknown letter rejects the
    // group, and the message quotes it whole, as in -tq. Two dashes never start a group.
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"-tf", "a.xar", "name"}, " -t -f=a.xar | name"},
        {{"-fC", "a.xar", "dir"}, " -f=a.xar -C=dir |"},
        {{"-vvv", "-t"}, " --verbose --verbose --verbose -t |"},
        {{"-tf"}, "error: missing -f"},
        {{"-tq", "x"}, "error: unknown option -tq"},
        {{"--tf"}, "error: unknown option --tf"},
        {{"-f", "a", "-tf", "b"}, "error: -f given twice"},
    };
    for (const auto& [arguments, expected] : cases)
        EXPECT_EQ(outcome(syntax, arguments), expected) << testing::PrintToString(arguments);
}

TEST(ToolArguments, ALeadingSubcommandChoosesItsOwnOptions) {
    // --wait belongs to every subcommand, --file to "submit" alone. "--expand" shows that a
    // subcommand may look like an option.
    const CommandLineSyntax syntax = {
        .options = {OptionSpec::flag({"--wait"})},
        .subcommands = {{.name = "submit", .options = {OptionSpec::value({"--file"})}},
                        {.name = "--expand"}},
        .errors = {.missingSubcommand = "Missing subcommand.",
                   .unknownSubcommand = "Unknown subcommand '{}'.",
                   .unknownOption = "Unknown option '{}'."}};
    // Common options are accepted only after the subcommand: in "--wait submit" the first argument
    // is taken as the subcommand's name and rejected. An option of another subcommand counts as
    // unknown, as --file does after --expand.
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"submit", "--file", "a", "--wait", "x"}, "submit: --wait --file=a | x"},
        // The first argument names the subcommand whatever it looks like.
        {{"--expand", "a", "--wait"}, "--expand: --wait | a"},
        {{"--expand", "--file", "a"}, "error: Unknown option '--file'."},
        {{"--wait", "submit"}, "error: Unknown subcommand '--wait'."},
        {{}, "error: Missing subcommand."},
    };
    for (const auto& [arguments, expected] : cases)
        EXPECT_EQ(outcome(syntax, arguments), expected) << testing::PrintToString(arguments);
}

TEST(ToolArguments, TheFirstPositionalCanEndTheOptions) {
    // uniform("") makes the message empty for the errors tested here, so those cases expect just
    // "error: ".
    const CommandLineSyntax syntax = {.options = {OptionSpec::value({"-f", "--find"})},
                                      .optionsEndAtFirstPositional = true,
                                      .errors = cw::tools::ArgumentErrorTexts::uniform("")};
    // Once "tool" is met, everything after it is a positional, including "--", which is dropped
    // only when it comes before the first positional. In "--find tool" the word is the option's
    // value, so there is no positional at all, and that is no error.
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"tool", "-f", "--", "x", "--bogus"}, " | tool -f -- x --bogus"},
        {{"--find", "tool"}, " -f=tool |"},
        {{"--", "-f"}, " | -f"},
        {{"--bogus", "tool"}, "error: "},
        {{"-f"}, "error: "},
    };
    for (const auto& [arguments, expected] : cases)
        EXPECT_EQ(outcome(syntax, arguments), expected) << testing::PrintToString(arguments);
}

// The frame's output and status for a body, with the standard streams captured.
struct FrameRun {
    // The cases below fill these fields by position, as in {5, "a;b;", ""}, so their order must
    // stay status, output, error.
    int status = 0;
    std::string output;
    std::string error;
};

FrameRun runFrame(const cw::tools::ToolFrame& frame, std::vector<std::string> arguments,
                  const std::function<int(const std::vector<std::string>&)>& body) {
    // Stands in for the program name in argv[0]. The body does not receive it: the "body" case
    // passes a and b and gets back "a;b;". It has to be inserted before the pointers are taken,
    // since inserting may move the strings.
    arguments.insert(arguments.begin(), "tool");
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    std::ostringstream output;
    std::ostringstream error;
    // From here until the buffers are put back, anything written to std::cout or std::cerr lands
    // in the local streams.
    std::streambuf* const savedOutput = std::cout.rdbuf(output.rdbuf());
    std::streambuf* const savedError = std::cerr.rdbuf(error.rdbuf());
    FrameRun run;
    run.status = cw::tools::runTool(frame, static_cast<int>(argv.size()), argv.data(), body);
    // The original buffers must return before this function ends. The local streams are destroyed
    // then, and std::cout would be left writing to a buffer that is gone.
    std::cout.rdbuf(savedOutput);
    std::cerr.rdbuf(savedError);
    run.output = output.str();
    run.error = error.str();
    return run;
}

TEST(ToolFrame, ReportsEachOutcomeInTheToolsOwnShape) {
    // Sets only the name and the usage text, so its cases pin down the defaults: status 1, the
    // prefix "tool: " and failures on standard error.
    const cw::tools::ToolFrame plain = {.name = "tool", .usage = "usage: tool X\n"};
    // Changes every setting the cases look at, with different statuses for usage errors (64) and
    // failures (72) so that the two cannot be mixed up. With no help arguments, "--help" goes to
    // the body like any other argument.
    const cw::tools::ToolFrame shaped = {.name = "tool",
                                         .usage = "usage: tool X\n",
                                         .helpArguments = {},
                                         .usagePrefix = "Error: ",
                                         .usageStatus = 64,
                                         .failurePrefix = "tool: error: ",
                                         .failureStream = cw::tools::OutputStream::standardOutput,
                                         .failureStatus = 72};
    const auto usageError = [](const std::vector<std::string>&) -> int {
        throw cw::tools::UsageError("bad X");
    };
    // An empty message drops the whole message line, prefix included, and leaves only the usage
    // text.
    const auto bareUsageError = [](const std::vector<std::string>&) -> int {
        throw cw::tools::UsageError("");
    };
    const auto failure = [](const std::vector<std::string>&) -> int {
        throw std::runtime_error("it broke");
    };
    // The status carried by the exception takes the place of the frame's failureStatus, while the
    // message still gets the failure prefix.
    const auto ownStatus = [](const std::vector<std::string>&) -> int {
        throw cw::tools::ToolFailure(3, "rejected");
    };
    const auto echo = [](const std::vector<std::string>& arguments) -> int {
        for (const std::string& argument : arguments)
            std::cout << argument << ";";
        return 5;
    };

    // The frame is held by pointer, to one of the two frames above, which outlive the table. The
    // label in what tells which case failed.
    struct Case {
        const char* what;
        const cw::tools::ToolFrame* frame;
        std::vector<std::string> arguments;
        std::function<int(const std::vector<std::string>&)> body;
        FrameRun expected;
    };
    // The help case uses the failing body on purpose: had the body run, the status would be 1, so
    // a status of 0 shows that -h is answered first, even after another argument. Usage errors go
    // to standard error in both frames; only the shaped frame sends failures to standard output.
    const std::vector<Case> cases = {
        {"body", &plain, {"a", "b"}, echo, {5, "a;b;", ""}},
        {"help anywhere", &plain, {"a", "-h"}, failure, {0, "usage: tool X\n", ""}},
        {"no help arguments", &shaped, {"--help"}, echo, {5, "--help;", ""}},
        {"usage error", &plain, {}, usageError, {1, "", "tool: bad X\nusage: tool X\n"}},
        {"shaped usage error", &shaped, {}, usageError, {64, "", "Error: bad X\nusage: tool X\n"}},
        {"bare usage error", &shaped, {}, bareUsageError, {64, "", "usage: tool X\n"}},
        {"failure", &plain, {}, failure, {1, "", "tool: it broke\n"}},
        {"shaped failure", &shaped, {}, failure, {72, "tool: error: it broke\n", ""}},
        {"own status", &plain, {}, ownStatus, {3, "", "tool: rejected\n"}},
    };
    for (const Case& c : cases) {
        const FrameRun run = runFrame(*c.frame, c.arguments, c.body);
        EXPECT_EQ(run.status, c.expected.status) << c.what;
        EXPECT_EQ(run.output, c.expected.output) << c.what;
        EXPECT_EQ(run.error, c.expected.error) << c.what;
    }
}

} // namespace
