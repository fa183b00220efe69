#include "appkit/colors.h"
#include "appkit/images.h"
#include "appkit/preference_values.h"
#include "foundation/tests/temp_folder.h"

#include <cstdlib>
#include <gtest/gtest.h>

namespace ov {
namespace {

// User defaults in a folder of their own for one test.
class IsolatedDefaults {
public:
    IsolatedDefaults() : m_folder("cw-appkit-prefs") {
        if (const char* old = std::getenv("XDG_CONFIG_HOME"))
            m_old = old;
        ::setenv("XDG_CONFIG_HOME", m_folder.path().c_str(), 1);
        defaults.emplace("com.orvanegroup.cratewright.appkit-preference-values-test");
    }
    ~IsolatedDefaults() {
        defaults.reset();
        if (m_old)
            ::setenv("XDG_CONFIG_HOME", m_old->c_str(), 1);
        else
            ::unsetenv("XDG_CONFIG_HOME");
    }
    std::optional<UserDefaults> defaults;

private:
    test::TempFolder m_folder;
    std::optional<std::string> m_old;
};

TEST(PreferenceValues, RectanglesAndPointsRoundTrip) {
    IsolatedDefaults isolated;
    UserDefaults& defaults = *isolated.defaults;
    const Rect frame(10.5, -20, 300, 200.25);
    Defaultable<Rect>::write(defaults, "frame", frame);
    EXPECT_EQ(defaults.string("frame"), "{{10.5, -20}, {300, 200.25}}");
    EXPECT_EQ(Defaultable<Rect>::read(defaults, "frame"), frame);
    Defaultable<Point>::write(defaults, "origin", Point(3, 4));
    EXPECT_EQ(defaults.string("origin"), "{3, 4}");
    EXPECT_EQ(Defaultable<Point>::read(defaults, "origin"), Point(3, 4));
    EXPECT_FALSE(Defaultable<Rect>::read(defaults, "absent"));
}

TEST(PreferenceValues, DamagedRectanglesReadAsNone) {
    const char* damaged[] = {"no numbers",      "",
                             "{{1, 2}, {3}}",   "{{1, 2}, {3, 4}} trailing",
                             "{1, 2}",          "{{1, 2}, {3, nan}}",
                             "{{a, 2}, {3, 4}}"};
    for (const char* text : damaged)
        EXPECT_FALSE(rectFromString(text)) << text;
    EXPECT_FALSE(pointFromString("{1}"));
    EXPECT_EQ(rectFromString(" { {1,2} , {3,4} } "), Rect(1, 2, 3, 4));

    IsolatedDefaults isolated;
    isolated.defaults->set("frame", PlistValue(std::string("no numbers")));
    EXPECT_FALSE(Defaultable<Rect>::read(*isolated.defaults, "frame"));
    isolated.defaults->set("frame", PlistValue(std::int64_t(4)));
    EXPECT_FALSE(Defaultable<Rect>::read(*isolated.defaults, "frame"));
}

TEST(PreferenceValues, ColoursRoundTripAndDamageReadsAsNone) {
    IsolatedDefaults isolated;
    UserDefaults& defaults = *isolated.defaults;
    const PrefColor colour{CGColorSRGB(0.25, 0.5, 0.75, 1.0)};
    Defaultable<PrefColor>::write(defaults, "tint", colour);
    EXPECT_EQ(Defaultable<PrefColor>::read(defaults, "tint"), colour);
    defaults.set("tint", PlistValue(std::string("red")));
    EXPECT_FALSE(Defaultable<PrefColor>::read(defaults, "tint"));
    defaults.set("tint", PlistValue(PlistValue::Data{'x', 'y'}));
    EXPECT_FALSE(Defaultable<PrefColor>::read(defaults, "tint"));

    EXPECT_EQ(CodableColor::decode(CodableColor{Qt::blue}.encode()).color, QColor(Qt::blue));
    EXPECT_THROW((void)CodableColor{QColor()}.encode(), OVError);

    EXPECT_EQ(cfCast<QColor>(std::any(QColor(Qt::red))), QColor(Qt::red));
    EXPECT_FALSE(cfCast<QColor>(std::any(QImage())));
    EXPECT_FALSE(cfCast<QImage>(std::any(std::string("red"))));
}

} // namespace
} // namespace ov
