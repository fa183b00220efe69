// Checked conversion of an untyped value (std::any) to a castable type, allowed only when the
// type identifier of the value's object form is that of the type.
//
// Any thread. A type becomes castable by specialising CFCastableTraits with a typeID() that asks
// for its identifier once and keeps it (a function-local static, safe against concurrent first
// use). Mismatches and absent values give no result; nothing throws.
#pragma once

#include <any>
#include <concepts>
#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <typeindex>
#include <variant>

namespace ov {

using CFTypeID = std::type_index;

template <class T> struct CFCastableTraits; // specialise with: static CFTypeID typeID();

template <class T>
concept CFCastable = requires {
    { CFCastableTraits<T>::typeID() } -> std::same_as<CFTypeID>;
};

// The object form of text.
using CFString = std::string;

// The object form of a number: a signed or unsigned integer, or a real.
struct CFNumber {
    std::variant<std::int64_t, std::uint64_t, double> value;
    friend bool operator==(const CFNumber&, const CFNumber&) = default;
};

template <> struct CFCastableTraits<CFString> { static CFTypeID typeID(); };

template <> struct CFCastableTraits<CFNumber> { static CFTypeID typeID(); };

// The object form of `value`: text (std::string, std::string_view, C strings) becomes a CFString,
// an integer or floating-point value a CFNumber (a bool is no number), anything else stays itself.
[[nodiscard]] std::any cfObjectForm(const std::any& value);

// The type identifier of an object (its held type); an empty value has none of any castable type.
[[nodiscard]] CFTypeID cfGetTypeID(const std::any& object);

// `value` as T when its object form has T's type identifier; none when `value` is empty or of
// another type.
template <CFCastable T> [[nodiscard]] std::optional<T> cfCast(const std::any& value) {
    if (!value.has_value())
        return std::nullopt;
    std::any object = cfObjectForm(value);
    if (cfGetTypeID(object) != CFCastableTraits<T>::typeID())
        return std::nullopt;
    return std::any_cast<T>(std::move(object));
}

} // namespace ov
