// Typed access to the members of a project-file record, with the rule every
// record follows: a member is taken only when it holds the expected kind of
// value; otherwise the caller's reading default applies.
//
// Pure functions; any thread may call them; nothing throws.
#pragma once

#include "app/model/model_enums.h"

#include <cmath>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace cw::record {

// The member `key` of `dictionary`, or null when absent or when `dictionary` is no object.
[[nodiscard]] inline const nlohmann::json* member(const nlohmann::json& dictionary,
                                                  std::string_view key) {
    if (!dictionary.is_object()) {
        return nullptr;
    }
    auto it = dictionary.find(key);
    return it == dictionary.end() ? nullptr : &*it;
}

[[nodiscard]] inline std::optional<std::string> string(const nlohmann::json& dictionary,
                                                       std::string_view key) {
    const nlohmann::json* value = member(dictionary, key);
    if (value && value->is_string()) {
        return value->get<std::string>();
    }
    return std::nullopt;
}

[[nodiscard]] inline std::optional<bool> boolean(const nlohmann::json& dictionary,
                                                 std::string_view key) {
    const nlohmann::json* value = member(dictionary, key);
    if (value && value->is_boolean()) {
        return value->get<bool>();
    }
    return std::nullopt;
}

// A JSON number with an integral value that fits 64 bits ("1" and "1.0" alike).
[[nodiscard]] inline std::optional<std::int64_t> integer(const nlohmann::json& value) {
    if (value.is_number_integer() && !value.is_number_unsigned()) {
        return value.get<std::int64_t>();
    }
    if (value.is_number_unsigned()) {
        auto u = value.get<std::uint64_t>();
        if (u <= static_cast<std::uint64_t>(INT64_MAX)) {
            return static_cast<std::int64_t>(u);
        }
        return std::nullopt;
    }
    if (value.is_number_float()) {
        double d = value.get<double>();
        if (std::isfinite(d) && std::trunc(d) == d && d >= -9.2233720368547758e18 &&
            d < 9.2233720368547758e18) {
            return static_cast<std::int64_t>(d);
        }
    }
    return std::nullopt;
}

[[nodiscard]] inline std::optional<std::int64_t> integer(const nlohmann::json& dictionary,
                                                         std::string_view key) {
    const nlohmann::json* value = member(dictionary, key);
    return value ? integer(*value) : std::nullopt;
}

// The object under `key`, or null when absent or of another kind.
[[nodiscard]] inline const nlohmann::json* object(const nlohmann::json& dictionary,
                                                  std::string_view key) {
    const nlohmann::json* value = member(dictionary, key);
    return value && value->is_object() ? value : nullptr;
}

// The case whose stored text the member holds exactly; none otherwise.
template <class E>
[[nodiscard]] std::optional<E> storedCase(const nlohmann::json& dictionary, std::string_view key) {
    auto text = string(dictionary, key);
    return text ? fromRawValue<E>(*text) : std::nullopt;
}

// The array under `key` when every element satisfies `accepts`; arrays are
// taken whole or not at all.
template <class Predicate>
[[nodiscard]] const nlohmann::json* arrayOf(const nlohmann::json& dictionary, std::string_view key,
                                            Predicate accepts) {
    const nlohmann::json* value = member(dictionary, key);
    if (!value || !value->is_array()) {
        return nullptr;
    }
    for (const auto& element : *value) {
        if (!accepts(element)) {
            return nullptr;
        }
    }
    return value;
}

// Adds `key` to `record` only when `value` is present.
template <class T>
void putIfPresent(nlohmann::json& record, const char* key, const std::optional<T>& value) {
    if (value) {
        record[key] = *value;
    }
}

} // namespace cw::record
