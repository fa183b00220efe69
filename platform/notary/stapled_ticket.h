// Notarization tickets stapled to a flat package: the record name a package's ticket is known by,
// appending a ticket, and reading the ticket stapled last.
//
// The archive itself is never rewritten: a ticket goes after the last byte, framed by trailers that
// are read from the end of the file backwards:
//   [terminator trailer][ticket bytes][ticket trailer]
// each trailer 16 bytes, little-endian: "t8lr", u16 version 1, u16 type (1 terminator, 2 ticket),
// u32 length (of the ticket; 0 for the terminator), u32 unused. Stapling again appends another set.
//
// A ticket belongs to the package whose 20 TOC-checksum bytes (the digest its record name is made
// of) it carries after its "s8ch" magic. Apple's signature over the ticket is not verified here:
// only its form and whom it names.
//
// Blocks on file access; any thread, one writer per file. Failures throw NotaryError (fileSystem)
// or cw::pkg::PkgError for a file that is not a readable archive.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace cw::notary {

// "2/1/<lowercase hex of the archive's 20 TOC-checksum bytes>"; the archive must use sha1.
[[nodiscard]] std::string ticketRecordName(const std::filesystem::path& package);

// Whether the bytes have a ticket's form and name the record ("2/1/<hex>").
[[nodiscard]] bool ticketNamesRecord(std::string_view ticket, std::string_view recordName);

enum class StapledTicketState {
    none,    // nothing is stapled
    damaged, // something is stapled, but it is not a well-formed ticket
    foreign, // a ticket is stapled, but it names another package
    valid,   // this package's ticket is stapled
};

struct StapledTicketCheck {
    StapledTicketState state = StapledTicketState::none;
    std::string recordName; // this package's
    std::string reason;     // why the state is not valid, as a phrase; empty when valid
};

// Looks at the ticket stapled last: whether there is one, and whether it is this package's.
[[nodiscard]] StapledTicketCheck checkStapledTicket(const std::filesystem::path& package);

// Appends the ticket with its trailers. A failed write leaves the file at its former length.
void stapleTicket(const std::filesystem::path& package, const std::string& ticket);

// The ticket stapled last, or nullopt when the file does not end with a well-formed set.
[[nodiscard]] std::optional<std::string> stapledTicket(const std::filesystem::path& package);

} // namespace cw::notary
