/*
 * Finds the Developer ID identities that can sign by running the security tool, and keeps them in
 * two lists, one for installers and one for applications. A listing is parsed, saved whole in the
 * user defaults and then split by kind. Callers either wait for a listing, when their list is
 * still unfilled, or take what is known at once from memory or the defaults. A refresh runs on the
 * center's own queue, replaces both lists and then announces the change. Separate mutexes guard
 * the lists, the filling of a list and the tool's messages.
 */
#include "app/build/code_signing_center.h"

#include "app/build/build_log.h"
#include "app/build/pi_task.h"
#include "foundation/main_queue.h"
#include "foundation/notification_center.h"
#include "foundation/plist_value.h"
#include "foundation/tool_locator.h"
#include "foundation/user_defaults.h"

#include <cstdlib>
#include <map>
#include <regex>
#include <sstream>

namespace cw {

namespace {

// Matches `kind` anywhere in the name and keeps the order of the input.
std::vector<CodeSigningIdentity> ofKind(const std::vector<CodeSigningIdentity>& identities,
                                        std::string_view kind) {
    std::vector<CodeSigningIdentity> result;
    for (const CodeSigningIdentity& identity : identities) {
        if (identity.name.find(kind) != std::string::npos) {
            result.push_back(identity);
        }
    }
    return result;
}

// The hash is compared exactly, letter case included; no match gives none.
std::optional<CodeSigningIdentity> withHash(const std::vector<CodeSigningIdentity>& identities,
                                            std::string_view hash) {
    for (const CodeSigningIdentity& identity : identities) {
        if (identity.hash == hash) {
            return identity;
        }
    }
    return std::nullopt;
}

} // namespace

// The function-local static makes the center and queues its first refresh once, whichever thread
// asks first. The object is never deleted, so the exit handler can still use it.
CodeSigningCenter& CodeSigningCenter::sharedCenter() {
    static CodeSigningCenter* center = [] {
        auto* made = new CodeSigningCenter(ov::UserDefaults::standard());
        // The center lives as long as the program, but the user defaults its listings write to
        // end with the other statics at exit: a listing still running then is waited for, while
        // they exist (they were made before this handler was registered, so they end after it).
        std::atexit([] { sharedCenter().waitForRefreshes(); });
        made->refreshSigningIdentities();
        return made;
    }();
    return *center;
}

CodeSigningCenter::CodeSigningCenter(ov::UserDefaults& defaults)
    : m_defaults(defaults), m_refreshQueue(std::make_unique<ov::SerialQueue>("CodeSigningCenter")) {
}

CodeSigningCenter::~CodeSigningCenter() {
    // The queue goes first because its blocks reach the lists and mutexes through `this`.
    m_refreshQueue.reset();
}

std::vector<CodeSigningIdentity> CodeSigningCenter::installerIdentities() {
    return identitiesOfKind(m_installerIdentities, kDeveloperIDInstaller);
}

std::vector<CodeSigningIdentity> CodeSigningCenter::applicationIdentities() {
    return identitiesOfKind(m_applicationIdentities, kDeveloperIDApplication);
}

// Neither runs the tool nor waits for a listing. While the list is unfilled it gives the saved
// identities, which may be out of date or empty, and does not store them in the member, so
// installerIdentities() still makes a fresh listing.
std::vector<CodeSigningIdentity> CodeSigningCenter::knownInstallerIdentities() {
    {
        std::lock_guard lock(m_mutex);
        if (m_installerIdentities) {
            return *m_installerIdentities;
        }
    }
    return fetchSigningIdentities(false, kDeveloperIDInstaller);
}

std::optional<CodeSigningIdentity>
CodeSigningCenter::installerIdentityWithHash(std::string_view hash) {
    return withHash(installerIdentities(), hash);
}

std::optional<CodeSigningIdentity>
CodeSigningCenter::applicationIdentityWithHash(std::string_view hash) {
    return withHash(applicationIdentities(), hash);
}

// Returns a copy of the list, filling it on first use. `list` refers to a member that a refresh
// may replace, so it is touched only under m_mutex. m_fillMutex is always taken while m_mutex is
// free; the reverse order could deadlock.
std::vector<CodeSigningIdentity>
CodeSigningCenter::identitiesOfKind(std::optional<std::vector<CodeSigningIdentity>>& list,
                                    std::string_view kind) {
    {
        std::lock_guard lock(m_mutex);
        if (list) {
            return *list;
        }
    }
    // The listing runs outside the lists' lock, so a window reading the known lists meanwhile
    // gets them at once.
    std::lock_guard fill(m_fillMutex);
    {
        // A caller that waited for m_fillMutex may find the list filled by the one before it, and
        // then needs no listing of its own.
        std::lock_guard lock(m_mutex);
        if (list) {
            return *list;
        }
    }
    std::vector<CodeSigningIdentity> listed = fetchSigningIdentities(true, kind);
    std::lock_guard lock(m_mutex);
    // A refresh does not take m_fillMutex, so it may have filled the list while this listing ran;
    // its result is kept.
    if (!list) {
        list = std::move(listed);
    }
    return *list;
}

void CodeSigningCenter::waitForRefreshes() {
    // The queue is serial, so this empty block runs only after the refreshes queued before it.
    m_refreshQueue->sync([] {});
}

void CodeSigningCenter::refreshSigningIdentities() {
    m_refreshQueue->async([this] {
        // One listing holds both kinds.
        const std::vector<CodeSigningIdentity> listed = listIdentities();
        auto installer = ofKind(listed, kDeveloperIDInstaller);
        auto application = ofKind(listed, kDeveloperIDApplication);
        {
            std::lock_guard lock(m_mutex);
            m_installerIdentities = std::move(installer);
            m_applicationIdentities = std::move(application);
        }
        // Posted after the lists are replaced, so an observer that reads them gets this listing or
        // a later one.
        ov::MainQueue::post([] {
            ov::NotificationCenter::defaultCenter().post(
                CodeSigningIdentitiesDidChangeNotificationName);
        });
    });
}

std::vector<CodeSigningIdentity> CodeSigningCenter::fetchSigningIdentities(bool fresh,
                                                                           std::string_view kind) {
    if (!fresh) {
        return ofKind(cachedIdentities(), kind);
    }
    return ofKind(listIdentities(), kind);
}

// May run on the refresh queue and on a caller's thread at the same time, so the log, task and
// output are local to each call.
std::vector<CodeSigningIdentity> CodeSigningCenter::listIdentities() {
    // The listing's own log: the tool's output is not meant for the terminal.
    BuildLog log;
    log.setOutputToConsole(false);
    PITask task;
    // Standard error apart: the listing is parsed from standard output, the problems kept.
    task.setOutputIncludesStandardError(false);
    std::string output;
    const int status =
        task.executeCommand(ov::locateTool("/usr/bin/security").string(), {"find-identity", "-v"},
                            std::nullopt, &output, &log, true);
    {
        std::vector<std::string> problems;
        std::istringstream lines(task.stderrData().value_or(std::string()));
        for (std::string line; std::getline(lines, line);) {
            if (!line.empty()) {
                problems.push_back(line);
            }
        }
        // Stored before the exit status is tested, so a failed listing also leaves its messages
        // for listingProblems(). Each listing replaces the messages of the one before.
        std::lock_guard lock(m_problemsMutex);
        m_listingProblems = std::move(problems);
    }
    if (status != 0) {
        // The saved identities stay as they were. The empty result still counts as a filled list,
        // so identitiesOfKind() does not list again after a failure; only a refresh does.
        return {};
    }
    std::vector<CodeSigningIdentity> identities = parseFindIdentityOutput(output);
    ov::PlistValue::Array pairs;
    for (const CodeSigningIdentity& identity : identities) {
        // The pair of hash and name that cachedIdentities() reads back. Both kinds are saved, so
        // the cache can serve either.
        pairs.emplace_back(ov::PlistValue::Array{identity.hash, identity.name});
    }
    try {
        m_defaults.set(kCodeSigningIdentitiesDefaultsKey, ov::PlistValue(std::move(pairs)));
    } catch (const std::exception&) {
        // The cache only spares a listing; the identities found are still good.
    }
    return identities;
}

std::vector<std::string> CodeSigningCenter::listingProblems() const {
    std::lock_guard lock(m_problemsMutex);
    return m_listingProblems;
}

std::vector<CodeSigningIdentity>
CodeSigningCenter::parseFindIdentityOutput(std::string_view output) {
    // Takes 40 hexadecimal digits, a space and a quoted name. A name such as "Developer ID
    // Installer: Example" matches, while "Apple Development: Example" is passed over.
    static const std::regex kIdentity(R"re(([A-F0-9]{40}) "(Developer ID \w+:[^"]*)")re",
                                      std::regex::ECMAScript | std::regex::icase);
    std::map<std::string, std::string> byHash;
    using Iterator = std::regex_iterator<std::string_view::const_iterator>;
    for (Iterator it(output.begin(), output.end(), kIdentity), end; it != end; ++it) {
        const auto& match = *it;
        // A hash that is listed twice gives one entry, with the later name. The map also puts the
        // result in order of hash, not in the tool's order.
        byHash[match[1].matched ? match[1].str() : "?"] = match[2].matched ? match[2].str() : "?";
    }
    std::vector<CodeSigningIdentity> result;
    for (auto& [hash, name] : byHash) {
        result.push_back({hash, name});
    }
    return result;
}

std::vector<CodeSigningIdentity> CodeSigningCenter::cachedIdentities() const {
    std::vector<CodeSigningIdentity> result;
    const auto pairs = m_defaults.array(kCodeSigningIdentitiesDefaultsKey);
    if (!pairs) {
        return result;
    }
    for (const ov::PlistValue& pair : *pairs) {
        // A malformed entry is skipped and the rest are kept: of [["AB", "X"], ["CD"], 7] only AB
        // with the name X remains.
        if (!pair.isArray() || pair.asArray().size() < 2 || !pair.asArray()[0].isString() ||
            !pair.asArray()[1].isString()) {
            continue;
        }
        result.push_back({pair.asArray()[0].asString(), pair.asArray()[1].asString()});
    }
    return result;
}

} // namespace cw
