/*
 * Tests the secret store against a keyring daemon on a private bus, and once against a bus address
 * where nothing answers. Fixture tests get the private service in SetUp(), store items under a
 * service name of their own and compare what the store returns. errorCodeOf() turns an expected
 * exception into a value to compare. The last test stands outside the fixture, so it needs no
 * installed daemon.
 */
#include "platform/keychain/secret_store.h"
#include "platform/keychain/tests/private_secret_service.h"

#include <cstdlib>
#include <gtest/gtest.h>

using cw::keychain::GenericPasswordAttributes;
using cw::keychain::KeychainError;
using cw::keychain::KeychainErrorCode;
using cw::keychain::SecretStore;

namespace {

// Runs `operation` and returns the code of the KeychainError it throws.
template <typename Operation> std::optional<KeychainErrorCode> errorCodeOf(Operation operation) {
    // Other exception types pass through to GoogleTest. An operation that throws nothing gives
    // nullopt, which equals no expected code.
    try {
        operation();
    } catch (const KeychainError& error) {
        return error.code();
    }
    return std::nullopt;
}

class SecretStoreTest : public ::testing::Test {
protected:
    // The macro returns from SetUp() when it skips or fails, and GoogleTest then does not run the
    // test body.
    void SetUp() override { CW_REQUIRE_SECRET_SERVICE(); }

    // Each test uses its own service name, so tests sharing one keyring do not meet.
    static std::string serviceName() {
        return std::string("Notarization-") +
               ::testing::UnitTest::GetInstance()->current_test_info()->name();
    }

    SecretStore m_store;
};

TEST_F(SecretStoreTest, KeepsAnItemUnderItsReferenceThroughUpdateUntilDeleted) {
    const GenericPasswordAttributes original{serviceName(), "user@example.com.TEAM123456",
                                             "Diskloom: user@example.com.TEAM123456"};
    // The bytes beyond ASCII show that a password comes back byte for byte.
    const std::string password = "abcd-efgh-ijkl-mnop \xc3\xa4\xe2\x9c\x93";
    const auto reference = m_store.addGenericPassword(original, password);
    ASSERT_FALSE(reference.empty());
    EXPECT_EQ(m_store.readGenericPassword(reference), password);
    EXPECT_EQ(m_store.findGenericPasswords(original), std::vector{reference});
    // The empty label switches the label filter off, so service and account alone find the same
    // item.
    EXPECT_EQ(m_store.findGenericPasswords({original.service, original.account, ""}),
              std::vector{reference});
    EXPECT_TRUE(
        m_store.findGenericPasswords({original.service, original.account, "Other label"}).empty());

    const GenericPasswordAttributes renamed{serviceName(), "new@example.com.TEAM123456",
                                            "Diskloom: new@example.com.TEAM123456"};
    // Account, label and password all change while the reference stays, so the old attributes must
    // find nothing afterwards.
    m_store.updateGenericPassword(reference, renamed, "second");
    EXPECT_EQ(m_store.readGenericPassword(reference), "second");
    EXPECT_TRUE(m_store.findGenericPasswords(original).empty());
    EXPECT_EQ(m_store.findGenericPasswords(renamed), std::vector{reference});

    m_store.deleteGenericPassword(reference);
    EXPECT_TRUE(m_store.findGenericPasswords(renamed).empty());
    // Once the item is gone, read, delete and update all refuse its reference.
    EXPECT_EQ(errorCodeOf([&] { (void)m_store.readGenericPassword(reference); }),
              KeychainErrorCode::itemNotFound);
    EXPECT_EQ(errorCodeOf([&] { m_store.deleteGenericPassword(reference); }),
              KeychainErrorCode::itemNotFound);
    EXPECT_EQ(errorCodeOf([&] { m_store.updateGenericPassword(reference, renamed, "x"); }),
              KeychainErrorCode::itemNotFound);
}

TEST_F(SecretStoreTest, RefusesASecondItemWithTheSameServiceAndAccount) {
    const GenericPasswordAttributes first{serviceName(), "one.TEAM", "Diskloom: one.TEAM"};
    const GenericPasswordAttributes second{serviceName(), "two.TEAM", "Diskloom: two.TEAM"};
    const auto firstReference = m_store.addGenericPassword(first, "1");
    EXPECT_EQ(errorCodeOf([&] { (void)m_store.addGenericPassword(first, "again"); }),
              KeychainErrorCode::duplicateItem);
    // The refused add must not have replaced the stored password.
    EXPECT_EQ(m_store.readGenericPassword(firstReference), "1");

    const auto secondReference = m_store.addGenericPassword(second, "2");
    EXPECT_NE(secondReference, firstReference);
    // Moving the second item onto the first one's account is refused before anything is written,
    // so its password is still "2" below.
    EXPECT_EQ(errorCodeOf([&] { m_store.updateGenericPassword(secondReference, first, "3"); }),
              KeychainErrorCode::duplicateItem);
    EXPECT_EQ(m_store.readGenericPassword(secondReference), "2");
    // Updating an item in place under its own service and account is no duplicate.
    m_store.updateGenericPassword(firstReference, first, "4");
    EXPECT_EQ(m_store.readGenericPassword(firstReference), "4");
}

TEST(SecretStore, WithoutASecretServiceEveryOperationFailsClearly) {
    // This style runs the test binary again for the child, so no bus connection from earlier tests
    // is carried over.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // A fresh process, whose session bus is a socket nobody listens on.
    EXPECT_EXIT(
        {
            ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/cratewright-bus", 1);
            SecretStore store;
            int failures = 0;
            const auto check = [&](auto operation) {
                try {
                    operation();
                } catch (const KeychainError& error) {
                    // The text is checked as well as the code because libSecret() throws the same
                    // code when the library cannot be loaded. A different error, or none, leaves
                    // the count below 4 and the child exits with 1.
                    if (error.code() == KeychainErrorCode::serviceUnavailable &&
                        std::string(error.what()).find("No Secret Service is running") !=
                            std::string::npos)
                        ++failures;
                }
            };
            check([&] { (void)store.addGenericPassword({"Notarization", "a.T", "l"}, "pw"); });
            check([&] { (void)store.readGenericPassword("REFERENCE"); });
            check([&] { (void)store.findGenericPasswords({"Notarization", "a.T", ""}); });
            check([&] { store.deleteGenericPassword("REFERENCE"); });
            std::exit(failures == 4 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
