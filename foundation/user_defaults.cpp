/*
 * Keeps per-domain preferences in property-list files, with a layer of registered defaults beneath
 * them, and tells observers about changes. Handles for one file share a State that caches its
 * contents and reads them again when the file's stamp changes; lookups fall through to the
 * registered layer. A change takes the State's mutex, then the lock file, reads the disk again,
 * replaces the file if something differs and, with both locks released, queues the observers on
 * the main queue. Damage found while reading is likewise reported only after the State's mutex is
 * released.
 */
#include "foundation/user_defaults.h"

#include "foundation/atomic_file.h"
#include "foundation/bundle.h"
#include "foundation/file_descriptor.h"
#include "foundation/main_queue.h"
#include "foundation/standard_paths.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <limits>
#include <map>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>
#include <vector>

namespace ov {

namespace fs = std::filesystem;

namespace {

enum class ErrorCode { BadDomain = 1, Unreadable = 2, Unwritable = 3, Corrupt = 4 };

OVError makeError(ErrorCode code, std::string description, const fs::path& file) {
    return OVError(kUserDefaultsErrorDomain, static_cast<int>(code), std::move(description),
                   file.string());
}

// Identifies one version of a domain file: a rename puts a new inode in place.
struct FileStamp {
    // The defaults describe a file that is not there, so two stamps of a missing file compare
    // equal and an absent domain is cached like a present one.
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    std::int64_t modifiedSeconds = 0;
    long modifiedNanoseconds = 0;
    off_t size = 0;
    friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

FileStamp stampOf(const struct stat& st) {
    return {true, st.st_dev, st.st_ino, st.st_mtim.tv_sec, st.st_mtim.tv_nsec, st.st_size};
}

// What one reading of a domain file found.
struct Snapshot {
    FileStamp stamp;
    PlistValue::Dictionary values;
    std::optional<OVError> problem; // set when the file exists but gave no dictionary
    bool corrupt = false;           // the file was read but is not a property-list dictionary
};

// Reads without taking the lock file: writers replace the file by rename, so an open descriptor
// keeps showing one whole version. A missing file is an empty domain, not a problem; a bad one is
// described in the snapshot rather than thrown.
Snapshot readDomainFile(const fs::path& file) {
    Snapshot snapshot;
    FileDescriptor fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.isOpen()) {
        if (errno != ENOENT)
            snapshot.problem = makeError(ErrorCode::Unreadable,
                                         std::string("cannot open: ") + std::strerror(errno), file);
        return snapshot;
    }
    std::string bytes;
    struct stat st {};
    // The stamp comes from the open descriptor, not the path, so it belongs to the file read below
    // even if the path is replaced meanwhile.
    bool failed = ::fstat(fd.get(), &st) != 0;
    if (!failed) {
        snapshot.stamp = stampOf(st);
        char buffer[65536];
        for (;;) {
            const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0)
                failed = true;
            if (got <= 0)
                break;
            bytes.append(buffer, static_cast<size_t>(got));
        }
    }
    // Saved first because closing the descriptor may overwrite errno.
    const int readError = errno;
    fd.reset();
    if (failed) {
        snapshot.problem = makeError(ErrorCode::Unreadable,
                                     std::string("cannot read: ") + std::strerror(readError), file);
        return snapshot;
    }
    try {
        PlistValue value = readPlist(bytes);
        // This throw lands in the catch below, so a valid list of the wrong kind is handled like
        // one that does not parse.
        if (!value.isDictionary())
            throw OVError(kPlistErrorDomain, 1,
                          std::string("holds ") + PlistValue::kindName(value.kind()) +
                              " instead of a dictionary");
        snapshot.values = std::move(value.asDictionary());
    } catch (const OVError& error) {
        snapshot.corrupt = true;
        snapshot.problem =
            makeError(ErrorCode::Corrupt, "preferences file is damaged and is read as empty", file)
                .addUnderlyingError(error)
                .setFailureReason(error.description());
    }
    return snapshot;
}

// Keeps a damaged domain file beside it before it is replaced: <file>.corrupt-<UTC time>.
void keepCopyOfDamagedFile(const fs::path& file) {
    char stamp[32];
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&now, &tm);
    std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &tm);
    fs::path copy = file.string() + ".corrupt-" + stamp;
    // Copies made within one second would share a name; later ones get -2, -3 and so on, and
    // earlier copies stay.
    for (int n = 2; fs::exists(copy); ++n)
        copy = file.string() + ".corrupt-" + stamp + "-" + std::to_string(n);
    std::error_code error;
    fs::copy_file(file, copy, error);
    // Throwing here stops update before it replaces the file, so the damaged original stays in
    // place.
    if (error)
        throw makeError(
            ErrorCode::Unwritable,
            "cannot keep a copy of the damaged file before replacing it: " + error.message(), file);
}

std::mutex& problemHandlerMutex() {
    static std::mutex mutex;
    return mutex;
}

UserDefaults::ProblemHandler& problemHandler() {
    // Used until setProblemHandler replaces it. The "%s" keeps percent signs in the message from
    // being read as a format.
    static UserDefaults::ProblemHandler handler = [](const OVError& error) {
        ::syslog(LOG_WARNING, "%s", error.what());
    };
    return handler;
}

// Copies the handler under the mutex and calls it outside, so a handler may itself report a
// problem or install another handler without deadlocking. An empty handler discards the report.
void reportProblem(const OVError& error) {
    UserDefaults::ProblemHandler handler;
    {
        std::lock_guard lock(problemHandlerMutex());
        handler = problemHandler();
    }
    if (handler)
        handler(error);
}

// The registered layer beneath every domain.
struct RegisteredDefaults {
    std::mutex mutex;
    PlistValue::Dictionary values;
};

RegisteredDefaults& registered() {
    static RegisteredDefaults layer;
    return layer;
}

std::optional<PlistValue> registeredValue(const std::string& key) {
    auto& layer = registered();
    std::lock_guard lock(layer.mutex);
    auto it = layer.values.find(key);
    if (it == layer.values.end())
        return std::nullopt;
    return it->second;
}

// The name becomes one file name in the configuration folder: a slash would lead into another
// folder, and a null byte would cut the path short.
void checkDomain(const std::string& domain) {
    if (domain.empty() || domain == "." || domain == ".." ||
        domain.find('/') != std::string::npos || domain.find('\0') != std::string::npos)
        throw OVError(kUserDefaultsErrorDomain, static_cast<int>(ErrorCode::BadDomain),
                      "not a usable preferences domain name", domain);
}

// Takes the bundle identifier, else the file name of the running executable, else a fixed name, so
// the result is not empty.
std::string standardDomain() {
    if (auto identifier = Bundle::main().bundleIdentifier(); identifier && !identifier->empty())
        return *identifier;
    std::error_code error;
    const fs::path executable = fs::read_symlink("/proc/self/exe", error);
    return error || executable.filename().empty() ? "cratewright" : executable.filename().string();
}

std::string_view skipSpace(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || (text.front() >= '\t' && text.front() <= '\r')))
        text.remove_prefix(1);
    return text;
}

// The decimal integer at the start of `text` (after white space), saturated; 0 when none.
std::int64_t leadingInteger(std::string_view text) {
    text = skipSpace(text);
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    std::int64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            break;
        const int digit = c - '0';
        // Tested before multiplying, since signed overflow is undefined. After 922337203685477580
        // a digit 7 still fits and gives the maximum, while 8 saturates; with a minus sign that 8
        // yields the minimum, which is then the exact value.
        if (value > (std::numeric_limits<std::int64_t>::max() - digit) / 10)
            return negative ? std::numeric_limits<std::int64_t>::min()
                            : std::numeric_limits<std::int64_t>::max();
        value = value * 10 + digit;
    }
    return negative ? -value : value;
}

double leadingReal(std::string_view text) {
    text = skipSpace(text);
    // from_chars accepts a minus sign but no plus. It ignores trailing text, so "1.5x" gives 1.5;
    // without a number, or with one out of range, the result is 0.
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    double value = 0;
    auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    return result.ec == std::errc() ? value : 0.0;
}

std::int64_t saturatingInteger(double value) {
    if (std::isnan(value))
        return 0;
    // 2^63 is exact as a double but one above the largest int64, hence >= here; -2^63 itself fits,
    // hence < below. Converting a value beyond these limits would be undefined. Within them the
    // fraction is cut off: 2.9 gives 2, -2.9 gives -2.
    if (value >= 9223372036854775808.0)
        return std::numeric_limits<std::int64_t>::max();
    if (value < -9223372036854775808.0)
        return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(value);
}

// Gives the shortest text that reads back as the same double, whatever the locale: 2.0 gives "2".
// to_chars writes no terminating null, so the end pointer sets the length.
std::string realText(double value) {
    char buffer[64];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

} // namespace

// --- state shared by the handles of one domain ----------------------------------------------

struct UserDefaults::Observation::Entry {
    std::string key;
    unsigned options = 0;
    Observer observer;
    // Held while the observer runs, so that ending an observation waits for a running callback;
    // recursive because a callback may end its own observation.
    std::recursive_mutex mutex;
    bool alive = true; // guarded by `mutex`
    // Weak, because the state's observer list owns the entry; a strong pointer back would keep
    // both alive.
    std::weak_ptr<UserDefaults::State> state;
};

// One per domain file in the process. The mutex is not recursive, so code holding it must not call
// lookup(). An observer may take it while its entry's mutex is held, so an entry's mutex must not
// be requested while holding this one.
struct UserDefaults::State {
    std::string domain;
    fs::path file;
    fs::path lockFile;

    mutable std::mutex mutex; // guards everything below
    mutable bool loaded = false;
    mutable FileStamp stamp;
    mutable PlistValue::Dictionary values;
    // Stamp of the bad version last reported: repeated reads of it stay quiet, while a newly
    // damaged version is reported again.
    mutable std::optional<FileStamp> reportedDamage;
    std::multimap<std::string, std::shared_ptr<Observation::Entry>> observers;

    // Brings `values` up to date with the file. Called with `mutex` held; gives a problem to
    // report once the mutex is released (the handler may use user defaults itself).
    std::optional<OVError> refresh() const {
        struct stat st {};
        FileStamp current;
        if (::stat(file.c_str(), &st) == 0)
            current = stampOf(st);
        // The stat at each lookup is how writes by other processes are noticed; after the first
        // load the file is parsed again only when the stamp differs.
        if (loaded && current == stamp)
            return std::nullopt;
        return adopt(readDomainFile(file));
    }

    // Replaces the cache even when the snapshot has a problem. Its values are then empty, so reads
    // fall back to the registered defaults.
    std::optional<OVError> adopt(Snapshot snapshot) const {
        loaded = true;
        stamp = snapshot.stamp;
        values = std::move(snapshot.values);
        if (!snapshot.problem || reportedDamage == snapshot.stamp)
            return std::nullopt;
        reportedDamage = snapshot.stamp;
        return snapshot.problem;
    }

    std::optional<PlistValue> lookup(const std::string& key) const {
        std::optional<OVError> problem;
        std::optional<PlistValue> value;
        {
            std::lock_guard lock(mutex);
            problem = refresh();
            auto it = values.find(key);
            if (it != values.end())
                value = it->second;
        }
        if (problem)
            reportProblem(*problem);
        return value ? value : registeredValue(key);
    }
};

namespace {

std::mutex& registryMutex() {
    static std::mutex mutex;
    return mutex;
}

// Weak pointers, so a state goes away with its last handle; the slot stays and is filled again
// when the domain is next opened.
std::map<std::string, std::weak_ptr<UserDefaults::State>>& registry() {
    static std::map<std::string, std::weak_ptr<UserDefaults::State>> states;
    return states;
}

// Holds an exclusive flock on the domain's lock file for its lifetime.
class DomainFileLock {
public:
    // The lock sits on a separate file because the domain file is replaced when written: a lock on
    // that would stay with the old inode and not exclude a process that opens the new one.
    explicit DomainFileLock(const fs::path& lockFile, const fs::path& file) {
        std::error_code error;
        fs::create_directories(lockFile.parent_path(), error);
        m_file = FileDescriptor(::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
        if (!m_file.isOpen())
            throw makeError(
                ErrorCode::Unwritable,
                std::string("cannot open the lock file beside it: ") + std::strerror(errno), file);
        // Blocks until other holders let go; a signal can interrupt the wait, which is then
        // started again.
        while (::flock(m_file.get(), LOCK_EX) != 0) {
            if (errno == EINTR)
                continue;
            throw makeError(ErrorCode::Unwritable,
                            std::string("cannot lock: ") + std::strerror(errno), file);
        }
    }

private:
    FileDescriptor m_file; // closing it releases the lock
};

} // namespace

namespace {

// Calls the observer on the main queue unless its observation has ended by then. Exceptions stop
// here: they must not cross a queued task.
void deliver(std::shared_ptr<UserDefaults::Observation::Entry> entry, UserDefaults::Change record) {
    // The task holds its own reference, so the entry outlives an Observation that ends before the
    // task runs; `alive` then stops the call.
    MainQueue::post([entry = std::move(entry), record = std::move(record)] {
        std::lock_guard lock(entry->mutex);
        if (!entry->alive)
            return;
        try {
            entry->observer(record);
        } catch (const OVError& error) {
            reportProblem(error);
        } catch (...) {
        }
    });
}

} // namespace

// --- UserDefaults ----------------------------------------------------------------------------

UserDefaults& UserDefaults::standard() {
    static UserDefaults defaults(standardDomain());
    return defaults;
}

// Handles for the same path find the same state, so an observer added through one hears of sets
// made through another. The registry mutex covers search and creation together; otherwise two
// threads could each create a state.
UserDefaults::UserDefaults(const std::string& domain) {
    checkDomain(domain);
    const fs::path file = configFolder() / (domain + ".plist");
    std::lock_guard lock(registryMutex());
    auto& slot = registry()[file.string()];
    m_state = slot.lock();
    if (!m_state) {
        m_state = std::make_shared<State>();
        m_state->domain = domain;
        m_state->file = file;
        m_state->lockFile = file.string() + ".lock";
        slot = m_state;
    }
}

const std::string& UserDefaults::domain() const {
    return m_state->domain;
}

const fs::path& UserDefaults::filePath() const {
    return m_state->file;
}

// Merges into the layer: equal keys are replaced, others stay. Nothing is written to disk and no
// observer is told.
void UserDefaults::registerDefaults(const PlistValue::Dictionary& defaults) {
    auto& layer = registered();
    std::lock_guard lock(layer.mutex);
    for (const auto& [key, value] : defaults)
        layer.values.insert_or_assign(key, value);
}

std::optional<PlistValue> UserDefaults::object(const std::string& key) const {
    return m_state->lookup(key);
}

std::optional<std::string> UserDefaults::string(const std::string& key) const {
    const auto value = object(key);
    if (!value)
        return std::nullopt;
    switch (value->kind()) {
    case PlistValue::Kind::String:
        return value->asString();
    case PlistValue::Kind::Integer:
        return std::to_string(value->asInteger());
    case PlistValue::Kind::Real:
        return realText(value->asReal());
    case PlistValue::Kind::Boolean:
        return value->asBoolean() ? "1" : "0";
    default:
        return std::nullopt;
    }
}

// A missing key and a kind without a number both give 0; object() tells whether the key has a
// value.
std::int64_t UserDefaults::integer(const std::string& key) const {
    const auto value = object(key);
    if (!value)
        return 0;
    switch (value->kind()) {
    case PlistValue::Kind::Integer:
        return value->asInteger();
    case PlistValue::Kind::Real:
        return saturatingInteger(value->asReal());
    case PlistValue::Kind::Boolean:
        return value->asBoolean() ? 1 : 0;
    case PlistValue::Kind::String:
        return leadingInteger(value->asString());
    default:
        return 0;
    }
}

double UserDefaults::real(const std::string& key) const {
    const auto value = object(key);
    if (!value)
        return 0;
    switch (value->kind()) {
    case PlistValue::Kind::Integer:
    case PlistValue::Kind::Real:
        return value->asReal();
    case PlistValue::Kind::Boolean:
        return value->asBoolean() ? 1 : 0;
    case PlistValue::Kind::String:
        return leadingReal(value->asString());
    default:
        return 0;
    }
}

bool UserDefaults::boolean(const std::string& key) const {
    const auto value = object(key);
    if (!value)
        return false;
    switch (value->kind()) {
    case PlistValue::Kind::Boolean:
        return value->asBoolean();
    case PlistValue::Kind::Integer:
        return value->asInteger() != 0;
    case PlistValue::Kind::Real:
        return value->asReal() != 0;
    case PlistValue::Kind::String: {
        // True when, after white space, one sign and any zeros, the text goes on with Y, y, T, t
        // or a digit from 1 to 9: "Yes" and "007" are true, "no" and "00" false.
        std::string_view text = skipSpace(value->asString());
        if (!text.empty() && (text.front() == '+' || text.front() == '-'))
            text.remove_prefix(1);
        while (!text.empty() && text.front() == '0')
            text.remove_prefix(1);
        return !text.empty() &&
               std::string_view("YyTt123456789").find(text.front()) != std::string_view::npos;
    }
    default:
        return false;
    }
}

std::optional<PlistValue::Data> UserDefaults::data(const std::string& key) const {
    const auto value = object(key);
    return value && value->isData() ? std::optional(value->asData()) : std::nullopt;
}

std::optional<PlistValue::Date> UserDefaults::date(const std::string& key) const {
    const auto value = object(key);
    return value && value->isDate() ? std::optional(value->asDate()) : std::nullopt;
}

std::optional<PlistValue::Array> UserDefaults::array(const std::string& key) const {
    const auto value = object(key);
    return value && value->isArray() ? std::optional(value->asArray()) : std::nullopt;
}

std::optional<PlistValue::Dictionary> UserDefaults::dictionary(const std::string& key) const {
    const auto value = object(key);
    return value && value->isDictionary() ? std::optional(value->asDictionary()) : std::nullopt;
}

// Only what the file holds; registered defaults are left out, unlike in object().
PlistValue::Dictionary UserDefaults::persistentDomain() const {
    std::optional<OVError> problem;
    PlistValue::Dictionary values;
    {
        std::lock_guard lock(m_state->mutex);
        problem = m_state->refresh();
        values = m_state->values;
    }
    if (problem)
        reportProblem(*problem);
    return values;
}

void UserDefaults::set(const std::string& key, const PlistValue& value) {
    (void)update(key, [&](const std::optional<PlistValue>&) { return value; });
}

// A null value stands for absence: update erases the key, and later reads show its registered
// default, if there is one.
void UserDefaults::remove(const std::string& key) {
    set(key, PlistValue());
}

// Reads, changes and writes back under both locks, so an increment is not lost between processes
// that use this class. `change` gets the stored value or else the registered one, and returns null
// to erase the key. It runs with the domain's mutex held, so it must not use defaults of the same
// domain. An exception from it or from the write leaves before an observer is queued.
PlistValue
UserDefaults::update(const std::string& key,
                     const std::function<PlistValue(const std::optional<PlistValue>&)>& change) {
    State& state = *m_state;
    std::optional<PlistValue> oldValue;
    PlistValue newValue;
    std::vector<std::shared_ptr<Observation::Entry>> toNotify;
    // Reported after the domain is unlocked, also when the write below fails.
    struct DeferredReport {
        std::optional<OVError> problem;
        // Declared outside the locked block, so unwinding releases both locks before this runs. It
        // swallows exceptions, because one escaping a destructor would end the program.
        ~DeferredReport() {
            if (!problem)
                return;
            try {
                reportProblem(*problem);
            } catch (...) {
            }
        }
    } deferred;
    std::optional<OVError>& problem = deferred.problem;
    {
        std::lock_guard lock(state.mutex);
        DomainFileLock fileLock(state.lockFile, state.file);

        // Start from what is on disk now: another process may have written since our last read.
        Snapshot snapshot = readDomainFile(state.file);
        // An unreadable file may still hold good settings, so the change is refused; a corrupt one
        // goes on with an empty dictionary.
        if (snapshot.problem && !snapshot.corrupt)
            throw OVError(*snapshot.problem)
                .setDescription("cannot be changed: " + snapshot.problem->description());
        const bool damaged = snapshot.corrupt;
        // Edits go to this copy: if the write throws, the cache keeps what was read from disk.
        PlistValue::Dictionary values = snapshot.values;
        problem = state.adopt(std::move(snapshot));

        auto it = values.find(key);
        const bool stored = it != values.end();
        oldValue = stored ? std::optional(it->second) : registeredValue(key);
        newValue = change(oldValue);
        // A value the file already holds is not written again (an fsync at every launch, else);
        // a damaged file is, to mend it. Observers hear of the set either way.
        const bool unchanged =
            !damaged && (newValue.isNull() ? !stored : stored && it->second == newValue);
        // `unchanged` is worked out before this step, as the erase invalidates `it` and the
        // assignment overwrites the value it points to.
        if (newValue.isNull())
            values.erase(key);
        else
            values.insert_or_assign(key, newValue);

        if (!unchanged) {
            std::string bytes;
            try {
                bytes = writeXmlPlist(PlistValue(values));
            } catch (OVError& error) {
                error.setSubject(state.file.string() + " (key " + key + ")");
                throw;
            }
            if (damaged)
                keepCopyOfDamagedFile(state.file);
            try {
                writeFileAtomically(state.file, bytes, 0600);
            } catch (const OVError& error) {
                throw makeError(ErrorCode::Unwritable, std::strerror(error.code()), state.file)
                    .setFailureReason(error.what());
            }
            (void)state.refresh(); // the file we just wrote
        }

        // Collected while the mutex guards the list and delivered after its release; an
        // observation ended in between is caught by `alive`.
        auto [first, last] = state.observers.equal_range(key);
        for (auto entry = first; entry != last; ++entry)
            toNotify.push_back(entry->second);
    }

    // Observers get what a lookup would give: after removing a key registered as 5, the new value
    // is 5. The function itself still returns null then.
    std::optional<PlistValue> effectiveNew =
        newValue.isNull() ? registeredValue(key) : std::optional(newValue);
    for (const auto& entry : toNotify) {
        Change record{key, {}, {}};
        if (entry->options & kObserveOld)
            record.oldValue = oldValue;
        if (entry->options & kObserveNew)
            record.newValue = effectiveNew;
        deliver(entry, std::move(record));
    }
    return newValue;
}

UserDefaults::Observation UserDefaults::addObserver(const std::string& key, unsigned options,
                                                    Observer observer) {
    auto entry = std::make_shared<Observation::Entry>();
    entry->key = key;
    entry->options = options;
    entry->observer = std::move(observer);
    entry->state = m_state;
    {
        std::lock_guard lock(m_state->mutex);
        m_state->observers.emplace(key, entry);
    }
    // The entry is in the list before the initial value is read, so a change made in between is
    // not missed. object() locks the same mutex, so the block above must have ended.
    if (options & kObserveInitial) {
        Change record{key, {}, {}};
        if (options & kObserveNew)
            record.newValue = object(key);
        deliver(entry, std::move(record));
    }
    // The caller has to keep the returned object, as its destructor ends the observation.
    return Observation(entry);
}

void UserDefaults::setProblemHandler(ProblemHandler handler) {
    std::lock_guard lock(problemHandlerMutex());
    problemHandler() = std::move(handler);
}

// --- Observation -----------------------------------------------------------------------------

UserDefaults::Observation& UserDefaults::Observation::operator=(Observation&& other) noexcept {
    // Without this test a self-move would end the observation.
    if (this != &other) {
        end();
        m_entry = std::move(other.m_entry);
    }
    return *this;
}

UserDefaults::Observation::~Observation() {
    end();
}

// Takes the entry off the list so later changes skip it, then clears `alive` to stop deliveries
// already queued. Locking the entry's mutex waits for a callback running on another thread; inside
// the callback itself the recursive mutex lets the call pass. A second call does nothing.
void UserDefaults::Observation::end() {
    if (!m_entry)
        return;
    if (auto state = m_entry->state.lock()) {
        // Released before the entry's mutex is taken below. A running observer holds that one and
        // may ask for this one through set(), so holding both here could deadlock.
        std::lock_guard lock(state->mutex);
        for (auto it = state->observers.begin(); it != state->observers.end(); ++it) {
            if (it->second == m_entry) {
                state->observers.erase(it);
                break;
            }
        }
    }
    {
        std::lock_guard lock(m_entry->mutex);
        m_entry->alive = false;
    }
    // Done after the block, since it may free the entry together with the mutex locked there.
    m_entry.reset();
}

} // namespace ov
