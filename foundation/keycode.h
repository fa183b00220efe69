// Names for the virtual key codes of keyboard events: a code names a key by its place on the
// keyboard (ANSI layout for letters, digits and punctuation), whatever the keyboard layout.
//
// Constants only; usable from any thread. The codes follow key positions, so neither letters,
// digits nor function keys are consecutive, and 0 is the A key (not "no key").
#pragma once

#include <cstdint>

namespace ov {

// A set of constants that is never instantiated. Each value is a fixed code to be matched against
// an event, so it must not be renumbered or sorted. Apart from enter and keypadEnter, no two names
// share a value.
struct Keycode {
    Keycode() = delete;

    // Editing and special keys. `deleteKey` is the key that deletes backwards ("delete" is a
    // C++ keyword, as "return" is).
    static constexpr std::uint16_t returnKey = 0x24;
    // The same code as keypadEnter and distinct from returnKey (0x24). A switch with cases for
    // both enter and keypadEnter does not compile, and code that accepts either confirming key
    // must test returnKey as well.
    static constexpr std::uint16_t enter = 0x4C;
    static constexpr std::uint16_t tab = 0x30;
    static constexpr std::uint16_t space = 0x31;
    static constexpr std::uint16_t deleteKey = 0x33;
    static constexpr std::uint16_t escape = 0x35;

    // Modifier keys.
    static constexpr std::uint16_t command = 0x37;
    // The left-hand key; the right-hand ones have codes of their own at no common distance: shift
    // to rightShift is 4 (0x38 to 0x3C), but option to rightOption is 3 (0x3A to 0x3D). Code that
    // means either side must test both.
    static constexpr std::uint16_t shift = 0x38;
    static constexpr std::uint16_t capsLock = 0x39;
    static constexpr std::uint16_t option = 0x3A;
    static constexpr std::uint16_t control = 0x3B;
    static constexpr std::uint16_t rightShift = 0x3C;
    static constexpr std::uint16_t rightOption = 0x3D;
    static constexpr std::uint16_t rightControl = 0x3E;

    // Arrow keys.
    static constexpr std::uint16_t leftArrow = 0x7B;
    static constexpr std::uint16_t rightArrow = 0x7C;
    static constexpr std::uint16_t downArrow = 0x7D;
    static constexpr std::uint16_t upArrow = 0x7E;

    // Media keys.
    static constexpr std::uint16_t volumeUp = 0x48;
    static constexpr std::uint16_t volumeDown = 0x49;
    static constexpr std::uint16_t mute = 0x4A;

    // Navigation keys.
    static constexpr std::uint16_t help = 0x72;
    static constexpr std::uint16_t home = 0x73;
    static constexpr std::uint16_t pageUp = 0x74;
    // Deletes forwards; a different key from deleteKey (0x33).
    static constexpr std::uint16_t forwardDelete = 0x75;
    static constexpr std::uint16_t end = 0x77;
    static constexpr std::uint16_t pageDown = 0x79;

    // The function modifier.
    static constexpr std::uint16_t function = 0x3F;

    // Function keys.
    static constexpr std::uint16_t f1 = 0x7A;
    static constexpr std::uint16_t f2 = 0x78;
    static constexpr std::uint16_t f4 = 0x76;
    static constexpr std::uint16_t f5 = 0x60;
    static constexpr std::uint16_t f6 = 0x61;
    static constexpr std::uint16_t f7 = 0x62;
    // Out of numeric sequence: f3 falls between f7 (0x62) and f8 (0x64).
    static constexpr std::uint16_t f3 = 0x63;
    static constexpr std::uint16_t f8 = 0x64;
    static constexpr std::uint16_t f9 = 0x65;
    static constexpr std::uint16_t f10 = 0x6D;
    static constexpr std::uint16_t f11 = 0x67;
    static constexpr std::uint16_t f12 = 0x6F;
    static constexpr std::uint16_t f13 = 0x69;
    static constexpr std::uint16_t f14 = 0x6B;
    static constexpr std::uint16_t f15 = 0x71;
    static constexpr std::uint16_t f16 = 0x6A;
    // From here the codes drop back among the keypad's: f17 is just below keypadDecimal (0x41),
    // and f20 (0x5A) separates keypad7 from keypad8.
    static constexpr std::uint16_t f17 = 0x40;
    static constexpr std::uint16_t f18 = 0x4F;
    static constexpr std::uint16_t f19 = 0x50;
    static constexpr std::uint16_t f20 = 0x5A;

    // Letters.
    static constexpr std::uint16_t a = 0x00;
    static constexpr std::uint16_t b = 0x0B;
    static constexpr std::uint16_t c = 0x08;
    static constexpr std::uint16_t d = 0x02;
    static constexpr std::uint16_t e = 0x0E;
    static constexpr std::uint16_t f = 0x03;
    static constexpr std::uint16_t g = 0x05;
    static constexpr std::uint16_t h = 0x04;
    static constexpr std::uint16_t i = 0x22;
    static constexpr std::uint16_t j = 0x26;
    static constexpr std::uint16_t k = 0x28;
    static constexpr std::uint16_t l = 0x25;
    static constexpr std::uint16_t m = 0x2E;
    static constexpr std::uint16_t n = 0x2D;
    static constexpr std::uint16_t o = 0x1F;
    static constexpr std::uint16_t p = 0x23;
    static constexpr std::uint16_t q = 0x0C;
    static constexpr std::uint16_t r = 0x0F;
    static constexpr std::uint16_t s = 0x01;
    static constexpr std::uint16_t t = 0x11;
    static constexpr std::uint16_t u = 0x20;
    static constexpr std::uint16_t v = 0x09;
    static constexpr std::uint16_t w = 0x0D;
    static constexpr std::uint16_t x = 0x07;
    static constexpr std::uint16_t y = 0x10;
    static constexpr std::uint16_t z = 0x06;

    // Digits of the main block.
    static constexpr std::uint16_t zero = 0x1D;
    static constexpr std::uint16_t one = 0x12;
    static constexpr std::uint16_t two = 0x13;
    static constexpr std::uint16_t three = 0x14;
    static constexpr std::uint16_t four = 0x15;
    static constexpr std::uint16_t five = 0x17;
    static constexpr std::uint16_t six = 0x16;
    static constexpr std::uint16_t seven = 0x1A;
    static constexpr std::uint16_t eight = 0x1C;
    static constexpr std::uint16_t nine = 0x19;

    // Punctuation.
    static constexpr std::uint16_t equals = 0x18;
    static constexpr std::uint16_t minus = 0x1B;
    static constexpr std::uint16_t semicolon = 0x29;
    static constexpr std::uint16_t apostrophe = 0x27;
    static constexpr std::uint16_t comma = 0x2B;
    static constexpr std::uint16_t period = 0x2F;
    static constexpr std::uint16_t forwardSlash = 0x2C;
    static constexpr std::uint16_t backslash = 0x2A;
    static constexpr std::uint16_t grave = 0x32;
    static constexpr std::uint16_t leftBracket = 0x21;
    static constexpr std::uint16_t rightBracket = 0x1E;

    // Keypad.
    static constexpr std::uint16_t keypadDecimal = 0x41;
    static constexpr std::uint16_t keypadMultiply = 0x43;
    static constexpr std::uint16_t keypadPlus = 0x45;
    static constexpr std::uint16_t keypadClear = 0x47;
    static constexpr std::uint16_t keypadDivide = 0x4B;
    static constexpr std::uint16_t keypadEnter = 0x4C;
    static constexpr std::uint16_t keypadMinus = 0x4E;
    static constexpr std::uint16_t keypadEquals = 0x51;
    // Distinct from the main block's digits: keypad1 is 0x53, while one is 0x12. Subtracting 0x52
    // gives the digit only up to 7; for keypad8 it gives 0x5B - 0x52 = 9.
    static constexpr std::uint16_t keypad0 = 0x52;
    static constexpr std::uint16_t keypad1 = 0x53;
    static constexpr std::uint16_t keypad2 = 0x54;
    static constexpr std::uint16_t keypad3 = 0x55;
    static constexpr std::uint16_t keypad4 = 0x56;
    static constexpr std::uint16_t keypad5 = 0x57;
    static constexpr std::uint16_t keypad6 = 0x58;
    static constexpr std::uint16_t keypad7 = 0x59;
    static constexpr std::uint16_t keypad8 = 0x5B;
    static constexpr std::uint16_t keypad9 = 0x5C;
};

} // namespace ov
