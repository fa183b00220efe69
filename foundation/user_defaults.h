// User defaults: a property-list dictionary per domain, kept in $XDG_CONFIG_HOME/<domain>.plist
// (default ~/.config, taken when the domain is first opened in the process), above one in-memory
// layer of registered defaults that answers for keys a
// domain does not hold.
//
// Any thread may use any UserDefaults; all handles of one domain in a process share one state.
// Several processes may write one domain at once (the tool writes into the application's domain):
// every write re-reads the file and replaces it by atomic rename while holding an flock on
// <domain>.plist.lock beside it, so no process loses another's change. Reads take no lock: they
// re-read the file whenever it has been replaced since the last read.
//
// Failures: a domain file that is not a property-list dictionary is reported once to the problem
// handler and read as empty; before it is first overwritten, a copy is kept beside it
// (<domain>.plist.corrupt-<time>). A write that cannot land (folder not writable, file not
// readable) throws OVError naming the file and leaves the file as it was.
//
// Observation: observers of a key are called on the main queue (MainQueue), always after the
// changing call has returned, for every write of that key made through this process, also when
// the new value equals the old. Changes other processes make are not observed.
#pragma once

#include "foundation/plist_value.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace ov {

inline constexpr const char* kUserDefaultsErrorDomain = "ov.UserDefaults";

class UserDefaults {
public:
    // What an observer receives. oldValue and newValue are filled only when asked for; absent
    // means the key had no value (own or registered).
    struct Change {
        std::string key;
        std::optional<PlistValue> oldValue;
        std::optional<PlistValue> newValue;
    };

    enum ObservingOptions : unsigned {
        kObserveNew = 1u << 0,     // fill Change::newValue
        kObserveOld = 1u << 1,     // fill Change::oldValue
        kObserveInitial = 1u << 2, // also call once on the main queue right after registering
    };

    // Ends its observation when destroyed; no callback starts afterwards, and ending from another
    // thread waits for a callback that is running. A callback may end its own observation.
    class Observation {
    public:
        Observation() = default;
        Observation(Observation&&) noexcept = default;
        Observation& operator=(Observation&&) noexcept;
        Observation(const Observation&) = delete;
        Observation& operator=(const Observation&) = delete;
        ~Observation();

        struct Entry;

    private:
        friend class UserDefaults;
        explicit Observation(std::shared_ptr<Entry> entry) : m_entry(std::move(entry)) {}
        void end();
        std::shared_ptr<Entry> m_entry;
    };

    using Observer = std::function<void(const Change&)>;
    using ProblemHandler = std::function<void(const OVError&)>;

    // The domain of the running executable: its bundle identifier, else its file name.
    [[nodiscard]] static UserDefaults& standard();
    explicit UserDefaults(const std::string& domain);

    [[nodiscard]] const std::string& domain() const;
    [[nodiscard]] const std::filesystem::path& filePath() const;

    // Adds `defaults` to the process-wide registered layer (later registrations win per key).
    // Registered values are never written to disk.
    void registerDefaults(const PlistValue::Dictionary& defaults);

    // The domain's own value, else the registered one.
    [[nodiscard]] std::optional<PlistValue> object(const std::string& key) const;
    // Text, or a number or boolean as its decimal text.
    [[nodiscard]] std::optional<std::string> string(const std::string& key) const;
    // A number (reals truncated toward zero, saturated), a boolean as 0 or 1, or text holding a
    // decimal integer; otherwise 0.
    [[nodiscard]] std::int64_t integer(const std::string& key) const;
    // A number or text holding a number; otherwise 0.
    [[nodiscard]] double real(const std::string& key) const;
    // A boolean, a number other than 0, or text "YES"/"true" (any case) or a non-zero integer.
    [[nodiscard]] bool boolean(const std::string& key) const;
    [[nodiscard]] std::optional<PlistValue::Data> data(const std::string& key) const;
    [[nodiscard]] std::optional<PlistValue::Date> date(const std::string& key) const;
    [[nodiscard]] std::optional<PlistValue::Array> array(const std::string& key) const;
    [[nodiscard]] std::optional<PlistValue::Dictionary> dictionary(const std::string& key) const;
    // The domain's own values, without the registered ones.
    [[nodiscard]] PlistValue::Dictionary persistentDomain() const;

    // Stores `value` under `key`; a null value removes the key. Blocks while it writes; throws
    // OVError when the value cannot be stored or the file cannot be written.
    void set(const std::string& key, const PlistValue& value);
    void remove(const std::string& key);
    // Locked read-modify-write across processes: `change` receives the current value (own, else
    // registered) and gives the value to store (null removes). Returns what was stored. `change`
    // runs with the domain locked: it must be quick and must not use this domain.
    PlistValue update(const std::string& key,
                      const std::function<PlistValue(const std::optional<PlistValue>&)>& change);

    [[nodiscard]] Observation addObserver(const std::string& key, unsigned options,
                                          Observer observer);

    // Where corrupt domain files are reported (process-wide; any thread may be the caller). The
    // default handler writes to the system log.
    static void setProblemHandler(ProblemHandler handler);

    struct State;

private:
    std::shared_ptr<State> m_state;
};

} // namespace ov
