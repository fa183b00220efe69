/*
 * Exercises typed notifications, and events that post under their own name, against the
 * process-wide default center. A payload goes in through post or enqueue, travels in the userInfo
 * dictionary under a key derived from the name, and reaches the observer as an optional. A
 * registration lasts as long as its token or, when made with an observer pointer, until it is
 * removed. Notifications enqueued for idle time arrive only when the main queue runs, so a test
 * has to run it before checking what was received.
 */
#include "foundation/main_queue.h"
#include "foundation/notification_type.h"
#include "foundation/ns_notifications.h"

#include <chrono>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;

TEST(NotificationType, CarriesItsPayloadUnderTheDerivedKey) {
    const ov::NotificationType<std::string> type("A.B");
    EXPECT_EQ(type.userInfoKey, "A.B.userInfo");

    std::vector<ov::PlistValue> userInfos;
    std::vector<std::optional<std::string>> payloads;
    auto token = type.addObserver(nullptr, std::nullopt,
                                  [&](const ov::Notification& n, const auto& payload) {
                                      userInfos.push_back(n.userInfo);
                                      payloads.push_back(payload);
                                  });
    type.post(nullptr, std::string("hello"));
    // Without a payload the notification carries a null userInfo, not a dictionary with an empty
    // entry.
    type.post(nullptr, std::nullopt);
    // Someone else posts the name with a value of another type under the key.
    ov::NotificationCenter::defaultCenter().post("A.B", nullptr,
                                                 ov::PlistValue::Dictionary{{"A.B.userInfo", 42}});

    // An ASSERT, because the lines below index up to element 2 and would read past the end if a
    // post had been missed.
    ASSERT_EQ(payloads.size(), 3u);
    EXPECT_EQ(userInfos[0], ov::PlistValue(ov::PlistValue::Dictionary{{"A.B.userInfo", "hello"}}));
    EXPECT_EQ(payloads[0], "hello");
    EXPECT_TRUE(userInfos[1].isNull());
    EXPECT_EQ(payloads[1], std::nullopt);
    // 42 lies under the right key but is not a string, so the observer is still called and gets no
    // payload.
    EXPECT_EQ(payloads[2], std::nullopt);

    token.reset();
    type.post(nullptr, std::string("after"));
    EXPECT_EQ(payloads.size(), 3u);
}

TEST(NotificationType, EnqueuedAlikeNotificationsArriveOnce) {
    const ov::NotificationType<std::int64_t> type("com.example.Coalesced");
    // Both senders hold 0 and differ only in address, so coalescing on the sender has to compare
    // identity and not value.
    const int sender = 0;
    const int otherSender = 0;
    std::vector<std::optional<std::int64_t>> received;
    auto token =
        type.addObserver(nullptr, std::nullopt, [&](const ov::Notification&, const auto& payload) {
            received.push_back(payload);
        });

    const unsigned both = ov::coalescingOnName | ov::coalescingOnSender;
    type.enqueue(&sender, std::int64_t{1}, ov::PostingStyle::whenIdle, both);
    // 1 and 2 share name and sender, so the later one replaces the earlier; 3 has another sender
    // and stays, which leaves {2, 3}.
    type.enqueue(&sender, std::int64_t{2}, ov::PostingStyle::whenIdle, both);
    type.enqueue(&otherSender, std::int64_t{3}, ov::PostingStyle::whenIdle, both);
    EXPECT_TRUE(received.empty()); // nothing before the main queue runs
    ov::MainQueue::runFor(50ms);
    EXPECT_EQ(received, (std::vector<std::optional<std::int64_t>>{2, 3}));

    // The style now delivers inside the call, so the result can be checked without running the
    // main queue.
    type.enqueue(&sender, std::int64_t{4}, ov::PostingStyle::now, ov::noCoalescing);
    EXPECT_EQ(received.back(), 4);
}

struct BuildEvent : ov::NSNotifications<BuildEvent> {
    std::string value;
    std::string rawValue() const { return value; }
};

// Gives a name that differs from the raw value, so a test can tell which of the two posting and
// observing go by.
struct RenamedEvent : ov::NSNotifications<RenamedEvent> {
    std::string rawValue() const { return "raw"; }
    std::string name() const { return "renamed"; }
};

TEST(NSNotifications, RegistrationsByObserverLastUntilRemoved) {
    // The empty braces initialise the base class, which comes first in an aggregate; the text then
    // fills value.
    const BuildEvent started{{}, "com.example.Started"};
    const BuildEvent ended{{}, "com.example.Ended"};
    int observer = 0;
    std::vector<std::string> seen;
    auto record = [&](const ov::Notification& n) { seen.push_back(n.name); };
    started.add(&observer, record);
    ended.add(&observer, record);
    started.post();
    ended.post();
    // Ends this observer's registration for one name only; the other event still reaches it.
    started.remove(&observer, nullptr);
    started.post();
    ended.post();
    // The static form drops what this observer still has registered, so the last post adds nothing
    // and three entries remain.
    BuildEvent::remove(&observer);
    ended.post();
    EXPECT_EQ(seen, (std::vector<std::string>{"com.example.Started", "com.example.Ended",
                                              "com.example.Ended"}));
}

TEST(NSNotifications, PostUsesTheRawValueAndObservingUsesTheName) {
    const RenamedEvent event;
    std::vector<std::string> seen;
    auto token = event.addObserver(nullptr, std::nullopt,
                                   [&](const ov::Notification& n) { seen.push_back(n.name); });
    // Goes out as "raw" and misses the observer, which listens for "renamed"; the direct post
    // below is the one recorded.
    event.post();
    ov::NotificationCenter::defaultCenter().post("renamed");
    EXPECT_EQ(seen, std::vector<std::string>{"renamed"});
    token.reset();
    ov::NotificationCenter::defaultCenter().post("renamed");
    EXPECT_EQ(seen.size(), 1u);
}

} // namespace
