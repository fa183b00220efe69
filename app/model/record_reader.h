// Reading the records of a project file while keeping track of where the reader is: the key path
// of each record ("installer.components[1].files[0]"), which required members fail the reading
// (PkgInstallerReadingError naming the key path), and warnings about what the tolerant reading
// rules drop or replace: values of another kind, texts that are no stored text, pieces of a set
// that name nothing, and keys that no reader knows.
//
// A ReadingContext is a small value; the warnings list it points to is the caller's, filled on
// the calling thread. A RecordReader reads one record on one thread. Nothing here throws except
// the required-member accessors (PkgInstallerReadingError, code corrupted).
#pragma once

#include "app/model/model_enums.h"
#include "app/model/reading_context.h"

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace cw {

// "\"text\"" for a string (shortened when long), the JSON text of a number, boolean or null,
// "an array" or "an object".
[[nodiscard]] std::string describedValue(const nlohmann::json& value);
// "a string", "a number", "a boolean", "null", "an array", "an object".
[[nodiscard]] std::string kindOf(const nlohmann::json& value);

// Reads the members of one record with the rules of the project file, remembering which keys it
// was asked for so that finish() can report the others.
class RecordReader {
public:
    RecordReader(const nlohmann::json& record, ReadingContext context);

    [[nodiscard]] const ReadingContext& context() const { return m_context; }

    // Optional members: the value when it is of the named kind; otherwise none, with a warning
    // unless the key is absent or holds null.
    [[nodiscard]] std::optional<std::string> string(std::string_view key);
    [[nodiscard]] std::optional<bool> boolean(std::string_view key);
    // A JSON number with an integral value that fits 64 bits.
    [[nodiscard]] std::optional<std::int64_t> integer(std::string_view key);
    [[nodiscard]] const nlohmann::json* object(std::string_view key);
    // The array under `key` when every element satisfies `accepts` (taken whole or not at all);
    // `elements` names what each must be ("objects"), for the warning.
    template <class Predicate>
    [[nodiscard]] const nlohmann::json* arrayOf(std::string_view key, Predicate accepts,
                                                std::string_view elements);

    // The case whose stored text the member holds exactly; otherwise `fallback`, with a warning
    // naming the stored texts when the member is present.
    template <class E> [[nodiscard]] E storedCase(std::string_view key, E fallback);

    // Required members: throw PkgInstallerReadingError (corrupted) naming the key path when the
    // member is missing or of another kind.
    [[nodiscard]] std::string requiredString(std::string_view key);
    [[nodiscard]] const nlohmann::json& requiredObject(std::string_view key);

    // Marks keys as known without reading them.
    void knows(std::initializer_list<std::string_view> keys);
    // Warns about every key of the record that was neither read nor marked known.
    void finish() const;

private:
    [[nodiscard]] const nlohmann::json* present(std::string_view key);
    [[nodiscard]] const nlohmann::json& required(std::string_view key,
                                                 nlohmann::json::value_t kind);
    void warnKind(std::string_view key, const nlohmann::json& value, std::string_view wanted,
                  std::string_view outcome) const;
    void warnNotStored(std::string_view key, const nlohmann::json& value,
                       const std::vector<std::string_view>& stored,
                       std::string_view fallback) const;

    const nlohmann::json& m_record;
    ReadingContext m_context;
    std::set<std::string, std::less<>> m_known;
};

template <class Predicate>
const nlohmann::json* RecordReader::arrayOf(std::string_view key, Predicate accepts,
                                            std::string_view elements) {
    const nlohmann::json* value = present(key);
    if (!value) {
        return nullptr;
    }
    if (!value->is_array()) {
        warnKind(key, *value, "an array", "it is ignored");
        return nullptr;
    }
    for (std::size_t index = 0; index < value->size(); ++index) {
        if (!accepts((*value)[index])) {
            m_context.warn(key, "element " + std::to_string(index) + " is " +
                                    kindOf((*value)[index]) + ", but all must be " +
                                    std::string(elements) + "; the whole list is ignored");
            return nullptr;
        }
    }
    return value;
}

template <class E> E RecordReader::storedCase(std::string_view key, E fallback) {
    const nlohmann::json* value = present(key);
    if (!value) {
        return fallback;
    }
    if (value->is_string()) {
        if (auto found = fromRawValue<E>(value->get_ref<const std::string&>())) {
            return *found;
        }
    }
    std::vector<std::string_view> stored;
    for (const auto& entry : StoredTexts<E>::kCases) {
        stored.push_back(entry.second);
    }
    warnNotStored(key, *value, stored, rawValue(fallback));
    return fallback;
}

} // namespace cw
