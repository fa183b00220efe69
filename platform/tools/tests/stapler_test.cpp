#include "platform/notary/stapled_ticket.h"
#include "platform/tools/tests/notary_tool_test_support.h"

namespace {

using cw::testing::TestFolder;
using Stapler = cw::testing::NotaryToolTest;

TEST_F(Stapler, StaplesTheTicketTheServiceHoldsForThePackage) {
    const auto package = makePackage("Product.pkg");
    const std::string original = TestFolder::read(package);
    const std::string recordName = cw::notary::ticketRecordName(package);
    using namespace std::string_literals;
    const std::string ticket = "s8ch\x01\x00\x02 the ticket"s; // binary, with a NUL inside
    m_service.addTicket(recordName, ticket);

    const auto stapled = runTool("stapler", {"staple", package.string()});
    EXPECT_EQ(stapled.status, 0);
    EXPECT_EQ(stapled.outputText,
              "Processing: " + package.string() + "\nThe staple and validate action worked!\n");
    const std::string after = TestFolder::read(package);
    EXPECT_EQ(after.substr(0, original.size()), original);
    EXPECT_EQ(cw::notary::stapledTicket(package), ticket);

    const auto validated = runTool("stapler", {"validate", package.string()});
    EXPECT_EQ(validated.status, 0);
    EXPECT_EQ(validated.outputText,
              "Processing: " + package.string() + "\nThe validate action worked!\n");
}

TEST_F(Stapler, APackageWithoutATicketIsLeftAsItWas) {
    const auto package = makePackage("Product.pkg");
    const std::string original = TestFolder::read(package);
    const std::string recordName = cw::notary::ticketRecordName(package);

    const auto stapled = runTool("stapler", {"staple", package.string()});
    EXPECT_EQ(stapled.status, 65);
    EXPECT_EQ(stapled.outputText, "Processing: " + package.string() +
                                      "\nCould not find base64 encoded ticket in response for " +
                                      recordName +
                                      "\nThe staple and validate action failed! Error 65.\n");
    EXPECT_EQ(TestFolder::read(package), original);

    const auto validated = runTool("stapler", {"validate", package.string()});
    EXPECT_EQ(validated.status, 65);
    EXPECT_EQ(validated.outputText, "Processing: " + package.string() + "\n" + package.string() +
                                        " does not have a ticket stapled to it.\n");
}

TEST_F(Stapler, FilesThatCannotBeStapledFailWithoutChange) {
    const auto text = m_folder / "notes.txt";
    TestFolder::write(text, "just some text, not an archive");
    const std::vector<std::pair<std::filesystem::path, int>> cases = {
        {text, 65}, {m_folder / "missing.pkg", 66}, {m_folder.path(), 66}};
    for (const auto& [path, status] : cases) {
        const auto result = runTool("stapler", {"staple", path.string()});
        EXPECT_EQ(result.status, status) << "case " << path;
        EXPECT_TRUE(result.outputText.ends_with("The staple and validate action failed! Error " +
                                                std::to_string(status) + ".\n"))
            << result.outputText;
    }
    EXPECT_EQ(TestFolder::read(text), "just some text, not an archive");
    EXPECT_NE(runTool("stapler", {"staple"}).status, 0);
}

} // namespace
