// OrvaneLogging: numbered log levels sent to the system log (syslog) and to any number of log
// files, each started and stopped at run time with a level of its own.
//
// Threads: every function may be called from any thread. File lines of different threads never
// interleave; their time stamps, taken before the lines are written, may stand out of order.
// Failures: nothing is thrown or printed. Only OVLogStartWritingToFile reports a failure (its
// result, and one line in the system log); a failed write to an open file loses that line for
// that file and logging goes on.
//
// Levels: a lower number is more important. -1 "Always", 1 error, 2 warning, 3 notice, 4 info,
// 5 debug, 6 verbose; level 0 logs nothing. A message reaches the system log when its level is at
// most the global level (initially 2). A file receives it when the file's own level is at least
// the message's level, or when the file's level is -2 and the message reaches the system log.
#pragma once

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Logs the message made from `format` (printf syntax) and its arguments. The format must be the
// caller's own literal: text from outside belongs in an argument ("%s"), never in the format.
// A level-1 line is on disk in every file that received it when this returns.
void OVLog(int64_t level, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Logs a finished message as it is (the message is never read as a format).
void OVLog_swift(int64_t level, const char* message);

// Whether a message of `level` would reach the system log or any open log file now. A caller
// whose arguments are costly to make (a JSON value written out) asks first, so that they are
// made only when the level is on; OVLog itself skips formatting when it is off.
bool OVLogIsEnabled(int64_t level);

int64_t OVLogGetLevel(void);
// Every value is accepted and stored.
void OVLogSetLevel(int64_t level);

bool OVLogGetAllowUserData(void);
void OVLogSetAllowUserData(bool allow);

// Starts writing lines to the file at `path` with its own `level` (-2 follows the global level).
// With `truncate` the file is emptied; without it an existing file keeps its contents and six
// line feeds are appended first, so the new lines stand apart. Starting a path that is already
// being written keeps one open file: a line goes to it once when any of its starts admits it.
// Returns false, and logs why to the system log, when the file cannot be opened; nothing is
// started then.
bool OVLogStartWritingToFile(const char* path, int64_t level, bool truncate);

// Undoes the latest start of `path`; the file is closed when no start of it is left.
// A path that is not being written changes nothing.
void OVLogStopWritingToFile(const char* path);

// Blocks until every open log file has been synchronised to disk.
void OVLogFlush(void);

// Runs `block(context)` on the calling thread and returns how long it ran, in seconds.
double OVLogMeasureTime(void (*block)(void* context), void* context);

// --- Redaction of user data -------------------------------------------------------------------

// What kind of value a piece of user data is; it decides the redacted text.
typedef enum OVLogValueKind {
    OVLogValueKindNull,
    OVLogValueKindArray,
    OVLogValueKindDictionary,
    OVLogValueKindString,
    OVLogValueKindOther,
} OVLogValueKind;

// One piece of user data as the caller describes it.
typedef struct OVLogValue {
    OVLogValueKind kind;
    // How the value reads when shown as it is (for a string, the string itself).
    const char* text;
    // Array and dictionary: the number of entries.
    size_t count;
    // Other: the name of the value's type.
    const char* typeName;
} OVLogValue;

// Returns the text to log in place of `value`: the value's own text when user data is allowed,
// otherwise "<nil>", "<private array N entries>", "<private dict N entries>",
// "<private string H>" (H: a 32-bit hash of the string in lower-case hexadecimal, so equal
// strings can be matched without being shown) or "<private TYPE>".
// The result is allocated with malloc and freed by the caller with free(). It is NULL only when
// user data is allowed and the value is null (or `value` itself is NULL).
char* OVLogUserData(const OVLogValue* value);

// One entry of an error's user information.
typedef struct OVLogUserInfoEntry {
    const char* key;
    OVLogValue value;
} OVLogUserInfoEntry;

// An error as the redaction sees it. `userInfo` is NULL for an error without user information.
typedef struct OVLogError {
    const char* domain;
    int64_t code;
    const OVLogUserInfoEntry* userInfo;
    size_t userInfoCount;
} OVLogError;

// Returns a new error with the domain, code and user information of `error`, where the value of
// each key listed in `keys` is replaced by what OVLogUserData gives for it (as a string value;
// with user data allowed every value stays as it is). Listed keys that the error lacks are
// ignored; `error` is not changed. Free the result with OVLogErrorFree.
OVLogError* OVLogUserDataError(const OVLogError* error, const char* const* keys, size_t keyCount);

void OVLogErrorFree(OVLogError* error);

#ifdef __cplusplus
} // extern "C"

#include <type_traits>

// The same measurement for any C++ callable, lambdas with captures included.
template <class Block> double OVLogMeasureTime(Block&& block) {
    return OVLogMeasureTime(
        [](void* context) { (*static_cast<std::remove_reference_t<Block>*>(context))(); },
        const_cast<void*>(static_cast<const void*>(&block)));
}
#endif
