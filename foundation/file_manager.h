// File-system questions the rest of the system asks: what exists at a path, how many bytes a tree
// holds, a free name for a new file, whether an item lies in the Trash or inside a folder, and how
// a proposed file name is made safe.
//
// Every operation is synchronous on the caller's thread and keeps no state; any thread may call
// them. What they read of the file system can change between two calls (a free name is only free
// when tested). Only isFileInTrash() and trashItem() fail, by throwing OVError (domain
// kFileManagerErrorDomain, code the errno value); the others answer every input.
#pragma once

#include "foundation/content_type.h"
#include "foundation/ov_error.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace ov {

inline constexpr const char* kFileManagerErrorDomain = "ov.FileManager";

class FileManager {
public:
    enum class FileExistsType { doesNotExist, regular, directory };

    FileManager() = delete;

    // What is at `path`, symbolic links followed: nothing, a folder, or any other item.
    [[nodiscard]] static FileExistsType fileExisting(std::string_view atPath);

    // The bytes held by a file, or by every item of a folder tree, hidden ones included; the
    // insides of bundles and packages (".app", ".rtfd", ...) are not counted, nor items that
    // cannot be read. A missing path holds 0; absent only when a folder cannot be opened.
    [[nodiscard]] static std::optional<std::int64_t>
    totalFileSizeOfURL(const std::filesystem::path& url);

    // `url` when nothing (not even a dangling link) is there; else the first of "name 2.ext",
    // "name 3.ext", ... in the same folder that is free. Only the last extension counts:
    // "archive.tar.gz" becomes "archive.tar 2.gz".
    [[nodiscard]] static std::filesystem::path
    uniqueURLForFileWithDesiredURL(const std::filesystem::path& url);
    [[nodiscard]] static std::string uniquePathForFileWithDesiredPath(std::string_view path);

    // Whether the item at `path` lies inside a freedesktop Trash: the home Trash
    // ($XDG_DATA_HOME/Trash) or the Trash of the item's own volume (.Trash/<uid> or .Trash-<uid>
    // at its top). Trashed items live in the Trash's "files" folder; that folder itself is not
    // in the Trash. Throws OVError when the item cannot be examined.
    [[nodiscard]] static bool isFileInTrash(std::string_view path);

    // Moves the item at `path` into the home Trash ($XDG_DATA_HOME/Trash) with its .trashinfo
    // record, under a free name; answers where it went. Throws OVError when it cannot (for
    // example an item on another volume, which would have to be copied).
    static std::filesystem::path trashItem(const std::filesystem::path& path);

    // Whether `url` is `folder` or lies inside it, comparing the components of both absolute
    // paths exactly (letter case included); "." and ".." are not resolved.
    [[nodiscard]] static bool fileURL(const std::filesystem::path& url,
                                      const std::filesystem::path& descendsFrom);

    // The content type of the item at `url`; see ov::contentType().
    [[nodiscard]] static std::optional<ContentType> contentType(const std::filesystem::path& of);

    // `name` made safe as one file name: canonically decomposed, control and format characters
    // (Unicode Cc and Cf) removed, "/" replaced by ":", and cut to at most 255 bytes of UTF-8
    // between two code points. Always filled, also when empty; white space is kept.
    [[nodiscard]] static std::optional<std::string> validatedFileName(std::string_view name);
};

// A fixed place at which a debugger can stop; does nothing.
void breakpoint();

} // namespace ov
