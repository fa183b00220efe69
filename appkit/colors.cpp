/*
 * Builds colours, measures their contrast and converts them to and from stored property list data.
 * CodableColor and the PrefColor preference both go through storedColorData and
 * colorFromStoredData, so they share one format. They differ on bad data: decode lets the error
 * through, while reading a preference turns it into none.
 */
#include "appkit/colors.h"

#include <algorithm>
#include <cmath>

namespace ov {
namespace {

constexpr const char* kColorErrorDomain = "ov.CodableColor";
// These are the keys of the stored dictionary, and their order matches the value arrays in both
// directions. Renaming one makes colours already stored unreadable.
constexpr const char* kComponents[] = {"red", "green", "blue", "alpha"};

} // namespace

QColor CGColorSRGB(double red, double green, double blue, double alpha) {
    return QColor::fromRgbF(static_cast<float>(red), static_cast<float>(green),
                            static_cast<float>(blue), static_cast<float>(alpha));
}

QColor CGColorGenericRGB(double red, double green, double blue, double alpha) {
    return CGColorSRGB(red, green, blue, alpha);
}

double contrastRatio(const QColor& first, const QColor& second) {
    const auto luminance = [](const QColor& color) {
        const auto linear = [](double component) {
            // Undoes the sRGB transfer curve, since luminance must be summed from linear light: a
            // component of 0.5 becomes about 0.214.
            return component <= 0.04045 ? component / 12.92
                                        : std::pow((component + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * linear(color.redF()) + 0.7152 * linear(color.greenF()) +
               0.0722 * linear(color.blueF());
    };
    const double a = luminance(first);
    const double b = luminance(second);
    // Larger over smaller makes the argument order irrelevant, and the 0.05 keeps the divisor
    // above zero for black. Mid grey (0.5) on white gives 1.05 / 0.264, about 3.98.
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

PlistValue::Data storedColorData(const QColor& color) {
    const QColor rgb = color.toRgb();
    const double values[] = {rgb.redF(), rgb.greenF(), rgb.blueF(), rgb.alphaF()};
    PlistValue::Dictionary dictionary;
    for (int i = 0; i < 4; ++i)
        dictionary[kComponents[i]] = PlistValue(values[i]);
    const std::string xml = writeXmlPlist(PlistValue(std::move(dictionary)));
    return PlistValue::Data(xml.begin(), xml.end());
}

QColor colorFromStoredData(const PlistValue::Data& data) {
    const PlistValue stored =
        readPlist(std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
    if (!stored.isDictionary())
        throw OVError(kColorErrorDomain, 1, "The data holds no colour.");
    double values[4];
    for (int i = 0; i < 4; ++i) {
        const auto found = stored.asDictionary().find(kComponents[i]);
        // The range test is written as a negation so that NaN, for which both comparisons are
        // false, is rejected as well.
        if (found == stored.asDictionary().end() || !found->second.isNumber() ||
            !(found->second.asReal() >= 0.0 && found->second.asReal() <= 1.0))
            throw OVError(kColorErrorDomain, 1,
                          std::string("The colour's \"") + kComponents[i] +
                              "\" is missing or out of range.");
        values[i] = found->second.asReal();
    }
    return CGColorSRGB(values[0], values[1], values[2], values[3]);
}

PlistValue::Data CodableColor::encode() const {
    // An invalid QColor still reports component values, so without this check it would be stored
    // as if it were a real colour.
    if (!color.isValid())
        throw OVError(kColorErrorDomain, 2, "Cannot convert the colour");
    return storedColorData(color);
}

CodableColor CodableColor::decode(const PlistValue::Data& data) {
    return {colorFromStoredData(data)};
}

std::optional<PrefColor> Defaultable<PrefColor>::read(const UserDefaults& defaults,
                                                      const std::string& key) {
    const std::optional<PlistValue::Data> data = defaults.data(key);
    if (!data)
        return std::nullopt;
    try {
        return PrefColor{colorFromStoredData(*data)};
    } catch (const OVError&) {
        // Only OVError is turned into none; any other exception passes through to the caller.
        return std::nullopt;
    }
}

void Defaultable<PrefColor>::write(UserDefaults& defaults, const std::string& key,
                                   const PrefColor& value) {
    defaults.set(key, PlistValue(storedColorData(value.color)));
}

} // namespace ov
