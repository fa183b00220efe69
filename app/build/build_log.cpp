/*
 * Collects a build's text in one string and hands it out whole or in pieces to readers that
 * remember a byte offset. The text and the console switch are guarded by one mutex, and the echo
 * happens under it too, so the console shows additions in the order of the log. Notifications go
 * out only after the mutex is released, since an observer that reads the log takes the same
 * non-recursive mutex and would otherwise deadlock.
 */
#include "app/build/build_log.h"

#include "foundation/notification_center.h"

#include <cstdio>

namespace cw {

namespace {

constexpr std::string_view kThreeLineFeeds = "\n\n\n";

std::string banner(char rule, std::size_t width, std::string_view lead, std::string_view text) {
    std::string line(width, rule);
    std::string result = line;
    result += '\n';
    result += lead;
    result += text;
    result += '\n';
    result += line;
    return result;
}

} // namespace

bool BuildLog::outputToConsole() const {
    std::lock_guard lock(m_mutex);
    return m_outputToConsole;
}

void BuildLog::setOutputToConsole(bool on) {
    std::lock_guard lock(m_mutex);
    m_outputToConsole = on;
}

std::string BuildLog::output() const {
    std::lock_guard lock(m_mutex);
    return m_log;
}

BuildLog::Tail BuildLog::textFrom(std::size_t offset, std::size_t limit) const {
    std::lock_guard lock(m_mutex);
    Tail tail;
    if (offset >= m_log.size()) {
        tail.end = m_log.size();
        return tail;
    }
    // Compared by subtraction because limit may be npos, and offset + limit would then wrap
    // around.
    std::size_t end = m_log.size() - offset > limit ? offset + limit : m_log.size();
    // A tool's streamed output may stop inside a character: the rest of it comes later.
    std::size_t lead = end;
    // Steps back over at most three continuation bytes (10xxxxxx) to find the byte that starts the
    // last character. For E2 82 AC cut after 82, it lands on E2, whose length is 3 while only 2
    // bytes are in range, so end moves to before E2.
    while (lead > offset && end - lead < 3 &&
           (static_cast<unsigned char>(m_log[lead - 1]) & 0xC0) == 0x80) {
        --lead;
    }
    if (lead > offset) {
        const auto first = static_cast<unsigned char>(m_log[lead - 1]);
        const std::size_t length = first >= 0xF0 ? 4 : first >= 0xE0 ? 3 : first >= 0xC0 ? 2 : 1;
        if (end - (lead - 1) < length) {
            end = lead - 1;
        }
    }
    tail.text.assign(m_log, offset, end - offset);
    tail.end = end;
    // Tells only that the limit cut the text: an unfinished character held back at the end of the
    // log leaves it false, and the next read from end picks it up.
    tail.more = m_log.size() - offset > limit;
    return tail;
}

BuildLog::Tail BuildLog::linesFrom(std::size_t offset, std::size_t limit) const {
    Tail tail = textFrom(offset, limit);
    if (tail.more) {
        const std::size_t lastLineFeed = tail.text.rfind('\n');
        if (lastLineFeed != std::string::npos) {
            // For the lines ab and cd with a limit of 4, textFrom() returns ab, the line feed and
            // c; the c is dropped and end becomes offset + 3, so that cd is read whole next time.
            tail.text.resize(lastLineFeed + 1);
            tail.end = offset + tail.text.size();
        }
    }
    return tail;
}

std::size_t BuildLog::size() const {
    std::lock_guard lock(m_mutex);
    return m_log.size();
}

void BuildLog::logSection(std::string_view text) {
    appendLine(banner('=', 79, "== ", text), true);
}

void BuildLog::logStep(std::string_view text) {
    appendLine(banner('-', 55, "- ", text), true);
}

void BuildLog::logNotice(std::string_view text) {
    appendBlock(text, "###", "### ");
}

void BuildLog::logOutput(std::string_view text) {
    appendBlock(text, ">\t", ">\t ");
}

void BuildLog::log(std::string_view text) {
    appendLine(text, false);
}

void BuildLog::logRaw(std::string_view text) {
    {
        std::lock_guard lock(m_mutex);
        m_log += text;
        echo(text);
    }
    postDidChange();
}

void BuildLog::appendLine(std::string_view text, bool pad) {
    int owed = 0;
    {
        std::lock_guard lock(m_mutex);
        owed = appendLineLocked(text, pad);
    }
    postDidChange(owed);
}

int BuildLog::appendLineLocked(std::string_view text, bool pad) {
    if (pad && !m_log.empty()) {
        // Adds only what is lacking: a log ending in one line feed gets two more, one ending in
        // three gets none.
        while (!m_log.ends_with(kThreeLineFeeds)) {
            m_log += '\n';
        }
    }
    m_log += text;
    m_log += '\n';

    std::string echoed;
    if (pad) {
        // The console always gets the two empty lines, also where the log needed fewer.
        echoed = kThreeLineFeeds;
    }
    echoed += text;
    echoed += '\n';
    echo(echoed);
    return 1;
}

void BuildLog::appendBlock(std::string_view text, std::string_view marker,
                           std::string_view prefix) {
    int owed = 0;
    {
        std::lock_guard lock(m_mutex);
        owed += appendLineLocked(marker, true);
        // A text ending with a line feed yields a last, empty piece; an empty text yields one.
        std::size_t start = 0;
        while (true) {
            std::size_t end = text.find('\n', start);
            std::string line(prefix);
            line += text.substr(start, end == std::string_view::npos ? std::string_view::npos
                                                                     : end - start);
            owed += appendLineLocked(line, false);
            if (end == std::string_view::npos) {
                break;
            }
            start = end + 1;
        }
        // A text of two lines owes four notifications: two markers and two lines.
        owed += appendLineLocked(marker, false);
    }
    // One notification per line added, as separate additions would post.
    postDidChange(owed);
}

// Call with m_mutex held. The flush lets a reader of a pipe see the text at once, where stdout
// would otherwise be buffered.
void BuildLog::echo(std::string_view text) {
    if (!m_outputToConsole) {
        return;
    }
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

void BuildLog::postDidChange(int count) {
    for (int i = 0; i < count; ++i) {
        ov::NotificationCenter::defaultCenter().post(BuildLogDidChange, this);
    }
}

} // namespace cw
