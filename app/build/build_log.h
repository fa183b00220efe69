// The growing plain text of one build: section and step banners, notices, tool output and lines.
//
// Any thread may append and read. Each addition is one indivisible unit: the change of the text,
// the echo to standard output and the "did change" notification of one addition are never
// interleaved with those of another, and a notice or output block is never split by another
// thread's addition. The notification is posted synchronously on the appending thread, after the
// lock is released and before the appending call returns, so observers may read the log at once;
// observers that touch a user interface move to the main queue themselves. The text only grows, so
// a reader that keeps its offset takes only what is new (textFrom). Nothing here fails.
#pragma once

#include <mutex>
#include <string>
#include <string_view>

namespace cw {

class BuildLog {
public:
    // Posted on the default notification center after every addition, with the log as object.
    static constexpr const char* BuildLogDidChange =
        "com.orvanegroup.cratewright.BuildLogDidChange";

    BuildLog() = default;
    BuildLog(const BuildLog&) = delete;
    BuildLog& operator=(const BuildLog&) = delete;

    // Whether every addition is also written to standard output (on when the log is made): this
    // is how the command-line tool shows a build's progress.
    [[nodiscard]] bool outputToConsole() const;
    void setOutputToConsole(bool on);

    // The whole text so far.
    [[nodiscard]] std::string output() const;
    // The text from byte `offset` on, at most `limit` bytes of it and never ending inside a
    // UTF-8 sequence (empty when the log is no longer than that), and where the next read
    // starts; `more` tells whether the log holds text after that.
    struct Tail {
        std::string text;
        std::size_t end = 0;
        bool more = false;
    };
    [[nodiscard]] Tail textFrom(std::size_t offset, std::size_t limit = std::string::npos) const;
    // As textFrom, but where the log holds more than `limit` bytes from `offset` the text ends
    // after its last line feed, so that a reader taking the log in pieces gets whole lines (a
    // line longer than `limit` still comes in pieces, and so does the log's unfinished last line).
    [[nodiscard]] Tail linesFrom(std::size_t offset, std::size_t limit) const;
    [[nodiscard]] std::size_t size() const;

    // A rule of 79 "=", "== " and the text, a rule of 79 "="; after two empty lines.
    void logSection(std::string_view text);
    // A rule of 55 "-", "- " and the text, a rule of 55 "-"; after two empty lines.
    void logStep(std::string_view text);
    // "###", "### " before each line of the text, "###"; after two empty lines.
    void logNotice(std::string_view text);
    // ">\t", ">\t " before each line of the text, ">\t"; after two empty lines. For text a tool
    // printed.
    void logOutput(std::string_view text);
    // One line.
    void log(std::string_view text);
    // The text exactly as given, without a line feed of its own (a tool's streamed output).
    void logRaw(std::string_view text);

    // The core of every addition but logRaw: with pad set, the text follows two empty lines (the
    // log is first made to end with three line feeds unless it is empty).
    void appendLine(std::string_view text, bool pad);
    // The marker (padded), prefix + each line of the text, the marker again; as one addition.
    void appendBlock(std::string_view text, std::string_view marker, std::string_view prefix);

private:
    // Additions under the lock; each returns how many notifications it owes.
    int appendLineLocked(std::string_view text, bool pad);
    void echo(std::string_view text);
    void postDidChange(int count = 1);

    mutable std::mutex m_mutex;
    bool m_outputToConsole = true;
    std::string m_log;
};

} // namespace cw
