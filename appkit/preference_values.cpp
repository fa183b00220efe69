#include "appkit/preference_values.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace ov {
namespace {

// Reads the text one token at a time: braces, commas and numbers, blanks between them.
class Reader {
public:
    explicit Reader(const std::string& text) : m_text(text) {}

    bool expect(char c) {
        skipBlanks();
        if (m_at < m_text.size() && m_text[m_at] == c) {
            ++m_at;
            return true;
        }
        return false;
    }
    std::optional<double> number() {
        skipBlanks();
        double value = 0;
        const char* begin = m_text.data() + m_at;
        const auto [end, error] = std::from_chars(begin, m_text.data() + m_text.size(), value);
        if (error != std::errc() || !std::isfinite(value))
            return std::nullopt;
        m_at += static_cast<std::size_t>(end - begin);
        return value;
    }
    bool pair(double& a, double& b) {
        if (!expect('{'))
            return false;
        const auto first = number();
        if (!first || !expect(','))
            return false;
        const auto second = number();
        if (!second || !expect('}'))
            return false;
        a = *first;
        b = *second;
        return true;
    }
    bool atEnd() {
        skipBlanks();
        return m_at == m_text.size();
    }

private:
    void skipBlanks() {
        while (m_at < m_text.size() && std::isspace(static_cast<unsigned char>(m_text[m_at])))
            ++m_at;
    }
    const std::string& m_text;
    std::size_t m_at = 0;
};

std::string number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

} // namespace

std::string stringFromRect(const Rect& rect) {
    return "{{" + number(rect.origin.x) + ", " + number(rect.origin.y) + "}, {" +
           number(rect.size.width) + ", " + number(rect.size.height) + "}}";
}

std::string stringFromPoint(Point point) {
    return "{" + number(point.x) + ", " + number(point.y) + "}";
}

std::optional<Rect> rectFromString(const std::string& text) {
    Reader reader(text);
    Rect rect;
    if (!reader.expect('{') || !reader.pair(rect.origin.x, rect.origin.y) || !reader.expect(',') ||
        !reader.pair(rect.size.width, rect.size.height) || !reader.expect('}') || !reader.atEnd())
        return std::nullopt;
    return rect;
}

std::optional<Point> pointFromString(const std::string& text) {
    Reader reader(text);
    Point point;
    if (!reader.pair(point.x, point.y) || !reader.atEnd())
        return std::nullopt;
    return point;
}

std::optional<Rect> Defaultable<Rect>::read(const UserDefaults& defaults, const std::string& key) {
    const std::optional<std::string> text = defaults.string(key);
    return text ? rectFromString(*text) : std::nullopt;
}

void Defaultable<Rect>::write(UserDefaults& defaults, const std::string& key, const Rect& value) {
    defaults.set(key, PlistValue(stringFromRect(value)));
}

std::optional<Point> Defaultable<Point>::read(const UserDefaults& defaults,
                                              const std::string& key) {
    const std::optional<std::string> text = defaults.string(key);
    return text ? pointFromString(*text) : std::nullopt;
}

void Defaultable<Point>::write(UserDefaults& defaults, const std::string& key, Point value) {
    defaults.set(key, PlistValue(stringFromPoint(value)));
}

} // namespace ov
