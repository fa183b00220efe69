/*
 * Exercises receptionists, which watch a key path of an observable and hand its changes to a
 * handler, either within the announcing call or later as a task on a queue. Speaker is the
 * observed side: its setter announces the old and new value, and valueForKeyPath supplies the
 * current value on request. Releasing a receptionist ends its registration, so the tests hold on
 * to the pointer for as long as they expect reports.
 */
#include "foundation/main_queue.h"
#include "foundation/receptionist.h"
#include "foundation/serial_queue.h"

#include <chrono>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// An observable with one property, "volume".
class Speaker : public ov::KeyValueObservable {
public:
    void setVolume(std::int64_t volume) {
        // The old value is saved first and the new one stored before the announcement, so a
        // handler that reads the key path during the report already gets the new value. Setting an
        // equal value is announced as well.
        const std::int64_t old = m_volume;
        m_volume = volume;
        didChangeValue("volume", old, volume);
    }
    ov::PlistValue valueForKeyPath(const std::string& keyPath) const override {
        return keyPath == "volume" ? ov::PlistValue(m_volume) : ov::PlistValue();
    }

private:
    std::int64_t m_volume = 0;
};

// Only for receptionists made with kvoNew; with empty options the change holds nothing but "kind".
std::int64_t newValue(const ov::Receptionist::Info& info) {
    return info.change->find("new")->asInteger();
}

TEST(Receptionist, EachReceptionistDeliversEveryChangeOnce) {
    auto speaker = std::make_shared<Speaker>();
    std::vector<std::string> seen;
    auto first =
        ov::Receptionist::make("volume", speaker, ov::kvoNew, std::nullopt, [&](const auto& info) {
            EXPECT_EQ(info.object, speaker);
            EXPECT_EQ(info.keyPath, "volume");
            seen.push_back("1:" + std::to_string(newValue(info)));
        });
    auto second = ov::Receptionist::make(
        "volume", speaker, ov::kvoNew | ov::kvoOld, std::nullopt, [&](const auto& info) {
            seen.push_back("2:" + std::to_string(info.change->find("old")->asInteger()));
        });
    speaker->setVolume(3);
    speaker->setVolume(5);
    // Without a queue both handlers have run by the time setVolume returns, the first registered
    // one first. The second records the old values: 0 is the initial volume, 3 the one set before
    // 5.
    EXPECT_EQ(seen, (std::vector<std::string>{"1:3", "2:0", "1:5", "2:3"}));
}

TEST(Receptionist, EmptyOptionsReportOnlyTheKindAndInitialReportsTheCurrentValue) {
    auto speaker = std::make_shared<Speaker>();
    // Set before anyone observes, so a 7 can only arrive through the initial report.
    speaker->setVolume(7);
    std::vector<ov::PlistValue> changes;
    auto plain = ov::Receptionist::make("volume", speaker,
                                        [&](const auto& info) { changes.push_back(*info.change); });
    auto initial =
        ov::Receptionist::make("volume", speaker, ov::kvoInitial | ov::kvoNew, std::nullopt,
                               [&](const auto& info) { changes.push_back(*info.change); });
    ASSERT_EQ(changes.size(), 1u); // the initial report, during creation
    EXPECT_EQ(changes[0].find("new")->asInteger(), 7);
    // Leaves only the plain receptionist, so the next change adds exactly one entry.
    initial.reset();
    speaker->setVolume(8);
    ASSERT_EQ(changes.size(), 2u);
    // Comparing the whole dictionary also shows that neither "new" nor "old" is present.
    EXPECT_EQ(changes[1], ov::PlistValue(ov::PlistValue::Dictionary{{"kind", 1}}));
}

TEST(Receptionist, InactiveReceptionistStaysRegisteredAndReleasingUnregisters) {
    auto speaker = std::make_shared<Speaker>();
    std::vector<std::int64_t> seen;
    auto receptionist =
        ov::Receptionist::make("volume", speaker, ov::kvoNew, std::nullopt,
                               [&](const auto& info) { seen.push_back(newValue(info)); });
    receptionist->setActive(false);
    speaker->setVolume(1);
    // Volume 1 was announced while inactive and is not made up for now; only 2 arrives.
    receptionist->setActive(true);
    speaker->setVolume(2);
    receptionist->setActive(false);
    receptionist.reset(); // released while inactive: still unregisters
    speaker->setVolume(3);
    EXPECT_EQ(seen, std::vector<std::int64_t>{2});
}

TEST(Receptionist, ChangesUnderAnotherContextDoNotReachTheHandler) {
    auto speaker = std::make_shared<Speaker>();
    int handled = 0;
    auto receptionist = ov::Receptionist::make("volume", speaker, [&](const auto&) { ++handled; });
    const char otherContext = 0;
    // Registers the same observer a second time for the same key path, told apart by the address
    // of the context and not by its value. The next change therefore has two registrations to
    // report to, and the handler must run for just one.
    speaker->addObserver(receptionist.get(), "volume", 0, &otherContext);
    speaker->setVolume(1);
    EXPECT_EQ(handled, 1); // once, for its own registration
    // Added by hand, so it is taken back by hand with the same context while the receptionist
    // still exists.
    speaker->removeObserver(receptionist.get(), "volume", &otherContext);
}

TEST(Receptionist, QueuedDeliveryRunsLaterAndLooksAtActiveWhenItRuns) {
    auto speaker = std::make_shared<Speaker>();
    std::vector<std::int64_t> seen;
    auto receptionist = ov::Receptionist::make("volume", speaker, ov::kvoNew,
                                               ov::ObserverQueue::main(), [&](const auto& info) {
                                                   EXPECT_TRUE(ov::MainQueue::isMainThread());
                                                   EXPECT_EQ(info.object, speaker);
                                                   seen.push_back(newValue(info));
                                               });
    // Announced on another thread; nothing runs until the main queue does.
    std::thread([&] { speaker->setVolume(1); }).join();
    // After join() the announcement is over, so an empty list means the delivery was put off to
    // the main queue.
    EXPECT_TRUE(seen.empty());
    ov::MainQueue::runFor(20ms);
    EXPECT_EQ(seen, std::vector<std::int64_t>{1});

    speaker->setVolume(2);
    receptionist->setActive(false); // cleared before the task runs: dropped
    ov::MainQueue::runFor(20ms);
    speaker->setVolume(3); // reported while inactive, but set again before the task runs
    receptionist->setActive(true);
    // Observes the receptionist's lifetime without prolonging it.
    std::weak_ptr<ov::Receptionist> weak = receptionist;
    receptionist.reset();
    EXPECT_FALSE(weak.expired()); // the pending task keeps it alive
    ov::MainQueue::runFor(20ms);
    // 2 is missing and 3 present because the active flag counts at the time of delivery, not of
    // the change. Once the task has run, its reference is gone too and the receptionist ends.
    EXPECT_EQ(seen, (std::vector<std::int64_t>{1, 3}));
    EXPECT_TRUE(weak.expired());
    speaker->setVolume(4);
    ov::MainQueue::runFor(20ms);
    EXPECT_EQ(seen.size(), 2u); // released: nobody hears 4
}

} // namespace
