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
    std::lock_guard lock(m_mutex);
    m_log += text;
    echo(text);
    postDidChange();
}

void BuildLog::appendLine(std::string_view text, bool pad) {
    std::lock_guard lock(m_mutex);
    if (pad && !m_log.empty()) {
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
    postDidChange();
}

void BuildLog::appendBlock(std::string_view text, std::string_view marker,
                           std::string_view prefix) {
    std::lock_guard lock(m_mutex);
    appendLine(marker, true);
    // A text ending with a line feed yields a last, empty piece; an empty text yields one.
    std::size_t start = 0;
    while (true) {
        std::size_t end = text.find('\n', start);
        std::string line(prefix);
        line += text.substr(start,
                            end == std::string_view::npos ? std::string_view::npos : end - start);
        appendLine(line, false);
        if (end == std::string_view::npos) {
            break;
        }
        start = end + 1;
    }
    appendLine(marker, false);
}

void BuildLog::echo(std::string_view text) {
    if (!m_outputToConsole) {
        return;
    }
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

void BuildLog::postDidChange() {
    ov::NotificationCenter::defaultCenter().post(BuildLogDidChange, this);
}

} // namespace cw
