// Atomic replacement of files that users keep (documents, preference domains, identity lists).
//
// Any thread may call these functions; each blocks while it writes.
// Failures throw OVError (domain kPOSIXErrorDomain, code the errno value, subject the path
// concerned); on failure the destination is left exactly as it was and no temporary file
// remains.
#pragma once

#include <filesystem>
#include <functional>
#include <string_view>

namespace ov {

// Writes `bytes` to a temporary file in the destination's folder, flushes it to
// disk and renames it over `path`. `mode` applies to a newly created file; an
// existing file keeps its permission bits.
void writeFileAtomically(const std::filesystem::path& path, std::string_view bytes,
                         unsigned mode = 0644);

// Hands each piece of the file's bytes to this as they are made.
using ByteWriter = std::function<void(std::string_view)>;

// The same for bytes made while they are written: `produce` is called once with the writer of
// the temporary file, so a file of megabytes needs no memory of its size. An exception from
// `produce` leaves the destination as it was, as a failed write does, and is rethrown.
void writeFileAtomically(const std::filesystem::path& path,
                         const std::function<void(const ByteWriter&)>& produce,
                         unsigned mode = 0644);

} // namespace ov
