/*
 * Reduces the many C++ text and number types a std::any may hold to one string type and one number
 * type, so cfCast needs to compare just one identifier per castable type. Held types are matched
 * exactly, without implicit conversions.
 */
#include "foundation/cf_cast.h"

#include <string_view>

namespace ov {

namespace {

template <class T> bool convertInteger(const std::any& value, CFNumber& number) {
    if (value.type() != typeid(T))
        return false;
    const T v = std::any_cast<T>(value);
    // Signedness picks the variant alternative, and equality compares alternatives first: int 5
    // and unsigned 5 give unequal CFNumbers.
    if constexpr (std::is_signed_v<T>)
        number.value = static_cast<std::int64_t>(v);
    else
        number.value = static_cast<std::uint64_t>(v);
    return true;
}

template <class... Ts> bool convertIntegers(const std::any& value, CFNumber& number) {
    // Stops at the first matching type; without a match, number stays untouched.
    return (convertInteger<Ts>(value, number) || ...);
}

} // namespace

CFTypeID CFCastableTraits<CFString>::typeID() {
    static const CFTypeID id = typeid(CFString);
    return id;
}

CFTypeID CFCastableTraits<CFNumber>::typeID() {
    static const CFTypeID id = typeid(CFNumber);
    return id;
}

std::any cfObjectForm(const std::any& value) {
    if (value.type() == typeid(std::string_view))
        return CFString(std::any_cast<std::string_view>(value));
    if (value.type() == typeid(const char*))
        return CFString(std::any_cast<const char*>(value));
    if (value.type() == typeid(char*))
        return CFString(std::any_cast<char*>(value));
    CFNumber number;
    if (convertIntegers<signed char, short, int, long, long long, unsigned char, unsigned short,
                        unsigned int, unsigned long, unsigned long long>(value, number))
        return number;
    if (value.type() == typeid(float))
        return CFNumber{static_cast<double>(std::any_cast<float>(value))};
    if (value.type() == typeid(double))
        return CFNumber{std::any_cast<double>(value)};
    // Bool, plain char and empty values end here, as do std::string and CFNumber, already in
    // object form.
    return value;
}

CFTypeID cfGetTypeID(const std::any& object) {
    // An empty std::any reports typeid(void).
    return object.type();
}

} // namespace ov
