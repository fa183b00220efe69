// JSON text of a value, indented as documents people keep are written: the same bytes as
// nlohmann::json::dump(2), made in one pass into one string.
//
// dump() writes through a character adapter and escapes every string byte by byte; a project of
// tens of thousands of files spends most of a save there. Here strings that need no escaping
// (plain ASCII, the usual case of paths and identifiers) are copied whole; any other string, and
// any number that is not an integer, is written by nlohmann::json itself, so escapes, number
// formats and errors stay exactly its own.
//
// Any thread. Throws nlohmann::json::type_error (316) for a string that is not UTF-8, as dump()
// does.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace ov {

// Objects keep their keys sorted (nlohmann::json's own order); an empty object or array is
// written "{}" or "[]"; no newline at the end. `expectedSize`, the size of an earlier text of the
// same document say, is made room for before writing: a text of megabytes is then never copied
// as it grows, nor its memory touched twice.
[[nodiscard]] std::string indentedJsonText(const nlohmann::json& value,
                                           std::size_t expectedSize = 0);

} // namespace ov
