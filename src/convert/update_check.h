#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <string_view>

namespace pelmora {

// The version this program tells the update server.
inline constexpr const char* kUpdateCheckPath = "/update/pelmora/update.asp?ver=10002";

// One update question to the maker's server. The host may carry a port ("host:8080").
struct UpdateCheckRequest {
    std::string host;
    std::string referer;
    long connectTimeoutSeconds = 5; // a dead network must not hold the check for long
    long timeoutSeconds = 20;       // the whole exchange, redirects included
    // Set from another thread to give up within about a second (the program is closing).
    std::shared_ptr<const std::atomic<bool>> cancelled;
};

// What came back: the body exactly as sent (at most kMaxUpdateReplyBytes of it) and the last
// status code. The status is not part of the answer; it is kept for the record.
struct UpdateCheckReply {
    std::string body;
    long status = 0;
};

inline constexpr size_t kMaxUpdateReplyBytes = 64 * 1024;

enum class UpdateAnswer {
    UpToDate,   // the body is exactly "good"
    NewVersion, // the body is exactly "update"
    Unknown,    // anything else: an error page, an empty body, "good\n", "Good" ...
};

// "http://" + host + the check's path and query.
std::string UpdateCheckUrl(const std::string& host);

// Sends "GET <path> HTTP/1.0" with a Host header and waits for the reply, following
// redirects to http and https addresses only. Failures below HTTP (no such host, refused or
// timed-out connection, a redirect elsewhere, a cancel) throw PelmoraError(Io) with the reason;
// an HTTP error status is no failure. Blocking: call it off the user-interface thread.
UpdateCheckReply FetchUpdateAnswer(const UpdateCheckRequest& request);

// Compares the whole body, exactly and case-sensitively.
UpdateAnswer ClassifyUpdateAnswer(std::string_view body);

} // namespace pelmora
