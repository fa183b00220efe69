/*
 * Checks typed access to the user defaults by key. A preference reads and writes the shared
 * standard defaults and converts between the stored property list value and its own type. Where no
 * value is found, the optional forms answer with nothing or a zero value, while the required ones
 * throw. Registered defaults answer for keys that have not been set, and observers hear of changes
 * only when the main queue runs. The configuration folder has to be set before the standard
 * defaults are first used, which the fixture sees to.
 */
#include "foundation/main_queue.h"
#include "foundation/preference.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using ov::PlistValue;

namespace {

// The standard user defaults are made once per process, so every test here shares one config
// folder and uses keys of its own.
class PreferenceTest : public ::testing::Test {
protected:
    // mkdtemp writes the final name over the X characters in the buffer it is given, so the path
    // is kept in a writable string and copied to s_dir only after the call.
    static void SetUpTestSuite() {
        std::string templ = (fs::temp_directory_path() / "preferences-XXXXXX").string();
        ASSERT_NE(::mkdtemp(templ.data()), nullptr);
        s_dir = templ;
        ::setenv("XDG_CONFIG_HOME", s_dir.c_str(), 1);
    }
    static void TearDownTestSuite() { fs::remove_all(s_dir); }
    // Sets the folder again for each test, in case the variable has changed since the suite began.
    void SetUp() override { ::setenv("XDG_CONFIG_HOME", s_dir.c_str(), 1); }

    static fs::path s_dir;
};
fs::path PreferenceTest::s_dir;

enum class Fruit { Apple, Pear };

// An enumeration with text raw values, the way the model stores its cases.
struct FruitKind {
    using RawValue = std::string;
    Fruit fruit;
    std::string rawValue() const { return fruit == Fruit::Apple ? "apple" : "pear"; }
    // Text that matches no case gives nothing, not a fallback case, so a preference with such a
    // value reads as absent.
    static std::optional<FruitKind> fromRawValue(const std::string& raw) {
        if (raw == "apple")
            return FruitKind{Fruit::Apple};
        if (raw == "pear")
            return FruitKind{Fruit::Pear};
        return std::nullopt;
    }
};

} // namespace

// A specialisation cannot be declared inside the unnamed namespace, so that namespace is closed
// before it and opened again after it. It also has to come before the first use of
// OptionalPref<FruitKind>.
template <> struct ov::Defaultable<FruitKind> : ov::RawValueDefaultable<FruitKind> {};

namespace {

// int, bool and double read an absent key as their zero value, the other types as nothing. The two
// integer types therefore differ: int gives 0 and std::int64_t no value.
TEST_F(PreferenceTest, OptionalPrefsReadAbsentKeysByType) {
    EXPECT_EQ(ov::OptionalPref<int>("PT.absentInt").value(), 0);
    EXPECT_EQ(ov::OptionalPref<bool>("PT.absentBool").value(), false);
    EXPECT_EQ(ov::OptionalPref<double>("PT.absentDouble").value(), 0.0);
    EXPECT_EQ(ov::OptionalPref<std::string>("PT.absentText").value(), std::nullopt);
    EXPECT_EQ(ov::OptionalPref<std::int64_t>("PT.absentInt64").value(), std::nullopt);
    EXPECT_EQ(ov::OptionalPref<PlistValue::Data>("PT.absentData").value(), std::nullopt);
    EXPECT_EQ(ov::OptionalPref<PlistValue::Date>("PT.absentDate").value(), std::nullopt);
}

TEST_F(PreferenceTest, StoredObjectsConvertOnlyWhereTheTypeAllows) {
    auto& defaults = ov::UserDefaults::standard();
    // Numbers become text, but text is not read as an integer: "5" gives none. A real becomes an
    // integer only when it is whole and in range, so 2.0 gives 2 and 2.5 nothing, and 1e19 fails
    // because the maximum is about 9.22e18. Data converts to neither.
    struct Case {
        PlistValue stored;
        std::optional<std::string> text;
        std::optional<std::int64_t> int64;
    } cases[] = {
        {PlistValue(5), "5", 5},
        {PlistValue("5"), "5", std::nullopt},
        {PlistValue(2.5), "2.5", std::nullopt},
        {PlistValue(2.0), "2", 2},
        {PlistValue(1e19), "1e+19", std::nullopt}, // whole, but beyond 64 bits
        {PlistValue(PlistValue::Data{1}), std::nullopt, std::nullopt},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        defaults.set("PT.converted", cases[i].stored);
        EXPECT_EQ(ov::OptionalPref<std::string>("PT.converted").value(), cases[i].text)
            << "case " << i;
        EXPECT_EQ(ov::OptionalPref<std::int64_t>("PT.converted").value(), cases[i].int64)
            << "case " << i;
    }
}

TEST_F(PreferenceTest, WritingNothingRemovesTheKeyAndTheRegisteredDefaultAnswersAgain) {
    ov::UserDefaults::standard().registerDefaults({{"PT.version", "1.0"}});
    ov::OptionalPref<std::string> version("PT.version");
    version.setValue("2.0");
    EXPECT_EQ(version.value(), "2.0");
    version.setValue(std::nullopt);
    EXPECT_EQ(version.value(), "1.0");
    // Registered defaults are kept apart from stored values, so the key must be gone from the
    // persistent domain although value() still answers "1.0".
    EXPECT_EQ(ov::UserDefaults::standard().persistentDomain().count("PT.version"), 0u);

    version.setValue("3.0");
    // reset has the same effect as writing nothing.
    version.reset();
    EXPECT_EQ(version.value(), "1.0");

    ov::OptionalAnyPref any("PT.any");
    any.setValue(PlistValue(PlistValue::Array{1, "two"}));
    EXPECT_EQ(any.value(), PlistValue(PlistValue::Array{1, "two"}));
    any.setValue(std::nullopt);
    EXPECT_EQ(any.value(), std::nullopt);
}

TEST_F(PreferenceTest, PrefAndAnyPrefNeedAValue) {
    ov::Pref<std::int64_t> count("PT.count");
    // With neither a stored nor a registered value there is nothing to return; registering 4 is
    // enough to make the preference readable.
    EXPECT_THROW((void)count.value(), ov::OVError);
    ov::UserDefaults::standard().registerDefaults({{"PT.count", 4}});
    EXPECT_EQ(count.value(), 4);
    // Reads the registered 4 and stores 5, which from then on takes precedence over the registered
    // value.
    count.setValue(count.value() + 1);
    EXPECT_EQ(count.value(), 5);

    ov::AnyPref any("PT.anyRequired");
    EXPECT_THROW((void)any.value(), ov::OVError);
    any.setValue(PlistValue(true));
    EXPECT_EQ(any.value(), PlistValue(true));
}

TEST_F(PreferenceTest, RawValueTypesReadNothingForUnknownRawValues) {
    ov::OptionalPref<FruitKind> fruit("PT.fruit");
    fruit.setValue(FruitKind{Fruit::Pear});
    EXPECT_EQ(ov::UserDefaults::standard().object("PT.fruit"), PlistValue("pear"));
    ASSERT_TRUE(fruit.value());
    EXPECT_EQ(fruit.value()->fruit, Fruit::Pear);

    // Neither value names a case, whether 1 is taken as a number or as text, and both must read as
    // nothing without an error.
    for (const PlistValue& stored : {PlistValue("plum"), PlistValue(1)}) {
        ov::UserDefaults::standard().set("PT.fruit", stored);
        EXPECT_FALSE(fruit.value());
    }
}

TEST_F(PreferenceTest, ObservationRunsAfterTheCurrentMainThreadWork) {
    ov::OptionalPref<int> debugLogging("PT.debugLogging");
    std::vector<ov::PreferenceChangeInfo> calls;
    auto observation = debugLogging.addObservation(
        [&](const ov::PreferenceChangeInfo& info) { calls.push_back(info); });
    ov::MainQueue::runFor(5ms);
    EXPECT_TRUE(calls.empty()); // adding an observation calls nothing

    debugLogging.setValue(2);
    // The change is only queued at this point; the callback has to wait until the main queue gets
    // to run.
    EXPECT_TRUE(calls.empty());
    ov::MainQueue::runFor(10ms);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].keyPath, "values.PT.debugLogging");
    EXPECT_EQ(calls[0].object, &ov::UserDefaults::standard());
    EXPECT_FALSE(calls[0].change.newValue); // empty options carry no values
    EXPECT_EQ(debugLogging.value(), 2);
}

TEST_F(PreferenceTest, RegistersTheDefaultsResourceAfterTheModifier) {
    const fs::path resources = s_dir / "Resources";
    fs::create_directories(resources);
    const ov::Bundle bundle(s_dir, resources, PlistValue(PlistValue::Dictionary{}));

    // No resource: an error naming the file, and nothing registered.
    bool modified = false;
    try {
        ov::Prefs::registerDefaults(bundle, [&](PlistValue::Dictionary&) { modified = true; });
        FAIL() << "expected an error";
    } catch (const ov::OVError& error) {
        EXPECT_EQ(error.subject(), (resources / "Defaults.plist").string());
    }
    // The file is read before the modifier is given its dictionary, so a failed read does not call
    // it.
    EXPECT_FALSE(modified);

    // The file exists now but its XML breaks off, and a file that cannot be parsed must throw just
    // as a missing one does.
    std::ofstream(resources / "Defaults.plist") << "<plist><array>";
    EXPECT_THROW(ov::Prefs::registerDefaults(bundle), ov::OVError);
    // Opening the file again empties it first, so nothing of the broken text is left in front of
    // the new list.
    std::ofstream(resources / "Defaults.plist")
        << ov::writeXmlPlist(PlistValue::Dictionary{{"PT.fromFile", 1}, {"PT.dropped", 2}});
    // The modifier edits the dictionary before it is registered, so a key it erases reads as
    // absent and one it adds reads as if it had been in the file.
    ov::Prefs::registerDefaults(bundle, [](PlistValue::Dictionary& defaults) {
        defaults.erase("PT.dropped");
        defaults["PT.added"] = "yes";
    });
    EXPECT_EQ(ov::OptionalPref<int>("PT.fromFile").value(), 1);
    EXPECT_EQ(ov::OptionalAnyPref("PT.dropped").value(), std::nullopt);
    EXPECT_EQ(ov::OptionalPref<std::string>("PT.added").value(), "yes");
}

} // namespace
