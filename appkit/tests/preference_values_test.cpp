/*
 * Checks that rectangles, points and colours survive being written to user defaults and read back,
 * and what unusable stored values turn into. Geometry is stored as text in braces and read
 * leniently, so damaged text still gives numbers or zeros, whereas a damaged colour gives no
 * value. Tests that need a store get one in a temporary settings folder, selected through an
 * environment variable for as long as the test runs.
 */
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
        // The old value is copied into a string at once, because the setenv call below may
        // invalidate the pointer that getenv returned.
        if (const char* old = std::getenv("XDG_CONFIG_HOME"))
            m_old = old;
        ::setenv("XDG_CONFIG_HOME", m_folder.path().c_str(), 1);
        // Built only after the variable points to the private folder, which is why defaults is an
        // optional and not a plain member.
        defaults.emplace("com.orvanegroup.cratewright.appkit-preference-values-test");
    }
    ~IsolatedDefaults() {
        // The store has to go while its folder still exists and the variable still points there;
        // m_folder is destroyed after this body has run.
        defaults.reset();
        // A variable that was not set before is removed again, not left behind with an empty
        // value.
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
    // A missing key gives no value, unlike damaged text, which gives a rectangle of zeros.
    EXPECT_FALSE(Defaultable<Rect>::read(defaults, "absent"));
}

TEST(PreferenceValues, DamagedTextReadsAsItsNumbers) {
    struct Case {
        const char* text;
        Rect rect;
    };
    // Numbers are picked out in order of appearance to fill x, y, width and height; extra ones are
    // ignored and missing ones are 0. Braces do not hold a place: in "{{a, 2}, {3, 4}}" the 2
    // becomes x, 3 becomes y and 4 the width. An overflowing number such as 1e999 becomes 0 but
    // does keep its place, so the 2 after it is still y.
    const Case cases[] = {
        {"no numbers", Rect(0, 0, 0, 0)},
        {"", Rect(0, 0, 0, 0)},
        {" { {1,2} , {3,4} } ", Rect(1, 2, 3, 4)},
        {"{{1, 2}, {3}}", Rect(1, 2, 3, 0)},
        {"{{1, 2}, {3, 4}} trailing 9", Rect(1, 2, 3, 4)},
        {"{1, 2}", Rect(1, 2, 0, 0)},
        {"{{a, 2}, {3, 4}}", Rect(2, 3, 4, 0)},
        {"{{-1.5, +2}, {.25, -.5}}", Rect(-1.5, 2, 0.25, -0.5)},
        {"{{1e999, 2}, {3, 4}}", Rect(0, 2, 3, 4)},
        {"x-y+z.", Rect(0, 0, 0, 0)},
        {"information nan", Rect(0, 0, 0, 0)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(rectFromString(c.text), c.rect) << c.text;
    EXPECT_EQ(pointFromString("{1}"), Point(1, 0));
    EXPECT_EQ(pointFromString("nothing"), Point(0, 0));

    IsolatedDefaults isolated;
    isolated.defaults->set("frame", PlistValue(std::string("no numbers")));
    EXPECT_EQ(Defaultable<Rect>::read(*isolated.defaults, "frame"), Rect(0, 0, 0, 0));
    isolated.defaults->set("origin", PlistValue(std::string("damaged")));
    EXPECT_EQ(Defaultable<Point>::read(*isolated.defaults, "origin"), Point(0, 0));
    // A number reads as its text; only a value without a text form reads as none.
    isolated.defaults->set("frame", PlistValue(std::int64_t(4)));
    EXPECT_EQ(Defaultable<Rect>::read(*isolated.defaults, "frame"), Rect(4, 0, 0, 0));
    isolated.defaults->set("frame", PlistValue(PlistValue::Array{PlistValue(std::int64_t(4))}));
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
    // Two arbitrary bytes are no encoded colour either, and the failure has to end as no value,
    // not as an exception that reaches the caller.
    defaults.set("tint", PlistValue(PlistValue::Data{'x', 'y'}));
    EXPECT_FALSE(Defaultable<PrefColor>::read(defaults, "tint"));

    EXPECT_EQ(CodableColor::decode(CodableColor{Qt::blue}.encode()).color, QColor(Qt::blue));
    // An invalid colour is refused when it is encoded, so it never gets into the store.
    EXPECT_THROW((void)CodableColor{QColor()}.encode(), OVError);

    EXPECT_EQ(cfCast<QColor>(std::any(QColor(Qt::red))), QColor(Qt::red));
    // An any that holds another type gives no value instead of throwing or converting.
    EXPECT_FALSE(cfCast<QColor>(std::any(QImage())));
    EXPECT_FALSE(cfCast<QImage>(std::any(std::string("red"))));
}

} // namespace
} // namespace ov
