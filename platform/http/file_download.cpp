/*
 * Downloads one address into a file that the caller picks after seeing the response. libcurl hands
 * body chunks to storeDownload(), and the first one makes DownloadSink read the response and
 * decide whether anything is stored. The write and progress callbacks signal a stop through their
 * return values and leave the reason in the sink or the result. Once the transfer ends,
 * downloadToFile() closes or removes the file and then turns those notes and libcurl's code into a
 * result or an HttpError.
 */
#include "platform/http/file_download.h"

#include "foundation/file_descriptor.h"
#include "platform/http/curl_easy.h"
#include "platform/http/curl_library.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace cw::http {

namespace {

std::string fileNameOf(const std::string& url) {
    std::string path = url;
    for (const char end : {'?', '#'}) {
        if (const auto at = path.find(end); at != std::string::npos)
            path.resize(at);
    }
    const auto scheme = path.find("://");
    const auto pathStart = path.find('/', scheme == std::string::npos ? 0 : scheme + 3);
    std::string last =
        pathStart == std::string::npos ? std::string() : path.substr(path.rfind('/') + 1);
    const CurlLibrary& library = curlLibrary();
    int length = 0;
    // Decoding comes after the split, so an encoded slash (%2F) or zero byte (%00) ends up inside
    // the name, where the check below rejects it. The explicit length keeps a zero byte from
    // hiding the rest.
    char* decoded =
        library.easy_unescape(nullptr, last.c_str(), static_cast<int>(last.size()), &length);
    std::string name = decoded ? std::string(decoded, static_cast<std::size_t>(length)) : "";
    library.free(decoded);
    const bool plain = !name.empty() && name != "." && name != ".." &&
                       name.find('/') == std::string::npos && name.find('\0') == std::string::npos;
    return plain ? name : "download";
}

// State shared by the callbacks during one transfer. The pointers refer to objects that
// downloadToFile() keeps alive until the transfer is over.
struct DownloadSink {
    const DownloadRequest* request = nullptr;
    CURL* handle = nullptr;
    DownloadResult* result = nullptr;
    bool decided = false;
    // True once the target file has been opened; until then result->file is unset and finish()
    // removes nothing.
    bool storing = false;
    bool overflow = false;
    ov::FileDescriptor file;
    // A local file error, kept here because libcurl itself would report just a failed write.
    std::optional<HttpError> failure;

    // Reads what the final answer said, once its head is complete.
    void decide() {
        // Set before the early returns below, so the response is judged and chooseFile asked once,
        // whatever the outcome.
        decided = true;
        const CurlLibrary& library = curlLibrary();
        DownloadResponse& response = result->response;
        library.easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &response.status);
        char* text = nullptr;
        if (library.easy_getinfo(handle, CURLINFO_CONTENT_TYPE, &text) == CURLE_OK && text)
            response.contentType = text;
        text = nullptr;
        if (library.easy_getinfo(handle, CURLINFO_EFFECTIVE_URL, &text) == CURLE_OK && text)
            response.effectiveUrl = text;
        // libcurl reports -1 when the server gave no length; expectedLength is then left as it
        // was.
        curl_off_t length = -1;
        if (library.easy_getinfo(handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK &&
            length >= 0)
            response.expectedLength = static_cast<std::uint64_t>(length);
        response.suggestedFileName = fileNameOf(response.effectiveUrl);
        if (response.status < 200 || response.status > 299) {
            result->outcome = DownloadResult::Outcome::httpStatus;
            return;
        }
        const auto path = request->chooseFile ? request->chooseFile(response) : std::nullopt;
        if (!path) {
            result->outcome = DownloadResult::Outcome::stopped;
            return;
        }
        // An existing file is emptied, a new one is readable and writable by its owner alone, and
        // O_NOFOLLOW makes the open fail if the path's last part is a symbolic link.
        file = ov::FileDescriptor(
            ::open(path->c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600));
        if (!file.isOpen()) {
            failure =
                HttpError(HttpErrorCode::fileSystem,
                          std::string("The download could not be stored: ") + std::strerror(errno),
                          path->string());
            return;
        }
        result->file = *path;
        storing = true;
    }

    std::size_t write(const char* data, std::size_t bytes) {
        if (!decided)
            decide();
        // Claiming all bytes discards the body of an error status and lets the transfer end
        // normally. Returning 0 makes libcurl stop with CURLE_WRITE_ERROR.
        if (!storing)
            return result->outcome == DownloadResult::Outcome::httpStatus && !failure ? bytes : 0;
        // Checked before writing, so the file never exceeds the limit: with 90 of 100 bytes
        // stored, a chunk of 10 fits and one of 20 is refused whole.
        if (result->bytesStored + bytes > request->maxBytes) {
            overflow = true;
            return 0;
        }
        // write() may take only part of the chunk, so the loop continues from where it stopped; a
        // call interrupted by a signal is repeated.
        for (std::size_t done = 0; done < bytes;) {
            const ssize_t count = ::write(file.get(), data + done, bytes - done);
            if (count < 0 && errno == EINTR)
                continue;
            if (count <= 0) {
                failure = HttpError(HttpErrorCode::fileSystem,
                                    std::string("The download could not be stored: ") +
                                        std::strerror(errno),
                                    result->file.string());
                return 0;
            }
            done += static_cast<std::size_t>(count);
        }
        result->bytesStored += bytes;
        return bytes;
    }

    // Closes the file; removes it unless the body arrived whole.
    void finish(bool keep) {
        // Closing can be the first moment a delayed write error appears, so a failed close turns a
        // complete download into a failure.
        if (file.close() != 0 && keep) {
            keep = false;
            failure = HttpError(HttpErrorCode::fileSystem, "The download could not be stored.",
                                result->file.string());
        }
        if (storing && !keep) {
            std::error_code ignored;
            std::filesystem::remove(result->file, ignored);
            result->file.clear();
        }
    }
};

std::size_t storeDownload(char* data, std::size_t size, std::size_t count, void* user) {
    return static_cast<DownloadSink*>(user)->write(data, size * count);
}

// A nonzero return makes libcurl abort with CURLE_ABORTED_BY_CALLBACK. Progress is passed on only
// while storing, so redirects and error pages are not counted; an unknown total is reported as 0.
int downloadProgress(void* user, curl_off_t total, curl_off_t now, curl_off_t, curl_off_t) {
    const auto* sink = static_cast<const DownloadSink*>(user);
    if (sink->request->cancel && sink->request->cancel->load())
        return 1;
    if (sink->storing && sink->request->progress)
        sink->request->progress(static_cast<std::uint64_t>(now),
                                static_cast<std::uint64_t>(total > 0 ? total : 0));
    return 0;
}

} // namespace

DownloadResult downloadToFile(const DownloadRequest& request) {
    // Declared before the handle, and so destroyed after it, because libcurl keeps a pointer to
    // this buffer.
    char errorText[CURL_ERROR_SIZE] = {};
    const Handle curl = openHandle(request.url, request.maxRedirects, request.userAgent, errorText);
    CURL* handle = curl.get();
    const CurlLibrary& library = curlLibrary();

    DownloadResult result;
    DownloadSink sink;
    sink.request = &request;
    sink.handle = handle;
    sink.result = &result;
    library.easy_setopt(handle, CURLOPT_WRITEFUNCTION, storeDownload);
    library.easy_setopt(handle, CURLOPT_WRITEDATA, &sink);
    library.easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, downloadProgress);
    library.easy_setopt(handle, CURLOPT_XFERINFODATA, &sink);
    // libcurl calls the progress function, and with it the cancel check, only when this option is
    // off.
    library.easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
    library.easy_setopt(handle, CURLOPT_CONNECTTIMEOUT,
                        static_cast<long>(request.connectTimeout.count()));
    // Archives are stored byte for byte as the server sent them.
    library.easy_setopt(handle, CURLOPT_HTTP_CONTENT_DECODING, 0L);
    // libcurl does not copy the list, so its owner has to live until the transfer has ended.
    const HeaderList headers = headerList(request.headers);
    if (headers)
        library.easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get());

    const CURLcode code = library.easy_perform(handle);
    if (code == CURLE_OK && !sink.decided)
        sink.decide(); // an empty body: the file is still made
    const bool whole = code == CURLE_OK && !sink.failure && !sink.overflow;
    // Runs before the throws and returns below, so none of them leaves a partial file. It can also
    // set sink.failure, which is why that is tested afterwards.
    sink.finish(whole && result.outcome == DownloadResult::Outcome::stored);
    // Both a file error and an overflow also surface as CURLE_WRITE_ERROR, so these exact causes
    // are reported before the code is looked at.
    if (sink.failure)
        throw *sink.failure;
    if (sink.overflow)
        throw HttpError(HttpErrorCode::tooLarge, "The download is larger than allowed (" +
                                                     std::to_string(request.maxBytes) + " bytes).");
    if (code == CURLE_ABORTED_BY_CALLBACK) {
        result.outcome = DownloadResult::Outcome::cancelled;
        return result;
    }
    if (code == CURLE_WRITE_ERROR && result.outcome != DownloadResult::Outcome::stored)
        return result; // stopped on purpose
    if (code != CURLE_OK)
        throw transportError(handle, code, errorText);
    return result;
}

} // namespace cw::http
