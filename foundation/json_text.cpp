/*
 * Walks a JSON tree recursively and appends its text to a single buffer. Writer::value() picks the
 * form by type; for an object or array it goes through container(), which calls value() again for
 * each child one level deeper. Both public functions use the same Writer. Given a flush function,
 * it empties the buffer between items, and writeIndentedJsonText() hands on what is left after the
 * walk.
 */
#include "foundation/json_text.h"

#include <charconv>
#include <cstdint>
#include <string_view>

namespace ov {
namespace {

// Spaces per level of depth; the output matches dump(2) only while this is 2.
constexpr int kIndent = 2;

// True when dump() would copy every byte of `text` as it is: no quote, backslash, control
// character or byte outside ASCII (those it escapes or checks as UTF-8).
bool plain(std::string_view text) {
    // The cast matters: where char is signed, a byte such as 0xC3 would be negative and compare as
    // less than 0x20.
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte >= 0x80 || byte == '"' || byte == '\\')
            return false;
    }
    return true;
}

// The size at which a streamed text is handed on: large enough that writing costs a few calls
// per megabyte, small enough to stay in memory already touched.
constexpr std::size_t kPieceSize = 256 * 1024;

// Holds references only: the buffer and the flush function must outlive the Writer. A null flush
// means the whole text stays in the buffer.
class Writer {
public:
    explicit Writer(std::string& out, const std::function<void(std::string_view)>* flush = nullptr)
        : m_out(out), m_flush(flush) {}

    void value(const nlohmann::json& value, int depth) {
        using Type = nlohmann::json::value_t;
        switch (value.type()) {
        case Type::object:
            container(value.get_ref<const nlohmann::json::object_t&>(), '{', '}', depth);
            return;
        case Type::array:
            container(value.get_ref<const nlohmann::json::array_t&>(), '[', ']', depth);
            return;
        case Type::string:
            string(value.get_ref<const std::string&>());
            return;
        case Type::boolean:
            m_out += value.get<bool>() ? "true" : "false";
            return;
        case Type::null:
            m_out += "null";
            return;
        case Type::number_integer:
            integer(value.get<std::int64_t>());
            return;
        case Type::number_unsigned:
            integer(value.get<std::uint64_t>());
            return;
        // Left to the library, which has its own rules for these, such as writing a NaN as null.
        case Type::number_float:
        case Type::binary:
        case Type::discarded:
            m_out += value.dump();
            return;
        }
    }

private:
    // Writes items and keys in the container's own iteration order. `depth` is that of the
    // brackets, so items are indented at depth + 1 and the closing bracket returns to depth.
    template <typename Container>
    void container(const Container& items, char open, char close, int depth) {
        m_out.push_back(open);
        if (items.empty()) {
            m_out.push_back(close);
            return;
        }
        bool first = true;
        for (const auto& item : items) {
            if (!first)
                m_out.push_back(',');
            first = false;
            newline(depth + 1);
            if constexpr (std::is_same_v<Container, nlohmann::json::object_t>) {
                string(item.first);
                m_out += ": ";
                value(item.second, depth + 1);
            } else {
                value(item, depth + 1);
            }
            // Checked after each item at every nesting level, as all levels share one buffer. A
            // piece can exceed kPieceSize, since a single long string is never split. The view is
            // valid only during the call, because the buffer is cleared next.
            if (m_flush && m_out.size() >= kPieceSize) {
                (*m_flush)(m_out);
                m_out.clear();
            }
        }
        newline(depth);
        m_out.push_back(close);
    }

    void newline(int depth) {
        m_out.push_back('\n');
        m_out.append(static_cast<std::size_t>(depth) * kIndent, ' ');
    }

    void string(const std::string& text) {
        if (plain(text)) {
            m_out.push_back('"');
            m_out += text;
            m_out.push_back('"');
        } else {
            // A temporary JSON string lets dump() add the quotes and escapes, and throw on invalid
            // UTF-8.
            m_out += nlohmann::json(text).dump();
        }
    }

    template <typename Integer> void integer(Integer number) {
        // The longest 64-bit values, -9223372036854775808 and 18446744073709551615, take 20
        // characters, so to_chars cannot run out of room and its error code needs no check.
        char digits[24];
        const auto written = std::to_chars(digits, digits + sizeof digits, number);
        m_out.append(digits, written.ptr);
    }

    std::string& m_out;
    const std::function<void(std::string_view)>* m_flush;
};

} // namespace

std::string indentedJsonText(const nlohmann::json& value) {
    std::string text;
    Writer(text).value(value, 0);
    return text;
}

void writeIndentedJsonText(const nlohmann::json& value,
                           const std::function<void(std::string_view)>& write) {
    std::string piece;
    // Room for 327680 bytes, so a piece that passes the 262144 threshold by less than a quarter
    // causes no reallocation.
    piece.reserve(kPieceSize + kPieceSize / 4);
    Writer(piece, &write).value(value, 0);
    // Covers a scalar root, which never reaches the flush in container(), and the closing brackets
    // written after the last flush.
    if (!piece.empty())
        write(piece);
}

} // namespace ov
