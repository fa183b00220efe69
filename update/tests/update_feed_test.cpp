/*
 * Fetches update feeds from a loopback server and checks the request that was sent as well as the
 * tracks, updates, posts or errors that come back. The completion arrives on the feed's own
 * thread, so Outcome hands it over with a mutex and a condition variable instead of the main
 * queue. fetch() starts a new server for each call, records the request and blocks until the
 * outcome is there. A test that fetches more than once has to clear m_outcome.done in between, or
 * the wait would end at once with the earlier result. URL escaping and date reading are tested
 * directly, without a server.
 */
#include "foundation/civil_time.h"
#include "platform/http/tests/loopback_http_server.h"
#include "update/tests/update_test_environment.h"
#include "update/update_feed.h"
#include "update/update_host.h"
#include "update/update_system_profile.h"
#include "update/updater.h"

#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>
#include <nlohmann/json.hpp>

namespace {

using cw::testing::LoopbackHttpServer;
using namespace std::chrono;
using Json = nlohmann::json;

ov::OVUpdateHost hostNamed(const std::string& name, const std::string& build = "100") {
    ov::PlistValue::Dictionary info{{"CFBundleIdentifier", "com.example.host"},
                                    {"CFBundleName", name},
                                    {"CFBundleVersion", build},
                                    {"CFBundleShortVersionString", "1.0"}};
    // The system is given as text, so the tests do not depend on the machine they run on. Version
    // 12 is what the entry with minSystemVersion 13 is measured against.
    return ov::OVUpdateHost(ov::Bundle("/opt/Host.app", "/opt/Host.app/Contents/Resources", info),
                            "NAME=\"Debian GNU/Linux\"\nVERSION_ID=\"12\"\n");
}

// Waits for one feed's completion, which arrives on the feed's own thread.
struct Outcome {
    std::mutex mutex;
    std::condition_variable changed;
    bool done = false;
    std::shared_ptr<ov::OVUpdateFeed> feed;
    std::optional<ov::OVError> error;

    // The handler keeps a pointer to this Outcome, which therefore has to live until the feed has
    // completed.
    ov::OVUpdateFeed::CompletionHandler handler() {
        return [this](const std::shared_ptr<ov::OVUpdateFeed>& result,
                      const std::optional<ov::OVError>& failure) {
            std::lock_guard lock(mutex);
            feed = result;
            error = failure;
            done = true;
            // Notified with the lock still held: the waiting thread cannot leave wait() before the
            // notification is over.
            changed.notify_all();
        };
    }
    bool wait() {
        std::unique_lock lock(mutex);
        // The condition is tested before sleeping and after every wake-up, so a completion that
        // came early is not missed. After ten seconds without one the result is false.
        return changed.wait_for(lock, seconds(10), [&] { return done; });
    }
};

class UpdateFeedTest : public ::testing::Test {
protected:
    void SetUp() override { ov::test::resetUpdateState(); }

    // Serves `body` with `contentType` and `status` and fetches it; records the request.
    Outcome& fetch(const ov::OVUpdateHost& host, int status, const std::string& contentType,
                   const std::string& body, ov::OVUpdateFeed::Parameters parameters = {},
                   std::shared_ptr<const ov::OVUpdateSystemProfile> profile = {},
                   const std::string& path = "/feed") {
        // Status, type and body are copied into the handler because the server outlives this call.
        m_server = std::make_unique<LoopbackHttpServer>(
            [this, status, contentType, body](const LoopbackHttpServer::Request& request) {
                // Shares the outcome's mutex. The request is recorded before the completion comes,
                // and wait() takes the same mutex, so a test can read m_request without a lock
                // afterwards.
                std::lock_guard lock(m_outcome.mutex);
                m_request = request;
                return LoopbackHttpServer::Response{status, contentType, body};
            });
        auto feed =
            std::make_shared<ov::OVUpdateFeed>(m_server->origin() + path, std::move(parameters),
                                               std::move(profile), m_outcome.handler(), host);
        feed->fetch();
        EXPECT_TRUE(m_outcome.wait());
        return m_outcome;
    }

    std::unique_ptr<LoopbackHttpServer> m_server;
    LoopbackHttpServer::Request m_request;
    Outcome m_outcome;
};

// Feeds carry dates as Los Angeles local time without a zone, so an instant relative to now has to
// be turned into that form first.
std::string laDate(system_clock::time_point instant) {
    return ov::formatCivilTime(*ov::civilTimeAt(instant, "America/Los_Angeles"));
}

TEST(EscapeForURL, EncodesEveryReservedAndNonAsciiByte) {
    // Escaping goes byte by byte with upper-case hex digits: ü is the two bytes C3 BC in UTF-8 and
    // becomes %C3%BC. Letters, digits and - _ . ~ stay as they are. In the fifth case \t is a tab,
    // followed by "here".
    const std::pair<const char*, const char*> cases[] = {
        {"My App", "My%20App"},
        {"a&b=c", "a%26b%3Dc"},
        {"AZaz09-_.~", "AZaz09-_.~"},
        {"!*'();:@&=+$,/?%#[]", "%21%2A%27%28%29%3B%3A%40%26%3D%2B%24%2C%2F%3F%25%23%5B%5D"},
        {"tab\there", "tab%09here"},
        {"Grüße", "Gr%C3%BC%C3%9Fe"},
        {"\"<>\\^`{|}", "%22%3C%3E%5C%5E%60%7B%7C%7D"},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(ov::EscapeForURL(text), expected) << text;
}

TEST_F(UpdateFeedTest, WithNothingToSendTheRequestIsAPlainGet) {
    const auto host = hostNamed("My App & Co");
    // The address already has a query, so the host's values have to be appended with & and the
    // existing channel=x kept.
    fetch(host, 200, "application/json", "{}", {}, {}, "/feed?channel=x");
    EXPECT_EQ(m_request.method, "GET");
    EXPECT_TRUE(m_request.body.empty());
    // Without a body there must be no content type either.
    EXPECT_FALSE(m_request.header("content-type"));
    EXPECT_EQ(m_request.target, "/feed?channel=x&appName=My%20App%20%26%20Co&appVersion=100"
                                "&anonymousUUID=" +
                                    ov::OVUpdater::anonymousUUID());
    EXPECT_TRUE(m_outcome.feed);
    EXPECT_FALSE(m_outcome.error);
}

TEST_F(UpdateFeedTest, ParametersAndProfileAreSentAsAJsonPost) {
    const auto host = hostNamed("Host");
    auto profile = std::make_shared<ov::OVUpdateSystemProfile>();
    // Set as a number, but expected below as the string "8".
    profile->CPUCount = 8;
    // The appName given here collides with the one the feed adds itself. The host's own value has
    // to win, so the body carries "Host".
    ov::PlistValue::Dictionary parameters{
        {"weeklyStats", ov::PlistValue::Dictionary{{"202451", 3}}},
        {"when", ov::PlistValue(system_clock::time_point(sys_days{2024y / 12 / 17}))},
        {"appName", "overridden"}};
    fetch(host, 200, "application/json", "{}", parameters, profile);
    EXPECT_EQ(m_request.method, "POST");
    EXPECT_EQ(m_request.header("content-type"), "application/json");
    // The host's values are in the address as well as in the body. This path has no query yet, so
    // they start with a question mark.
    EXPECT_TRUE(m_request.target.starts_with("/feed?appName=Host&"));
    const Json body = Json::parse(m_request.body);
    EXPECT_EQ(body["weeklyStats"], Json({{"202451", 3}}));
    // A date is written as text in UTC with its offset, whatever the local zone is.
    EXPECT_EQ(body["when"], "2024-12-17 00:00:00 +0000");
    EXPECT_EQ(body["appName"], "Host");
    EXPECT_EQ(body["appVersion"], "100");
    EXPECT_EQ(body["anonymousUUID"], ov::OVUpdater::anonymousUUID());
    EXPECT_EQ(body["systemProfile"]["CPUCount"], "8");
}

TEST_F(UpdateFeedTest, ABodyThatCannotBeWrittenEndsTheCheckWithAnError) {
    const auto host = hostNamed("Host");
    // Not UTF-8: JSON cannot carry it.
    fetch(host, 200, "application/json", "{}", ov::PlistValue::Dictionary{{"bad", "\xff\xfe"}});
    EXPECT_FALSE(m_outcome.feed);
    ASSERT_TRUE(m_outcome.error);
    EXPECT_EQ(m_outcome.error->domain(), "OVUpdater");
}

TEST_F(UpdateFeedTest, AnswersThatAreNotAFeedGiveTheirErrors) {
    const auto host = hostNamed("Host");
    struct Case {
        int status;
        const char* contentType;
        const char* body;
        const char* reason;
    };
    // The second case has a body that would pass as JSON, so its content type alone causes the
    // refusal. The later ones fail one level deeper at a time: no object at the top, a track entry
    // that is not an object, a track that is not an array, and text that does not parse.
    const Case cases[] = {
        {404, "text/html", "<h1>no</h1>",
         "An http status of 404 occurred when accessing the feed."},
        {200, "text/html", "{}", "The format of the update feed is invalid."},
        {200, "application/json", "[1, 2]", "The format of the update feed is invalid."},
        {200, "application/json", "{\"release\": [1]}",
         "The format of the update feed is invalid."},
        {200, "application/json", "{\"release\": {\"type\": \"build\"}}",
         "The format of the update feed is invalid."},
        {200, "application/json", "not json", "The format of the update feed is invalid."},
    };
    for (const Case& c : cases) {
        // Still true from the pass before; without this, wait() would return at once and the old
        // error would be checked.
        m_outcome.done = false;
        fetch(host, c.status, c.contentType, c.body);
        EXPECT_FALSE(m_outcome.feed) << c.body;
        // Asserted, because the following lines dereference the error.
        ASSERT_TRUE(m_outcome.error) << c.body;
        EXPECT_EQ(m_outcome.error->domain(), "OVUpdater");
        EXPECT_EQ(m_outcome.error->code(), 0);
        EXPECT_EQ(m_outcome.error->failureReason(), c.reason) << c.body;
    }
}

TEST_F(UpdateFeedTest, JsonWithACharacterSetIsAFeed) {
    const auto host = hostNamed("Host");
    // The type is compared without regard to case, and anything from the semicolon on is ignored,
    // with or without a space after it.
    for (const char* type : {"application/json; charset=utf-8", "Application/JSON;charset=UTF-8"}) {
        m_outcome.done = false;
        // A track without entries is still a valid feed.
        fetch(host, 200, type, "{\"release\": []}");
        EXPECT_TRUE(m_outcome.feed) << type;
        EXPECT_FALSE(m_outcome.error) << type;
    }
}

TEST_F(UpdateFeedTest, ANetworkFailureIsALoadingError) {
    const auto host = hostNamed("Host");
    // No server is started: nothing is expected to listen on port 1, so the connection fails
    // before there is any HTTP status.
    auto feed = std::make_shared<ov::OVUpdateFeed>("http://127.0.0.1:1/feed", std::nullopt, nullptr,
                                                   m_outcome.handler(), host);
    feed->fetch();
    ASSERT_TRUE(m_outcome.wait());
    ASSERT_TRUE(m_outcome.error);
    EXPECT_EQ(m_outcome.error->description(),
              "Could not check for updates because of a network error.");
    EXPECT_EQ(m_outcome.error->recoverySuggestion(),
              "Try again, or check the website for updates.");
    // The cause stays attached to the general message, so the details of the failure are not lost.
    EXPECT_EQ(m_outcome.error->underlyingErrors().size(), 1u);
}

TEST_F(UpdateFeedTest, ParsesTracksFiltersAndSortsNewestFirst) {
    // Build 100 is the dividing line: 101 and above are relevant, while 99 is listed but not
    // relevant.
    const auto host = hostNamed("Host", "100");
    const auto now = system_clock::now();
    // Five update entries must disappear altogether: build 120 expired an hour ago, 130 needs a
    // newer system, one has no build, 140 has no address, and 150 has an unknown type. The empty
    // array for "nightly" is spelled out, since empty braces would make a null instead.
    const Json feed = {{"Release",
                        {{{"type", "build"},
                          {"build", "101"},
                          {"downloadURL", "http://x/a.zip"},
                          {"date", "2024-12-17 12:00:00"}},
                         {{"type", "build"},
                          {"build", "110"},
                          {"version", "1.1"},
                          {"downloadURL", "http://x/b.zip"}},
                         {{"type", "build"}, {"build", "105"}, {"webpageURL", "http://x/page"}},
                         {{"type", "build"}, {"build", "99"}, {"downloadURL", "http://x/old.zip"}},
                         {{"type", "build"},
                          {"build", "120"},
                          {"downloadURL", "http://x/c.zip"},
                          {"expirationDate", laDate(now - hours(1))}},
                         {{"type", "build"},
                          {"build", "130"},
                          {"downloadURL", "http://x/d.zip"},
                          {"minSystemVersion", "13"}},
                         {{"type", "build"}, {"downloadURL", "http://x/nobuild.zip"}},
                         {{"type", "build"}, {"build", "140"}},
                         {{"type", "video"}, {"build", "150"}, {"downloadURL", "http://x/e.zip"}},
                         {{"type", "post"},
                          {"title", "Ended"},
                          {"url", "http://x/1"},
                          {"endDate", laDate(now - minutes(5))}},
                         {{"type", "post.v2"},
                          {"title", "Running"},
                          {"postURL", "http://x/old"},
                          {"url", "http://x/2"},
                          {"endDate", laDate(now + hours(5))},
                          {"display", "atQuit"}},
                         {{"type", "post"}, {"title", "Lasting"}, {"postURL", "http://x/3"}},
                         {{"type", "post"}, {"title", "No address"}}}},
                       {"nightly", Json::array()}};
    fetch(host, 200, "application/json", feed.dump());
    ASSERT_TRUE(m_outcome.feed);
    const auto& tracks = m_outcome.feed->tracks();
    ASSERT_EQ(tracks.size(), 2u);
    // The feed says "Release", but the track is found under the lower-case name.
    const auto& release = *tracks.at("release");
    EXPECT_EQ(release.displayName(), "Official Releases");
    EXPECT_EQ(tracks.at("nightly")->displayName(), "Nightly");

    std::vector<std::string> all;
    for (const auto& update : release.allUpdates())
        all.push_back(update->version);
    // Sorted by build, newest first, although the feed lists 101 before 110 and 105.
    EXPECT_EQ(all, (std::vector<std::string>{"110", "105", "101", "99"}));
    std::vector<std::string> relevant;
    for (const auto& update : release.relevantUpdates())
        relevant.push_back(update->version);
    EXPECT_EQ(relevant, (std::vector<std::string>{"110", "105", "101"}));
    // The shortcut on the feed may be empty, so it is asserted before use; it has to agree with
    // the three relevant builds above.
    ASSERT_TRUE(m_outcome.feed->releaseTrackRelevantUpdates());
    EXPECT_EQ(m_outcome.feed->releaseTrackRelevantUpdates()->size(), 3u);

    const auto& newest = *release.allUpdates()[0];
    // Unlike the key, the update's own track name keeps the feed's spelling.
    EXPECT_EQ(newest.trackName, "Release");
    EXPECT_EQ(newest.displayVersion, "1.1");
    EXPECT_TRUE(newest.canBeDownloaded());
    // Build 105 has no version, so the build is displayed instead. It has only a web page, so it
    // is listed and relevant but cannot be downloaded.
    const auto& pageOnly = *release.allUpdates()[1];
    EXPECT_EQ(pageOnly.displayVersion, "105");
    EXPECT_FALSE(pageOnly.canBeDownloaded());
    // Noon in Los Angeles in December is 20:00 UTC.
    EXPECT_EQ(release.allUpdates()[2]->date(), sys_days{2024y / 12 / 17} + hours(20));

    std::vector<std::string> posts;
    for (const auto& post : release.posts())
        posts.push_back(post->title);
    // "Ended" is five minutes past its end and "No address" has nothing to open, so both are left
    // out. The type "post.v2" counts as a post, and a post without an end date stays.
    EXPECT_EQ(posts, (std::vector<std::string>{"Running", "Lasting"}));
    // This post has both postURL and url; url takes precedence. "Lasting" shows that postURL alone
    // is enough.
    EXPECT_EQ(release.posts()[0]->postURL, "http://x/2");
    EXPECT_EQ(release.posts()[0]->displayTime, ov::OVUpdatePostDisplayTimeAtQuit);
    // The entry sets no conditions, so this is the default a post gets.
    EXPECT_EQ(release.posts()[1]->conditions.launch, ov::OVUpdateConditionLaunchNotFirst);
}

TEST(UpdateDates, AreReadInLosAngelesWhateverTheLocale) {
    // Summer time: UTC-7.
    EXPECT_EQ(ov::OVUpdateDateFromString("2024-07-04 09:30:00"),
              sys_days{2024y / 7 / 4} + hours(16) + minutes(30));
    // Refused are a day-first date, the ISO form with T and Z, and a date of the right shape whose
    // month 13 does not exist.
    for (const char* text : {"04.07.2024 09:30", "2024-07-04T09:30:00Z", "2024-13-01 00:00:00"})
        EXPECT_FALSE(ov::OVUpdateDateFromString(text)) << text;
}

} // namespace
