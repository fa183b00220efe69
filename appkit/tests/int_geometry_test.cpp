/*
 * Pins down the number rules of the integer geometry types: how fractions are dropped or rounded,
 * how sizes are scaled, how ratios are stored, and which values are refused. Most checks compare
 * whole values, and longer lists are tables of cases run in a loop with the case named in the
 * failure message. The error tables for conversions and for JSON both go through
 * geometryErrorCode(), which turns a thrown OVError into its code. The stored forms are part of
 * the contract, so a change to them here means that data already written can no longer be read.
 */
#include "appkit/int_geometry.h"
#include "foundation/ov_error.h"

#include <cmath>
#include <cstdint>
#include <gtest/gtest.h>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace ov {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();

// Runs the operation and gives the code of the OVError it throws, or 0 if it throws nothing. The
// tables can tell these apart only while no expected code is 0. A wrong domain is recorded as a
// failure but the code is still returned, and an exception of another type passes through to the
// test.
int geometryErrorCode(const std::function<void()>& operation) {
    try {
        operation();
    } catch (const OVError& error) {
        EXPECT_EQ(error.domain(), kGeometryErrorDomain);
        return error.code();
    }
    return 0;
}

TEST(IntGeometry, ConversionsDropTheFractionTowardsZero) {
    // Truncation, not floor: -3.9 becomes -3, where floor would give -4.
    EXPECT_EQ(IntPoint(Point(2.9, -3.9)), IntPoint(2, -3));
    EXPECT_EQ(IntPoint(2, -3).asPoint(), Point(2.0, -3.0));
    // A negative height is kept as it is; the rectangle is not normalised.
    EXPECT_EQ(IntRect(Rect(0.5, 1.5, 10.9, -4.2)), IntRect(0, 1, 10, -4));
    EXPECT_EQ(IntSize(Size(7.99, 0.5)), IntSize(7, 0));
    EXPECT_EQ(IntRect(IntSize(3, 4)), IntRect(0, 0, 3, 4));
    EXPECT_EQ(IntRect(1, 2, 3, 4).asCGRect(), Rect(1, 2, 3, 4));
    EXPECT_EQ(IntRect(1, 2, 3, 4).sizeCG(), Size(3, 4));
    // The far edge is origin plus size: 1 + 3 = 4 here, and 2 + 4 = 6 for maxY.
    EXPECT_EQ(IntRect(1, 2, 3, 4).maxX(), 4);
    EXPECT_EQ(IntRect(1, 2, 3, 4).maxY(), 6);
    EXPECT_EQ(IntRect(short(1), short(2), short(3), short(4)), IntRect(1, 2, 3, 4));
    EXPECT_EQ(IntSize(3, 4).asRect(), Rect(0, 0, 3, 4));
    EXPECT_EQ(IntPoint::Zero(), IntPoint(0, 0));
    EXPECT_EQ(IntSize::Zero(), IntSize(0, 0));
    EXPECT_EQ(IntRect::zero, IntRect(0, 0, 0, 0));
}

TEST(IntGeometry, ScalingRoundsDownAndFitsExactly) {
    struct Case {
        IntSize size;
        IntSize limit;
        IntSize expected;
    };
    // The tighter side sets one factor for both. 1920 x 1080 in 1000 x 1000 gives 1000 / 1920, so
    // the height is 562.5 and becomes 562. 800 x 600 already fits and is not enlarged. Sides of 0
    // must pass through without a division by zero, and 100 x 136 at width 75 must give exactly
    // 102, not 101 from a rounding error.
    const std::vector<Case> cases = {
        {{1920, 1080}, {1000, 1000}, {1000, 562}}, {{1080, 1920}, {1000, 1000}, {562, 1000}},
        {{800, 600}, {1000, 1000}, {800, 600}},    {{0, 0}, {1000, 1000}, {0, 0}},
        {{100, 136}, {75, 1000}, {75, 102}},       {{136, 100}, {1000, 75}, {102, 75}},
        {{500, 0}, {100, 100}, {100, 0}},
    };
    for (std::size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(cases[i].size.scaledDownToFit(cases[i].limit), cases[i].expected) << "case " << i;
    // 3 x 5 times 1.5 is 4.5 x 7.5, and both fractions are dropped. The second call takes a factor
    // for each side: 6 and 2.5, which becomes 2.
    EXPECT_EQ(IntSize(3, 5).scaled(1.5), IntSize(4, 7));
    EXPECT_EQ(IntSize(3, 5).scaled(2, 0.5), IntSize(6, 2));
}

TEST(IntGeometry, VideoDimensions) {
    // Video dimensions round to the nearest number, unlike IntSize: 1919.5 goes up to 1920 and
    // 1079.4 down to 1079.
    EXPECT_EQ(VideoDimensions(Size(1919.5, 1079.4)), VideoDimensions(1920, 1079));
    EXPECT_EQ(IntSize(VideoDimensions(-5, 7)), IntSize(-5, 7));
    EXPECT_EQ(VideoDimensions(640, 480).asSize(), Size(640, 480));
    EXPECT_EQ(IntSize(640, 480).asVideoDimensions(), VideoDimensions(640, 480));
}

TEST(AspectRatio, MadeFromSizesAndRatios) {
    const AspectRatio fromSize = AspectRatio::from(Size(1920, 1080));
    // A ratio made from floating-point values has a fixed height of 1000000. Here 1.7777... times
    // 1000000 rounds to a width of 1777778.
    EXPECT_EQ(fromSize.height, 1000000);
    EXPECT_EQ(fromSize.width, std::llround(16.0 / 9.0 * 1000000));
    EXPECT_EQ(AspectRatio(1.5), AspectRatio(1500000, 1000000));
    EXPECT_EQ(AspectRatio(0.5f), AspectRatio(500000, 1000000));
    // Equality compares the stored numbers, not the quotient, so 500000 : 1000000 differs from 1 :
    // 2. The same rule keeps 32 : 18 apart from 16 : 9 below.
    EXPECT_NE(AspectRatio(0.5), AspectRatio(1, 2));
    EXPECT_EQ(AspectRatio::from(IntSize(1920, 1080)), AspectRatio(16, 9));
    EXPECT_EQ(AspectRatio::from(IntSize(1080, 1920)), AspectRatio(9, 16));
    // Whole-number sizes are reduced by their greatest common divisor: 1280 and 1024 share 256,
    // which leaves 5 : 4. For 0 x 5 the divisor is 5, which leaves 0 : 1.
    EXPECT_EQ(AspectRatio::from(IntSize(1280, 1024)), AspectRatio(5, 4));
    EXPECT_EQ(AspectRatio::from(IntSize(0, 5)), AspectRatio(0, 1));
    EXPECT_EQ(AspectRatio::from(VideoDimensions(1920, 1080)), AspectRatio(16, 9));
    EXPECT_EQ(AspectRatio(16, 9).asDouble(), 1.7777777777777777);
    EXPECT_FLOAT_EQ(AspectRatio(16, 9).asFloat(), 16.0f / 9.0f);
    EXPECT_EQ(AspectRatio::sixteenByNine(), AspectRatio(16, 9));
    EXPECT_NE(AspectRatio::sixteenByNine(), AspectRatio(32, 18));
    EXPECT_EQ(AspectRatio::fourByThree(), AspectRatio(4, 3));
}

// Values that the target type cannot hold are refused with an error, never a wrong number.
TEST(IntGeometry, OutOfRangeAndDegenerateValuesThrow) {
    const auto outOfRange = static_cast<int>(GeometryErrorCode::OutOfRange);
    const auto degenerate = static_cast<int>(GeometryErrorCode::Degenerate);
    // The largest 64-bit coordinate, so adding a width or height of 1 in maxX() or maxY() would
    // overflow.
    const std::int64_t big = std::numeric_limits<std::int64_t>::max();
    struct Case {
        std::string name;
        std::function<void()> operation;
        int code;
    };
    const std::vector<Case> cases = {
        {"point from NaN", [] { (void)IntPoint(Point(kNaN, 0)); }, outOfRange},
        {"size from infinity", [] { (void)IntSize(Size(1, kInfinity)); }, outOfRange},
        {"rect from 1e30", [] { (void)IntRect(Rect(1e30, 0, 1, 1)); }, outOfRange},
        {"rect from an unsigned beyond 64 bits",
         [] {
             // A named unsigned zero gives all four arguments the same type. The first one, 2 to
             // the power 63, is one more than a signed 64-bit number can hold.
             const std::uint64_t zero = 0;
             (void)IntRect(std::uint64_t(1) << 63, zero, zero, zero);
         },
         outOfRange},
        {"maxX overflows", [&] { (void)IntRect(big, 0, 1, 0).maxX(); }, outOfRange},
        {"maxY overflows", [&] { (void)IntRect(0, big, 0, 1).maxY(); }, outOfRange},
        {"scaled beyond range", [] { (void)IntSize(3, 5).scaled(1e300); }, outOfRange},
        {"video dimensions beyond 32 bits",
         [] { (void)IntSize(3000000000, 1).asVideoDimensions(); }, outOfRange},
        {"video dimensions from NaN", [] { (void)VideoDimensions(kNaN, 1.0); }, outOfRange},
        {"video dimensions far below", [] { (void)VideoDimensions(-3e9, 1.0); }, outOfRange},
        {"ratio 0 : 0", [] { (void)AspectRatio::from(IntSize(0, 0)); }, degenerate},
        {"ratio of zero height", [] { (void)AspectRatio::from(Size(5, 0)); }, degenerate},
        {"ratio NaN", [] { (void)AspectRatio(kNaN); }, degenerate},
    };
    for (const auto& c : cases)
        EXPECT_EQ(geometryErrorCode(c.operation), c.code) << "case " << c.name;
}

TEST(IntGeometry, StoredFormsRoundTripAndRefuseOtherShapes) {
    EXPECT_EQ(nlohmann::json(IntRect(1, 2, 3, 4)).dump(), "[1,2,3,4]");
    EXPECT_EQ(nlohmann::json(IntPoint(3, 4)).dump(), "[3,4]");
    EXPECT_EQ(nlohmann::json(IntSize(5, 6)).dump(), "[5,6]");
    // Compared as parsed JSON, because an object's key order carries no meaning; the arrays above
    // are compared as text, since their order does.
    EXPECT_EQ(nlohmann::json(AspectRatio(4, 3)),
              nlohmann::json::parse(R"({"width":4,"height":3})"));
    EXPECT_EQ(nlohmann::json::parse("[1,2,3,4]").get<IntRect>(), IntRect(1, 2, 3, 4));
    EXPECT_EQ(nlohmann::json::parse("[-3,4]").get<IntPoint>(), IntPoint(-3, 4));
    EXPECT_EQ(nlohmann::json::parse("[5,6]").get<IntSize>(), IntSize(5, 6));
    EXPECT_EQ(nlohmann::json::parse(R"({"height":9,"width":16})").get<AspectRatio>(),
              AspectRatio(16, 9));

    // Stored numbers are held to a stricter rule than constructors: 2.5 is refused here, not cut
    // to 2. Arrays of the wrong length, strings, null, missing keys and an integer just above the
    // signed 64-bit range give the same code.
    const auto badForm = static_cast<int>(GeometryErrorCode::BadStoredForm);
    const std::vector<std::pair<std::string, std::function<void(const nlohmann::json&)>>> readers =
        {
            {"[1,2,3]", [](const auto& j) { (void)j.template get<IntRect>(); }},
            {"[1,2,3,4,5]", [](const auto& j) { (void)j.template get<IntRect>(); }},
            {"[1,2,\"3\",4]", [](const auto& j) { (void)j.template get<IntRect>(); }},
            {"[1,2.5,3,4]", [](const auto& j) { (void)j.template get<IntRect>(); }},
            {"{\"x\":1}", [](const auto& j) { (void)j.template get<IntRect>(); }},
            {"[9223372036854775808,0]", [](const auto& j) { (void)j.template get<IntPoint>(); }},
            {"[1]", [](const auto& j) { (void)j.template get<IntSize>(); }},
            {"{\"width\":4}", [](const auto& j) { (void)j.template get<AspectRatio>(); }},
            {"{\"width\":4,\"height\":null}",
             [](const auto& j) { (void)j.template get<AspectRatio>(); }},
            {"[4,3]", [](const auto& j) { (void)j.template get<AspectRatio>(); }},
        };
    for (const auto& [text, read] : readers) {
        // Parsing stays outside geometryErrorCode(), so only the reading of well-formed JSON can
        // count as a bad form.
        const auto json = nlohmann::json::parse(text);
        EXPECT_EQ(geometryErrorCode([&] { read(json); }), badForm) << "case " << text;
    }
}

} // namespace
} // namespace ov
