// Where a reader of a project file is, and what it dropped or replaced on the way: the key path
// of each record ("installer.components[1].files[0]") and the list of warnings the tolerant
// reading rules add to. Apart from the JSON records themselves, so that the model's headers can
// name a reading context without the JSON library.
//
// A ReadingContext is a small value; the warnings list it points to is the caller's, filled on
// the calling thread. Nothing here throws.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace cw {

// One value the reader dropped or replaced, or a key it did not know.
struct ReadingWarning {
    // Where the value sits in the document ("installer.options.architectures").
    std::string keyPath;
    // What happened to it, naming the value ("\"x86_64\" is not an architecture ...").
    std::string message;

    // "<keyPath>: <message>", the one line a user sees.
    [[nodiscard]] std::string text() const;

    friend bool operator==(const ReadingWarning&, const ReadingWarning&) = default;
};

// The key path of a record being read and the list its warnings go to (none: not collected).
class ReadingContext {
public:
    ReadingContext() = default;
    explicit ReadingContext(std::vector<ReadingWarning>* warnings, std::string keyPath = {})
        : m_warnings(warnings), m_keyPath(std::move(keyPath)) {}

    [[nodiscard]] const std::string& keyPath() const { return m_keyPath; }
    // The key path of the member `key` of this record: "<path>.<key>", or "<path>[\"<key>\"]"
    // (quoted as JSON) for a key that is empty or holds control characters, '.', '[', ']' or '"'.
    [[nodiscard]] std::string pathOf(std::string_view key) const;
    // The context of the record under `key`, or of the element `index` of the array under `key`.
    [[nodiscard]] ReadingContext member(std::string_view key) const;
    [[nodiscard]] ReadingContext element(std::string_view key, std::size_t index) const;

    // Adds a warning about the member `key` of this record.
    void warn(std::string_view key, std::string message) const;

private:
    std::vector<ReadingWarning>* m_warnings = nullptr;
    std::string m_keyPath;
};

} // namespace cw
