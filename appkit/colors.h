// Colour constructors and the stored form of a colour: the data of an XML property list
// {"red", "green", "blue", "alpha"} with sRGB components from 0 to 1. CodableColor encodes and
// decodes that form; PrefColor keeps a colour in user defaults.
//
// Any thread. Decoding throws OVError for data that is no stored colour; reading a preference
// turns every such failure into none.
#pragma once

#include "foundation/cf_cast.h"
#include "foundation/defaultable.h"
#include "foundation/plist_value.h"

#include <QColor>
#include <optional>

namespace ov {

// A colour in the sRGB colour space.
[[nodiscard]] QColor CGColorSRGB(double red, double green, double blue, double alpha);
// A colour in the generic RGB colour space. Qt's colours carry no colour space of their own; the
// components are kept as given, which is how this platform draws either.
[[nodiscard]] QColor CGColorGenericRGB(double red, double green, double blue, double alpha);

// The contrast ratio of two opaque colours as accessibility guidelines measure it: from 1 (the
// same) to 21 (black on white). Text needs 4.5 to be readable.
[[nodiscard]] double contrastRatio(const QColor& first, const QColor& second);

[[nodiscard]] PlistValue::Data storedColorData(const QColor& color);
// Throws OVError for data that is no stored colour.
[[nodiscard]] QColor colorFromStoredData(const PlistValue::Data& data);

struct CodableColor {
    QColor color;
    // Throws OVError "Cannot convert the colour" for an invalid colour.
    [[nodiscard]] PlistValue::Data encode() const;
    [[nodiscard]] static CodableColor decode(const PlistValue::Data& data);
};

struct PrefColor {
    QColor color;
    friend bool operator==(const PrefColor&, const PrefColor&) = default;
};

// Colours are recognised among untyped values (cfCast).
template <> struct CFCastableTraits<QColor> {
    static CFTypeID typeID() { return typeid(QColor); }
};

template <> struct Defaultable<PrefColor> {
    // None when the key holds no data or the data is no stored colour.
    static std::optional<PrefColor> read(const UserDefaults& defaults, const std::string& key);
    static void write(UserDefaults& defaults, const std::string& key, const PrefColor& value);
};

} // namespace ov
