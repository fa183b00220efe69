/*
 * Runs the stapler tool on small packages in a temporary folder and checks its exit status, its
 * output and the bytes it leaves on disk. A package's record name, computed from the package
 * itself, is the key that ties the steps together: a test files a ticket in m_service under that
 * name and then runs "staple", and the ticket must carry the same name to be accepted. Some tests
 * call the notary functions directly to read a stapled ticket back, or to staple bytes that the
 * tool would refuse.
 */
#include "platform/notary/stapled_ticket.h"
#include "platform/tools/tests/notary_tool_test_support.h"

namespace {

using TestFolder = cw::testing::TemporaryFolder;
using Stapler = cw::testing::NotaryToolTest;

TEST_F(Stapler, StaplesTheTicketTheServiceHoldsForThePackage) {
    const auto package = makePackage("Product.pkg");
    const std::string original = cw::testing::readFile(package);
    const std::string recordName = cw::notary::ticketRecordName(package);
    const std::string ticket = cw::testing::makeTestTicket(recordName); // binary, NULs inside
    // Guards the test data: a ticket without a NUL byte would let code that cuts the ticket at the
    // first NUL pass the comparison below.
    ASSERT_NE(ticket.find('\0'), std::string::npos);
    m_service.addTicket(recordName, ticket);

    const auto stapled = runTool("stapler", {"staple", package.string()});
    EXPECT_EQ(stapled.status, 0);
    EXPECT_EQ(stapled.outputText,
              "Processing: " + package.string() + "\nThe staple and validate action worked!\n");
    const std::string after = cw::testing::readFile(package);
    // Stapling may add bytes after the archive but must not alter the archive itself, so the old
    // content has to be an exact prefix of the new file.
    EXPECT_EQ(after.substr(0, original.size()), original);
    EXPECT_EQ(cw::notary::stapledTicket(package), ticket);

    const auto validated = runTool("stapler", {"validate", package.string()});
    EXPECT_EQ(validated.status, 0);
    EXPECT_EQ(validated.outputText,
              "Processing: " + package.string() + "\nThe validate action worked!\n");
}

// Nothing is added to m_service here, so the lookup finds no ticket. The record name is needed
// only for the expected message.
TEST_F(Stapler, APackageWithoutATicketIsLeftAsItWas) {
    const auto package = makePackage("Product.pkg");
    const std::string original = cw::testing::readFile(package);
    const std::string recordName = cw::notary::ticketRecordName(package);

    const auto stapled = runTool("stapler", {"staple", package.string()});
    EXPECT_EQ(stapled.status, 65);
    EXPECT_EQ(stapled.outputText, "Processing: " + package.string() +
                                      "\nCould not find base64 encoded ticket in response for " +
                                      recordName +
                                      "\nThe staple and validate action failed! Error 65.\n");
    EXPECT_EQ(cw::testing::readFile(package), original);

    const auto validated = runTool("stapler", {"validate", package.string()});
    EXPECT_EQ(validated.status, 65);
    // Unlike a failed staple, this output has no closing "Error 65" line. The path appears twice:
    // once after "Processing:" and once at the start of the reason.
    EXPECT_EQ(validated.outputText, "Processing: " + package.string() + "\n" + package.string() +
                                        " does not have a ticket stapled to it.\n");
}

TEST_F(Stapler, OnlyATicketThatNamesThisPackageIsStapledOrValidated) {
    const auto package = makePackage("Product.pkg");
    // Another archive: a different table of contents, so another record name.
    const auto other = m_folder / "Other.pkg";
    // The archive has to be finished before its record name is taken below, because that name
    // depends on the table of contents.
    cw::pkg::XarWriter writer(other);
    writer.addFile("Distribution", "<installer-gui-script minSpecVersion=\"2\"/>");
    (void)writer.finish();
    const std::string recordName = cw::notary::ticketRecordName(package);
    const std::string otherTicket =
        cw::testing::makeTestTicket(cw::notary::ticketRecordName(other));

    // The service hands out a ticket for another package: nothing is stapled.
    m_service.addTicket(recordName, otherTicket);
    const std::string original = cw::testing::readFile(package);
    const auto stapled = runTool("stapler", {"staple", package.string()});
    EXPECT_EQ(stapled.status, 65);
    EXPECT_EQ(stapled.outputText, "Processing: " + package.string() +
                                      "\nThe ticket in the response for " + recordName +
                                      " does not name this package.\nThe staple and validate "
                                      "action failed! Error 65.\n");
    EXPECT_EQ(cw::testing::readFile(package), original);

    // Stapled by other means, a foreign ticket or damaged bytes do not validate.
    const std::string path = package.string();
    // Each case pairs the stapled bytes with the reason expected for them. A well-formed ticket
    // for another package and bytes that are no ticket at all give different reasons, though both
    // end in status 65.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {otherTicket, path +
                          ": the stapled notarization ticket is for another package: it does "
                          "not name " +
                          recordName + "."},
        {"<html>no ticket</html>",
         path + ": the stapled notarization ticket is damaged: it is not a ticket."},
        {"s8ch", path + ": the stapled notarization ticket is damaged: it is not a ticket."},
    };
    for (const auto& [ticket, reason] : cases) {
        // Stapling changes the file, so each case starts again from the unstapled bytes. Otherwise
        // a case would run on a package that still carries the ticket of the case before.
        cw::testing::writeFile(package, original);
        // Calls the library directly, since the tool's own "staple" turns such a ticket down, as
        // shown above.
        cw::notary::stapleTicket(package, ticket);
        const auto validated = runTool("stapler", {"validate", path});
        EXPECT_EQ(validated.status, 65) << reason;
        EXPECT_EQ(validated.outputText, "Processing: " + path + "\n" + reason +
                                            "\nThe validate action failed! Error 65.\n");
    }

    // Trailers that do not hold together: the ticket trailer's length runs past the terminator.
    cw::testing::writeFile(package, original);
    cw::notary::stapleTicket(package, cw::testing::makeTestTicket(recordName));
    std::string bytes = cw::testing::readFile(package);
    // Only this one byte changes. The ticket is still the right one for the package, so the
    // failure can come only from the check of the trailers.
    bytes[bytes.size() - 8] = static_cast<char>(bytes[bytes.size() - 8] + 1);
    cw::testing::writeFile(package, bytes);
    const auto broken = runTool("stapler", {"validate", path});
    EXPECT_EQ(broken.status, 65);
    EXPECT_NE(broken.outputText.find(
                  "the stapled notarization ticket is damaged: its trailers do not hold together"),
              std::string::npos)
        << broken.outputText;
}

TEST_F(Stapler, FilesThatCannotBeStapledFailWithoutChange) {
    const auto text = m_folder / "notes.txt";
    cw::testing::writeFile(text, "just some text, not an archive");
    // A file that exists but is no archive gives 65, while a missing path and a folder both give
    // 66.
    const std::vector<std::pair<std::filesystem::path, int>> cases = {
        {text, 65}, {m_folder / "missing.pkg", 66}, {m_folder.path(), 66}};
    for (const auto& [path, status] : cases) {
        const auto result = runTool("stapler", {"staple", path.string()});
        EXPECT_EQ(result.status, status) << "case " << path;
        // Only the last line is compared, because the reason printed before it differs from case
        // to case.
        EXPECT_TRUE(result.outputText.ends_with("The staple and validate action failed! Error " +
                                                std::to_string(status) + ".\n"))
            << result.outputText;
    }
    EXPECT_EQ(cw::testing::readFile(text), "just some text, not an archive");
    // Without a path the tool must fail, but the test leaves open with which status.
    EXPECT_NE(runTool("stapler", {"staple"}).status, 0);
}

} // namespace
