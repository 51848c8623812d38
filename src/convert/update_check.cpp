/*
 * Asks a server over HTTP whether a newer version exists and sorts its reply into an answer.
 * FetchUpdateAnswer checks the host, sets up a libcurl handle of its own for the call and blocks
 * in the transfer, while appendBody gathers the reply in a BodySink on the caller's stack and
 * stopWhenCancelled polls the caller's flag. Failures of the transfer become a PelmoraError with
 * one reason. The body is returned uninterpreted; the caller hands it to ClassifyUpdateAnswer as a
 * second step.
 */
#include "convert/update_check.h"

#include "core/pelmora_error.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>

namespace pelmora {

namespace {

struct CurlDeleter {
    void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};

// The global set-up is not safe to race with another thread's first use.
void initialiseCurlOnce()
{
    // Threads that arrive during the first call wait for it to end, so none of them makes a handle
    // on a half-initialised library.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct BodySink {
    std::string body;
    bool overflow = false;
};

size_t appendBody(char* data, size_t size, size_t count, void* user)
{
    auto* sink = static_cast<BodySink*>(user);
    const size_t bytes = size * count;
    // Tested before appending, so the body never passes the limit: with 65000 bytes held, a chunk
    // of 536 still fits (65536) and one of 537 stops the transfer.
    if (sink->body.size() + bytes > kMaxUpdateReplyBytes) {
        // libcurl reports the stop only as a general write error; this flag lets FetchUpdateAnswer
        // name the real cause.
        sink->overflow = true;
        return 0; // stops the transfer: a reply this long is no answer of ours
    }
    sink->body.append(data, bytes);
    return bytes;
}

// libcurl calls this often while data flows and about once a second while it waits.
int stopWhenCancelled(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    const auto* cancelled = static_cast<const std::atomic<bool>*>(user);
    return cancelled->load() ? 1 : 0;
}

void setOptions(CURL* curl, const UpdateCheckRequest& request, const std::string& url,
    BodySink& sink, char* errorText)
{
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_0));
    curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, request.connectTimeoutSeconds);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, request.timeoutSeconds);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L); // runs on a worker thread
    if (!request.referer.empty())
        curl_easy_setopt(curl, CURLOPT_REFERER, request.referer.c_str());
    // No fail-on-error option is set, so the page of a 404 arrives here like any other body.
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &appendBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorText);
    if (request.cancelled) {
        // libcurl leaves progress calls off by default; without this line the cancel function
        // would not run.
        curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &stopWhenCancelled);
        curl_easy_setopt(curl, CURLOPT_XFERINFODATA, request.cancelled.get());
    }
}

} // namespace

std::string UpdateCheckUrl(const std::string& host)
{
    return "http://" + host + kUpdateCheckPath;
}

UpdateCheckReply FetchUpdateAnswer(const UpdateCheckRequest& request)
{
    const std::string url = UpdateCheckUrl(request.host);
    // The host is pasted into the address, so characters that would end it or begin a user name,
    // path or query are refused. A colon is allowed, which lets "host:8080" through.
    if (request.host.empty() || request.host.find_first_of("/?#@ \t\r\n") != std::string::npos)
        throw PelmoraError(
            ErrorCode::Io, "Connection Failed: not a host name: '" + request.host + "'");
    initialiseCurlOnce();
    std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
    if (!curl)
        throw PelmoraError(ErrorCode::Io, "Connection Failed: the HTTP client could not start");
    BodySink sink;
    char errorText[CURL_ERROR_SIZE] = {};
    setOptions(curl.get(), request, url, sink, errorText);
    const CURLcode code = curl_easy_perform(curl.get());
    if (code != CURLE_OK) {
        // The most specific cause comes first: the two stops made by our own callbacks, then
        // libcurl's detailed text, then the general text for the code when the buffer stayed
        // empty.
        std::string reason = sink.overflow      ? "the reply is too long"
            : code == CURLE_ABORTED_BY_CALLBACK ? "cancelled"
            : errorText[0]                      ? std::string(errorText)
                                                : std::string(curl_easy_strerror(code));
        throw PelmoraError(ErrorCode::Io, "Connection Failed: " + reason);
    }
    UpdateCheckReply reply;
    curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &reply.status);
    reply.body = std::move(sink.body);
    return reply;
}

UpdateAnswer ClassifyUpdateAnswer(std::string_view body)
{
    if (body == "good")
        return UpdateAnswer::UpToDate;
    if (body == "update")
        return UpdateAnswer::NewVersion;
    return UpdateAnswer::Unknown;
}

} // namespace pelmora
