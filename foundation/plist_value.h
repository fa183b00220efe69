// A dynamic property-list value (null, string, integer, real, boolean, date, data, array,
// dictionary) with XML and binary property-list reading and writing and conversion to and from
// JSON.
//
// Values are plain copies: any thread may use its own values; one value shared between threads is
// read-only. Readers reject malformed, truncated or hostile input by throwing OVError (domain
// kPlistErrorDomain) saying what is wrong, and name the file when they read one; this includes
// integers beyond the signed 64-bit range and dates outside 1933-2068, which the property-list
// library underneath cannot hold. Dates keep microseconds (the last one may round down). Writers
// throw OVError for values a property list cannot hold (null, text with NUL characters, dates more
// than about 68 years from 2001-01-01, nesting deeper than kMaxPlistDepth).
#pragma once

#include "foundation/ov_error.h"

#include <chrono>
#include <concepts>
#include <cstdint>
#include <filesystem>
#include <map>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace ov {

inline constexpr const char* kPlistErrorDomain = "ov.PlistValue";

// Deeper nesting is refused by readers, writers and conversions so that hostile input cannot
// exhaust the stack.
inline constexpr int kMaxPlistDepth = 256;

enum class PlistErrorCode {
    Malformed = 1,  // input that is not a property list or JSON value of the supported kinds
    TooDeep = 2,    // nesting deeper than kMaxPlistDepth
    Unwritable = 3, // a value a property list cannot hold
    WrongKind = 4,  // asX() on a value of another kind
    Unreadable = 5, // the file cannot be read
};

class PlistValue {
public:
    enum class Kind { Null, String, Integer, Real, Boolean, Date, Data, Array, Dictionary };

    using Date = std::chrono::system_clock::time_point;
    using Data = std::vector<std::uint8_t>;
    using Array = std::vector<PlistValue>;
    using Dictionary = std::map<std::string, PlistValue>;

    PlistValue() = default;
    PlistValue(std::string value) : m_value(std::move(value)) {}
    PlistValue(std::string_view value) : m_value(std::string(value)) {}
    PlistValue(const char* value) : m_value(std::string(value)) {}
    template <std::integral T>
    requires(!std::same_as<T, bool>) PlistValue(T value)
        : m_value(static_cast<std::int64_t>(value)) {}
    PlistValue(double value) : m_value(value) {}
    PlistValue(bool value) : m_value(value) {}
    PlistValue(Date value) : m_value(value) {}
    PlistValue(Data value) : m_value(std::move(value)) {}
    PlistValue(Array value) : m_value(std::move(value)) {}
    PlistValue(Dictionary value) : m_value(std::move(value)) {}

    [[nodiscard]] Kind kind() const { return static_cast<Kind>(m_value.index()); }
    [[nodiscard]] bool isNull() const { return kind() == Kind::Null; }
    [[nodiscard]] bool isString() const { return kind() == Kind::String; }
    [[nodiscard]] bool isInteger() const { return kind() == Kind::Integer; }
    [[nodiscard]] bool isReal() const { return kind() == Kind::Real; }
    // Integer or real.
    [[nodiscard]] bool isNumber() const { return isInteger() || isReal(); }
    [[nodiscard]] bool isBoolean() const { return kind() == Kind::Boolean; }
    [[nodiscard]] bool isDate() const { return kind() == Kind::Date; }
    [[nodiscard]] bool isData() const { return kind() == Kind::Data; }
    [[nodiscard]] bool isArray() const { return kind() == Kind::Array; }
    [[nodiscard]] bool isDictionary() const { return kind() == Kind::Dictionary; }

    // Each throws OVError (WrongKind) when the value is of another kind.
    [[nodiscard]] const std::string& asString() const;
    [[nodiscard]] std::int64_t asInteger() const;
    [[nodiscard]] double asReal() const; // an integer converts
    [[nodiscard]] bool asBoolean() const;
    [[nodiscard]] Date asDate() const;
    [[nodiscard]] const Data& asData() const;
    [[nodiscard]] const Array& asArray() const;
    [[nodiscard]] Array& asArray();
    [[nodiscard]] const Dictionary& asDictionary() const;
    [[nodiscard]] Dictionary& asDictionary();

    // The member `key` of a dictionary; null when this is not a dictionary or lacks the key.
    [[nodiscard]] const PlistValue* find(const std::string& key) const;
    [[nodiscard]] PlistValue* find(const std::string& key);
    // Makes a null value an empty dictionary, then gives the member, inserting null when absent.
    // Throws OVError (WrongKind) when the value is neither null nor a dictionary.
    PlistValue& operator[](const std::string& key);
    // The member `key`, or a null value when this is not a dictionary or lacks the key.
    const PlistValue& operator[](const std::string& key) const;

    [[nodiscard]] static const char* kindName(Kind kind);

    friend bool operator==(const PlistValue&, const PlistValue&) = default;

private:
    std::variant<std::monostate, std::string, std::int64_t, double, bool, Date, Data, Array,
                 Dictionary>
        m_value;
};

// Reads an XML or binary property list (told apart by the binary form's "bplist00" magic).
[[nodiscard]] PlistValue readPlist(std::string_view bytes);
// Reads a property-list file; errors carry the file as their subject.
[[nodiscard]] PlistValue readPlistFile(const std::filesystem::path& path);
[[nodiscard]] std::string writeXmlPlist(const PlistValue& value);
[[nodiscard]] std::string writeBinaryPlist(const PlistValue& value);

// Dates become ISO 8601 texts in UTC ("2024-01-31T12:00:00Z") and data becomes base64 text, so
// neither comes back as its own kind from fromJson. A real that is not finite becomes null.
[[nodiscard]] nlohmann::json toJson(const PlistValue& value);
// JSON binary values become data; an integer beyond the signed 64-bit range throws OVError.
[[nodiscard]] PlistValue fromJson(const nlohmann::json& json);

} // namespace ov
