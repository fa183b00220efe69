/*
 * Checks a ring buffer of fixed capacity that drops its oldest element when full, along with a
 * weak reference. RecordedBuffer logs the buffer's handler calls as text, so the tests can compare
 * the order of additions and removals as well as the contents. Some tests clear that log halfway
 * to look at the later events alone. The last buffer test runs two writers against a reader that
 * also pops.
 */
#include "foundation/ring_buffer.h"
#include "foundation/weak_ref.h"

#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

namespace {

using Strings = std::vector<std::string>;

// A buffer whose handlers record "+x" for each addition and "-x" for each removal.
struct RecordedBuffer {
    explicit RecordedBuffer(std::int64_t capacity) : buffer(capacity) {
        // Both handlers capture this, so a RecordedBuffer must stay where it was built; a copy's
        // handlers would still write to the first object's events.
        buffer.willAddElementHandler = [this](const std::string& e) { events.push_back("+" + e); };
        buffer.willRemoveElementHandler = [this](const std::string& e) {
            events.push_back("-" + e);
        };
    }
    void append(std::initializer_list<const char*> elements) {
        for (const char* e : elements)
            buffer.append(e);
    }
    ov::RingBuffer<std::string> buffer;
    Strings events;
};

TEST(RingBuffer, FullBufferDropsTheOldestBeforeAddingTheNew) {
    RecordedBuffer r(3);
    r.append({"a", "b", "c", "d"});
    EXPECT_EQ(r.buffer.count(), 3);
    EXPECT_EQ(r.buffer.first(), "b");
    EXPECT_EQ(r.buffer.last(), "d");
    EXPECT_EQ(r.buffer.elementsStartingAtIndex(0), (Strings{"b", "c", "d"}));
    // "-a" comes before "+d": room is made, and reported, before the new element is announced.
    EXPECT_EQ(r.events, (Strings{"+a", "+b", "+c", "-a", "+d"}));

    // With a capacity of one, each append to the full buffer replaces the element that is both
    // first and last.
    RecordedBuffer one(1);
    one.append({"a", "b"});
    EXPECT_EQ(one.buffer.count(), 1);
    EXPECT_EQ(one.buffer.first(), "b");
    EXPECT_EQ(one.buffer.last(), "b");
    EXPECT_EQ(one.events, (Strings{"+a", "-a", "+b"}));
}

TEST(RingBuffer, PositionsFollowTheOldestAcrossWrapping) {
    RecordedBuffer r(4);
    r.append({"a", "b", "c"});
    EXPECT_EQ(r.buffer.popElement(), "a");
    r.append({"d", "e"}); // wraps past the end of the storage
    EXPECT_EQ(r.buffer.popElement(), "b");
    EXPECT_EQ(r.buffer.count(), 3);
    EXPECT_EQ(r.buffer.last(), "e");
    // Positions count from the oldest element and not from the start of the storage: with c, d and
    // e held, position 1 is d.
    EXPECT_EQ(r.buffer[1], "d");

    Strings visited;
    std::vector<std::int64_t> positions;
    r.buffer.enumerate([&](const std::string& e, std::int64_t position, bool&) {
        visited.push_back(e);
        positions.push_back(position);
    });
    EXPECT_EQ(visited, (Strings{"c", "d", "e"}));
    EXPECT_EQ(positions, (std::vector<std::int64_t>{0, 1, 2}));

    r.append({"f", "g"}); // full and wrapped: c d e f, then d e f g
    EXPECT_EQ(r.buffer.count(), 4);
    EXPECT_EQ(r.buffer.elementsStartingAtIndex(1), (Strings{"e", "f", "g"}));
    // An index equal to the count is accepted and gives an empty list.
    EXPECT_EQ(r.buffer.elementsStartingAtIndex(4), Strings{});

    r.events.clear();
    // Taking everything out at once still reports each element, oldest first.
    EXPECT_EQ(r.buffer.popAllElements(), (Strings{"d", "e", "f", "g"}));
    EXPECT_EQ(r.events, (Strings{"-d", "-e", "-f", "-g"}));
    EXPECT_EQ(r.buffer.count(), 0);
}

TEST(RingBuffer, EmptyBufferGivesNothing) {
    RecordedBuffer r(2);
    EXPECT_EQ(r.buffer.popElement(), std::nullopt);
    EXPECT_EQ(r.buffer.first(), std::nullopt);
    EXPECT_EQ(r.buffer.last(), std::nullopt);
    EXPECT_EQ(r.buffer.popAllElements(), Strings{});
    // Removing from an empty buffer calls no handler.
    r.buffer.removeAll();
    EXPECT_TRUE(r.events.empty());
}

TEST(RingBuffer, RemovalsGoOldestFirstAndEnumerationStops) {
    RecordedBuffer r(5);
    r.append({"a", "b", "c", "d"});
    r.events.clear();
    // The index itself is kept: a and b at positions 0 and 1 go, and c becomes the first.
    r.buffer.removeElementsBeforeIndex(2);
    EXPECT_EQ(r.events, (Strings{"-a", "-b"}));
    EXPECT_EQ(r.buffer.first(), "c");

    int calls = 0;
    r.buffer.enumerate([&](const std::string&, std::int64_t, bool& stop) {
        ++calls;
        // Passed by reference and looked at after each call, so d is not visited.
        stop = true;
    });
    EXPECT_EQ(calls, 1);

    r.buffer.removeAll();
    EXPECT_EQ(r.events, (Strings{"-a", "-b", "-c", "-d"}));
    EXPECT_EQ(r.buffer.count(), 0);
}

TEST(RingBuffer, ConcurrentWritersAndReadersSeeAConsistentBuffer) {
    ov::RingBuffer<int> buffer(16);
    std::atomic<bool> done{false};
    std::thread reader([&] {
        while (!done) {
            const auto elements = buffer.elementsStartingAtIndex(0);
            // Elements of one writer stay in the order it appended them.
            for (size_t i = 1; i < elements.size(); ++i) {
                // One writer appends even numbers and the other odd ones, so equal parity means
                // the same writer. In 4, 6, 7 the first pair must rise, while 6 and 7 come from
                // different writers and may stand in either order.
                if (elements[i - 1] % 2 == elements[i] % 2) {
                    ASSERT_LT(elements[i - 1], elements[i]);
                }
            }
            (void)buffer.popElement();
        }
    });
    std::thread even([&] {
        for (int i = 0; i < 20000; i += 2)
            buffer.append(i);
    });
    std::thread odd([&] {
        for (int i = 1; i < 20000; i += 2)
            buffer.append(i);
    });
    even.join();
    odd.join();
    // Set only after both writers have finished, so the reader does not stop early while elements
    // are still being added.
    done = true;
    reader.join();
    // How many elements the reader popped varies from run to run, so only the upper bound is
    // certain.
    EXPECT_LE(buffer.count(), 16);
}

TEST(WeakRef, EmptiesWhenTheObjectIsDestroyed) {
    auto object = std::make_shared<int>(5);
    ov::WeakRef<int> ref(object);
    EXPECT_EQ(ref.value(), object);
    // This was the only lasting owner; the weak reference does not keep the integer alive.
    object.reset();
    EXPECT_EQ(ref.value(), nullptr);
}

} // namespace
