/*
 * Reads one JSON record member by member, turning bad optional values into warnings and bad
 * required ones into exceptions. The accessors go through present() or required(), which note the
 * key as known before looking it up; finish() then reports the keys left over, so it belongs after
 * the last read. ReadingContext supplies the key path for both kinds of report and hands the same
 * warnings list down to nested records. The text helpers describe the offending value for those
 * messages.
 */
#include "app/model/record_reader.h"

#include "app/model/pkg_installer_reading_error.h"
#include "app/model/record_reading.h"

#include <algorithm>

namespace cw {

namespace {

constexpr std::size_t kLongestQuotedText = 60;

// A key as it appears in a key path: as it is when it is a plain name, otherwise quoted the JSON
// way in brackets (["a.b"], [""]), so the path stays readable and one line of plain text.
std::string pathComponent(std::string_view key) {
    // The cast matters where char is signed: bytes of a non-ASCII key would otherwise be negative,
    // pass as control characters and force the quoted form.
    const bool plain = !key.empty() && std::none_of(key.begin(), key.end(), [](char c) {
        return static_cast<unsigned char>(c) < 0x20 || c == 0x7f || c == '.' || c == '[' ||
               c == ']' || c == '"';
    });
    if (plain) {
        return "." + std::string(key);
    }
    // With the replace handler, dump() substitutes invalid UTF-8 instead of throwing, so reporting
    // a badly encoded key does not itself fail on the encoding.
    return "[" +
           nlohmann::json(std::string(key))
               .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) +
           "]";
}

} // namespace

std::string ReadingWarning::text() const {
    return keyPath.empty() ? message : keyPath + ": " + message;
}

std::string ReadingContext::pathOf(std::string_view key) const {
    // The component is never empty, so front() is valid: it is '.' or '['. At the top, ".version"
    // becomes "version", while ["a.b"] stays as it is.
    std::string component = pathComponent(key);
    // A plain name at the top has no dot before it.
    return m_keyPath.empty() && component.front() == '.' ? component.substr(1)
                                                         : m_keyPath + component;
}

ReadingContext ReadingContext::member(std::string_view key) const {
    return ReadingContext(m_warnings, pathOf(key));
}

ReadingContext ReadingContext::element(std::string_view key, std::size_t index) const {
    return ReadingContext(m_warnings, pathOf(key) + "[" + std::to_string(index) + "]");
}

void ReadingContext::warn(std::string_view key, std::string message) const {
    if (m_warnings) {
        m_warnings->push_back({pathOf(key), std::move(message)});
    }
}

std::string describedValue(const nlohmann::json& value) {
    if (value.is_array()) {
        return "an array";
    }
    if (value.is_object()) {
        return "an object";
    }
    if (value.is_string()) {
        const std::string& text = value.get_ref<const std::string&>();
        if (text.size() > kLongestQuotedText) {
            // The size check guarantees that text[cut] exists; it is the first byte left out. If a
            // two-byte character fills bytes 59 and 60, byte 60 is a continuation byte, so cut
            // drops to 59 and the whole character is left out.
            std::size_t cut = kLongestQuotedText;
            // Never cut inside a UTF-8 sequence.
            while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) {
                --cut;
            }
            return nlohmann::json(text.substr(0, cut))
                       .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) +
                   "\u2026";
        }
    }
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string kindOf(const nlohmann::json& value) {
    switch (value.type()) {
    case nlohmann::json::value_t::null:
        return "null";
    case nlohmann::json::value_t::object:
        return "an object";
    case nlohmann::json::value_t::array:
        return "an array";
    case nlohmann::json::value_t::string:
        return "a string";
    case nlohmann::json::value_t::boolean:
        return "a boolean";
    // Signed, unsigned and floating numbers are separate types in the library but one kind in the
    // messages.
    default:
        return "a number";
    }
}

// The record is held by reference and the pointers handed out point into it, so it must outlive
// both the reader and them.
RecordReader::RecordReader(const nlohmann::json& record, ReadingContext context)
    : m_record(record), m_context(std::move(context)) {}

const nlohmann::json* RecordReader::present(std::string_view key) {
    m_known.emplace(key);
    const nlohmann::json* value = record::member(m_record, key);
    // An explicit null counts as absent and gives no warning; the key was still noted above, so
    // finish() does not report it either.
    return value && !value->is_null() ? value : nullptr;
}

void RecordReader::warnKind(std::string_view key, const nlohmann::json& value,
                            std::string_view wanted, std::string_view outcome) const {
    m_context.warn(key, describedValue(value) + " is not " + std::string(wanted) + "; " +
                            std::string(outcome));
}

void RecordReader::warnNotStored(std::string_view key, const nlohmann::json& value,
                                 const std::vector<std::string_view>& stored,
                                 std::string_view fallback) const {
    std::string choices;
    for (std::string_view text : stored) {
        choices += (choices.empty() ? "" : ", ") + std::string(text);
    }
    m_context.warn(key, describedValue(value) + " is not one of " + choices + "; \"" +
                            std::string(fallback) + "\" is used instead");
}

std::optional<std::string> RecordReader::string(std::string_view key) {
    const nlohmann::json* value = present(key);
    if (!value) {
        return std::nullopt;
    }
    if (!value->is_string()) {
        warnKind(key, *value, "a string", "it is ignored");
        return std::nullopt;
    }
    return value->get<std::string>();
}

std::optional<bool> RecordReader::boolean(std::string_view key) {
    const nlohmann::json* value = present(key);
    if (!value) {
        return std::nullopt;
    }
    if (!value->is_boolean()) {
        warnKind(key, *value, "true or false", "it is ignored");
        return std::nullopt;
    }
    return value->get<bool>();
}

std::optional<std::int64_t> RecordReader::integer(std::string_view key) {
    const nlohmann::json* value = present(key);
    if (!value) {
        return std::nullopt;
    }
    // 1.0 is read as 1, while 1.5 or a number above INT64_MAX gives none and is warned about.
    std::optional<std::int64_t> number = record::integer(*value);
    if (!number) {
        warnKind(key, *value, "a whole number", "it is ignored");
    }
    return number;
}

const nlohmann::json* RecordReader::object(std::string_view key) {
    const nlohmann::json* value = present(key);
    if (value && !value->is_object()) {
        warnKind(key, *value, "an object", "it is ignored");
        return nullptr;
    }
    return value;
}

const nlohmann::json& RecordReader::required(std::string_view key, nlohmann::json::value_t kind) {
    m_known.emplace(key);
    // Looks the member up directly rather than through present(), so a null is not reported as
    // missing: it fails the kind check below as "must be a string, not null".
    const nlohmann::json* value = record::member(m_record, key);
    if (!value) {
        throw PkgInstallerReadingError::corrupted(m_context.pathOf(key), "is missing");
    }
    if (value->type() != kind) {
        // A json value made from the kind alone is an empty value of that type, which lets
        // kindOf() name the wanted kind.
        throw PkgInstallerReadingError::corrupted(m_context.pathOf(key),
                                                  "must be " + kindOf(nlohmann::json(kind)) +
                                                      ", not " + kindOf(*value));
    }
    return *value;
}

std::string RecordReader::requiredString(std::string_view key) {
    return required(key, nlohmann::json::value_t::string).get<std::string>();
}

const nlohmann::json& RecordReader::requiredObject(std::string_view key) {
    return required(key, nlohmann::json::value_t::object);
}

void RecordReader::knows(std::initializer_list<std::string_view> keys) {
    for (std::string_view key : keys) {
        m_known.emplace(key);
    }
}

void RecordReader::finish() const {
    // Without this check, items() on an array would offer its indexes as keys, and they would be
    // reported as unknown.
    if (!m_record.is_object()) {
        return;
    }
    for (const auto& [key, value] : m_record.items()) {
        if (!m_known.contains(key)) {
            m_context.warn(key, "unknown key, ignored (its value: " + describedValue(value) + ")");
        }
    }
}

} // namespace cw
