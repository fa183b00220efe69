/*
 * Checks that cfCast() gives a value only when the std::any holds something of the requested kind,
 * for built-in kinds and for a type added here.
 */
#include "foundation/cf_cast.h"

#include <gtest/gtest.h>

namespace {

struct Colour {
    int rgb;
};

} // namespace

// A specialisation must stand in a namespace enclosing its template, so the unnamed namespace is
// closed around it, and it must precede the first cfCast<Colour>.
template <> struct ov::CFCastableTraits<Colour> {
    static ov::CFTypeID typeID() {
        static const ov::CFTypeID id = typeid(Colour);
        return id;
    }
};

namespace {

TEST(CfCast, ConvertsOnlyWhenTheTypeIdentifierMatches) {
    EXPECT_FALSE(ov::cfCast<ov::CFString>(std::any()));
    EXPECT_EQ(ov::cfCast<ov::CFString>(std::any(std::string("text"))), "text");
    EXPECT_EQ(ov::cfCast<ov::CFString>(std::any("literal")), "literal");
    EXPECT_FALSE(ov::cfCast<ov::CFNumber>(std::any(std::string("12"))));
    EXPECT_EQ(ov::cfCast<ov::CFNumber>(std::any(42)), ov::CFNumber{std::int64_t{42}});
    EXPECT_EQ(ov::cfCast<ov::CFNumber>(std::any(2.5)), ov::CFNumber{2.5});
    EXPECT_FALSE(ov::cfCast<ov::CFString>(std::any(42)));
    EXPECT_FALSE(ov::cfCast<ov::CFNumber>(std::any(true))); // a Boolean is not a number
    EXPECT_EQ(ov::cfCast<Colour>(std::any(Colour{0xff0000}))->rgb, 0xff0000);
    EXPECT_FALSE(ov::cfCast<Colour>(std::any(7)));
}

} // namespace
