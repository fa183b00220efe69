// Atomic replacement of files that users keep (documents, preference domains, identity lists).
//
// Any thread may call these functions; each blocks while it writes.
// Failures throw OVError (domain kPOSIXErrorDomain, code the errno value, subject the path
// concerned); on failure the destination is left exactly as it was and no temporary file
// remains.
#pragma once

#include <filesystem>
#include <string_view>

namespace ov {

// Writes `bytes` to a temporary file in the destination's folder, flushes it to
// disk and renames it over `path`. `mode` applies to a newly created file; an
// existing file keeps its permission bits.
void writeFileAtomically(const std::filesystem::path& path, std::string_view bytes,
                         unsigned mode = 0644);

} // namespace ov
