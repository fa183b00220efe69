// Unicode operations on UTF-8 text and decoding of other encodings into UTF-8, through ICU.
//
// Any thread. Nothing fails: invalid input never throws; each ill-formed sequence becomes U+FFFD
// (decomposition and lower-casing too).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace ov {

// Canonical decomposition (normalization form D): "é" becomes "e" followed by U+0301.
[[nodiscard]] std::string decomposedCanonically(std::string_view text);

// Full lower-case mapping independent of any language's special rules.
[[nodiscard]] std::string lowercased(std::string_view text);

// Appends the UTF-8 bytes of one code point (at most U+10FFFF; surrogates are not checked).
void appendUtf8(std::string& text, std::uint32_t codePoint);

// Text in a Windows or Mac code page (1252, 1250, 10000 Mac Roman, 437, 932 Shift-JIS...) as
// UTF-8. An unknown code page reads as 1252; bytes the code page does not map become U+FFFD.
[[nodiscard]] std::string utf8FromCodePage(std::string_view bytes, int codePage);

// The text without white space and line breaks (the Unicode White_Space characters) at either
// end; ill-formed bytes count as text.
[[nodiscard]] std::string trimmingWhiteSpace(std::string_view text);

// Whether the first character of the UTF-8 text is punctuation (any Unicode punctuation
// category: "-", "–", "。", "«"…) or white space or a line break. False for empty or ill-formed
// text.
[[nodiscard]] bool startsWithPunctuationOrWhiteSpace(std::string_view text);

// Whether the bytes are well-formed UTF-8 (no overlong forms, surrogates or code points past
// U+10FFFF).
[[nodiscard]] bool isValidUtf8(std::string_view bytes);

// The bytes as UTF-8, each maximal ill-formed subsequence replaced by U+FFFD.
[[nodiscard]] std::string decodeUtf8Lossy(std::string_view bytes);

// How many bytes at the end are the well-formed start of a UTF-8 character whose remaining bytes
// have not arrived yet (0 to 3). Keeps a character that a read split in two whole.
[[nodiscard]] std::size_t incompleteUtf8Tail(std::string_view bytes);

enum class ByteOrder { bigEndian, littleEndian };

// UTF-16 code units (no byte-order mark) as UTF-8; a lone surrogate or an odd last byte becomes
// U+FFFD.
[[nodiscard]] std::string decodeUtf16(std::string_view bytes, ByteOrder order);

// Each byte as the Mac OS Roman character it stands for, as UTF-8. Every byte has one, so the
// text always decodes.
[[nodiscard]] std::string decodeMacOSRoman(std::string_view bytes);

} // namespace ov
