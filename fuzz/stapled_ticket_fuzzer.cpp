// Feeds arbitrary bytes, as a package file, to the stapled-ticket reader and the ticket's record
// name: they must refuse them with NotaryError or PkgError, never crash. A ticket stapled to
// whatever the file holds must read back unchanged.
#include "fuzz/memory_file.h"
#include "platform/notary/notary_error.h"
#include "platform/notary/stapled_ticket.h"
#include "platform/pkg/pkg_error.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static cw::fuzzing::MemoryFile file;
    if (!file.hold(data, size))
        return 0;
    try {
        (void)cw::notary::stapledTicket(file.path());
    } catch (const cw::notary::NotaryError&) {
    } catch (const cw::pkg::PkgError&) {
    }
    try {
        (void)cw::notary::ticketRecordName(file.path());
    } catch (const cw::notary::NotaryError&) {
    } catch (const cw::pkg::PkgError&) {
    }
    try {
        const std::string ticket = "fuzz-ticket";
        cw::notary::stapleTicket(file.path(), ticket);
        if (cw::notary::stapledTicket(file.path()) != ticket)
            std::abort();
    } catch (const cw::notary::NotaryError&) {
    } catch (const cw::pkg::PkgError&) {
    }
    return 0;
}
