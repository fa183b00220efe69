/*
 * Checks how a ticket is attached to a package file, read back from it and fetched by record name.
 * The fixture writes a small archive and keeps its table-of-contents checksum, from which the
 * expected record name is built. Stapling only appends bytes, so the tests compare whole file
 * contents, then damage the appended part piece by piece. The lookup test uses the fake service in
 * place of the real one.
 */
#include "foundation/hex_encoding.h"
#include "platform/notary/notary_error.h"
#include "platform/notary/stapled_ticket.h"
#include "platform/notary/tests/fake_notary_service.h"
#include "platform/notary/ticket_client.h"
#include "platform/pkg/digest.h"
#include "platform/pkg/pkg_error.h"
#include "platform/pkg/xar_reader.h"
#include "platform/pkg/xar_writer.h"
#include "testing/temporary_folder.h"
#include "testing/test_files.h"

#include <gtest/gtest.h>

namespace {

using TestFolder = cw::testing::TemporaryFolder;

class StapledTicketTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_package = m_folder / "Product.pkg";
        cw::pkg::XarWriter writer(m_package);
        writer.addFile("Distribution", "<installer-gui-script/>");
        // finish() completes the archive and reports the checksum, so the file is ready before a
        // test body starts.
        m_checksum = writer.finish().tocChecksum;
    }

    TestFolder m_folder;
    std::filesystem::path m_package;
    std::string m_checksum;
};

TEST_F(StapledTicketTest, TicketsAreAppendedAfterTheArchiveAndReadBackFromTheEnd) {
    const std::string original = cw::testing::readFile(m_package);
    EXPECT_EQ(cw::notary::ticketRecordName(m_package),
              "2/1/" + ov::hexEncodedString(m_checksum, ov::HexLetters::lowerCase));
    // A package that was never stapled gives nullopt, not an exception.
    EXPECT_EQ(cw::notary::stapledTicket(m_package), std::nullopt);

    cw::notary::stapleTicket(m_package, "s8ch-first");
    const std::string stapled = cw::testing::readFile(m_package);
    ASSERT_EQ(stapled.substr(0, original.size()), original);
    // The explicit length of 16 is needed because these literals contain zero bytes, at which a
    // plain conversion to string would stop. After the four letters and two more bytes comes the
    // type, 1 for the terminator and 2 for the ticket, then the ticket's length in little-endian
    // order: 0x0a is 10, the size of "s8ch-first".
    const std::string terminator("t8lr\x01\x00\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00", 16);
    const std::string ticketTrailer("t8lr\x01\x00\x02\x00\x0a\x00\x00\x00\x00\x00\x00\x00", 16);
    EXPECT_EQ(stapled.substr(original.size()), terminator + "s8ch-first" + ticketTrailer);
    EXPECT_EQ(cw::notary::stapledTicket(m_package), "s8ch-first");

    // Stapling again must make the new ticket the one that is found. Whether the first one stays
    // in the file isn't checked.
    cw::notary::stapleTicket(m_package, "s8ch-second");
    EXPECT_EQ(cw::notary::stapledTicket(m_package), "s8ch-second");
    // The archive still opens and verifies, and is known by the same record name.
    cw::pkg::XarReader::open(m_package).verify();
    EXPECT_EQ(cw::notary::ticketRecordName(m_package),
              "2/1/" + ov::hexEncodedString(m_checksum, ov::HexLetters::lowerCase));
}

TEST_F(StapledTicketTest, DamagedOrMissingTrailersMeanNoTicket) {
    cw::notary::stapleTicket(m_package, "s8ch-ticket");
    const std::string stapled = cw::testing::readFile(m_package);
    const std::size_t size = stapled.size();
    // The ticket is 11 bytes long and each trailer 16. Counted from the end, the last trailer's
    // type is at 10, its length at 8, and the terminator starts at 16 + 11 + 16 = 43. Each case is
    // cut from the intact copy in memory, so damage doesn't add up.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"cut short", stapled.substr(0, size - 1)},
        {"ticket trailer's type", stapled.substr(0, size - 10) + '\x01' + stapled.substr(size - 9)},
        {"length beyond the file", stapled.substr(0, size - 8) +
                                       std::string("\xff\xff\x00\x00", 4) +
                                       stapled.substr(size - 4)},
        {"no terminator", stapled.substr(0, size - 16 - 11 - 16) + std::string(16, 'x') +
                              stapled.substr(size - 16 - 11)},
        {"tiny file", "t8lr"},
    };
    for (const auto& [name, bytes] : cases) {
        cw::testing::writeFile(m_package, bytes);
        EXPECT_EQ(cw::notary::stapledTicket(m_package), std::nullopt) << "case " << name;
    }
}

// The two failures have different types: a file that can't be parsed gives the archive reader's
// PkgError, a missing file gives NotaryError.
TEST_F(StapledTicketTest, FilesThatAreNotArchivesHaveNoRecordName) {
    cw::testing::writeFile(m_package, "not an archive at all, just text");
    EXPECT_THROW((void)cw::notary::ticketRecordName(m_package), cw::pkg::PkgError);
    EXPECT_THROW(cw::notary::stapleTicket(m_folder / "missing.pkg", "s8ch"),
                 cw::notary::NotaryError);
}

TEST_F(StapledTicketTest, TicketsAreLookedUpByRecordName) {
    // The service needs a key to be built, but a ticket lookup sends no token.
    cw::testing::FakeNotaryService service(cw::testing::TestApiKey::generate());
    cw::notary::NotarySettings settings;
    settings.ticketLookupUrl = service.ticketLookupUrl();
    const std::string recordName = cw::notary::ticketRecordName(m_package);
    // Before a ticket is added, the service's answer means "none", which is an ordinary result.
    EXPECT_EQ(cw::notary::lookUpTicket(settings, recordName), std::nullopt);

    // The control bytes show that binary tickets survive the trip through JSON and base64.
    service.addTicket(recordName, "s8ch\x01\x02 ticket bytes");
    EXPECT_EQ(cw::notary::lookUpTicket(settings, recordName), "s8ch\x01\x02 ticket bytes");

    // Whatever comes back must look like a ticket before it is stapled.
    service.addTicket(recordName, "<html>not a ticket</html>");
    EXPECT_THROW((void)cw::notary::lookUpTicket(settings, recordName), cw::notary::NotaryError);
    EXPECT_EQ(service.problems(), std::vector<std::string>{});
}

} // namespace
