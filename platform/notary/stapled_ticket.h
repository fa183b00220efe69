// Notarization tickets stapled to a flat package: the record name a package's ticket is known by,
// appending a ticket, and reading the ticket stapled last.
//
// The archive itself is never rewritten: a ticket goes after the last byte, framed by trailers that
// are read from the end of the file backwards:
//   [terminator trailer][ticket bytes][ticket trailer]
// each trailer 16 bytes, little-endian: "t8lr", u16 version 1, u16 type (1 terminator, 2 ticket),
// u32 length (of the ticket; 0 for the terminator), u32 unused. Stapling again appends another set.
//
// Blocks on file access; any thread, one writer per file. Failures throw NotaryError (fileSystem)
// or cw::pkg::PkgError for a file that is not a readable archive.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace cw::notary {

// "2/1/<lowercase hex of the archive's 20 TOC-checksum bytes>"; the archive must use sha1.
[[nodiscard]] std::string ticketRecordName(const std::filesystem::path& package);

// Appends the ticket with its trailers. A failed write leaves the file at its former length.
void stapleTicket(const std::filesystem::path& package, const std::string& ticket);

// The ticket stapled last, or nullopt when the file does not end with a well-formed set.
[[nodiscard]] std::optional<std::string> stapledTicket(const std::filesystem::path& package);

} // namespace cw::notary
