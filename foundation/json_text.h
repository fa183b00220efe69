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

#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace ov {

// Objects keep their keys sorted (nlohmann::json's own order); an empty object or array is
// written "{}" or "[]"; no newline at the end.
[[nodiscard]] std::string indentedJsonText(const nlohmann::json& value);

// The same text handed to `write` in pieces of some hundreds of kilobytes as it is made, so a
// text of megabytes needs no memory of its size. Throws as indentedJsonText() does, possibly
// after some pieces were handed on.
void writeIndentedJsonText(const nlohmann::json& value,
                           const std::function<void(std::string_view)>& write);

} // namespace ov
