/*
 * Tests the HTTP request that asks for update news, and the reading of its answer, over real
 * loopback connections. Each network test starts an UpdateTestServer whose lambda makes the reply,
 * builds a request with requestFor and calls FetchUpdateAnswer, which returns body and status or
 * throws a PelmoraError. ClassifyUpdateAnswer then judges the body alone. The lambdas run on the
 * server's thread, so whatever they capture by reference must outlive the server, and a server
 * going out of scope waits for a lambda that is still running.
 */
#include "convert/update_check.h"

#include "core/pelmora_error.h"
#include "tests/convert/update_check_test_server.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace pelmora::test {
namespace {

using namespace std::chrono_literals;

// The host may carry a port, as server.host() does. The short limits make a hanging connection
// fail within seconds; a test about time-outs lowers them further.
UpdateCheckRequest requestFor(const std::string& host)
{
    UpdateCheckRequest request;
    request.host = host;
    request.referer = "http://www.pelmora.com/";
    request.connectTimeoutSeconds = 2;
    request.timeoutSeconds = 5;
    return request;
}

TEST(UpdateCheckTest, SendsOneHttp10GetWithHostHeader)
{
    UpdateTestServer server(
        [](const std::string&) { return UpdateTestServer::reply("200 OK", "good"); });
    const UpdateCheckReply reply = FetchUpdateAnswer(requestFor(server.host()));
    EXPECT_EQ(reply.body, "good");
    EXPECT_EQ(reply.status, 200);
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    // rfind with position 0 can match only at the start of the text, so this checks the very first
    // line of the request.
    EXPECT_EQ(requests[0].rfind("GET /update/pelmora/update.asp?ver=10002 HTTP/1.0\r\n", 0), 0u)
        << requests[0];
    // The leading line break makes sure that the header starts a line and is not part of another
    // one.
    EXPECT_NE(requests[0].find("\r\nHost: " + server.host() + "\r\n"), std::string::npos)
        << requests[0];
    EXPECT_NE(requests[0].find("\r\nReferer: http://www.pelmora.com/\r\n"), std::string::npos);
}

TEST(UpdateCheckTest, BodiesAreComparedWholeAndExactly)
{
    struct Case {
        std::string status;
        std::string body;
        UpdateAnswer expected;
    };
    const Case cases[] = {
        {"200 OK", "good", UpdateAnswer::UpToDate},
        {"200 OK", "update", UpdateAnswer::NewVersion},
        {"200 OK", "good\n", UpdateAnswer::Unknown},
        {"200 OK", "good\r\n", UpdateAnswer::Unknown},
        {"200 OK", "Good", UpdateAnswer::Unknown},
        {"200 OK", " update", UpdateAnswer::Unknown},
        {"200 OK", "", UpdateAnswer::Unknown},
        {"404 Not Found", "<html><body>Not Found</body></html>", UpdateAnswer::Unknown},
        // The status is not examined: a server that says "good" with an error status is heard.
        {"500 Internal Server Error", "good", UpdateAnswer::UpToDate},
    };
    for (const Case& c : cases) {
        // Capturing the case by reference is fine here because the server ends with each turn of
        // the loop.
        UpdateTestServer server(
            [&](const std::string&) { return UpdateTestServer::reply(c.status, c.body); });
        const UpdateCheckReply reply = FetchUpdateAnswer(requestFor(server.host()));
        EXPECT_EQ(reply.body, c.body);
        // stol stops at the first character that is no digit, so "404 Not Found" gives 404.
        EXPECT_EQ(reply.status, std::stol(c.status));
        EXPECT_EQ(ClassifyUpdateAnswer(reply.body), c.expected)
            << c.status << " '" << c.body << "'";
    }
}

TEST(UpdateCheckTest, FollowsHttpRedirects)
{
    // The first request asks for the fixed update path and gets a 302; the second asks for /moved
    // and gets the answer. The location has no host, so both requests reach this server, and the
    // caller sees only the last status, 200.
    UpdateTestServer server([](const std::string& target) {
        if (target == "/moved")
            return UpdateTestServer::reply("200 OK", "update");
        return UpdateTestServer::reply("302 Found", "", "Location: /moved\r\n");
    });
    const UpdateCheckReply reply = FetchUpdateAnswer(requestFor(server.host()));
    EXPECT_EQ(reply.body, "update");
    EXPECT_EQ(reply.status, 200);
    ASSERT_EQ(server.requests().size(), 2u);
    EXPECT_EQ(server.requests()[1].rfind("GET /moved HTTP/1.0\r\n", 0), 0u);
}

TEST(UpdateCheckTest, RefusesRedirectsToOtherSchemes)
{
    for (const char* location :
        {"file:///etc/passwd", "ftp://127.0.0.1/update", "dict://127.0.0.1/"}) {
        // The redirect is an ordinary HTTP reply, so the error must come from the scheme of its
        // target, which would otherwise supply the answer from a file or another service.
        UpdateTestServer server([&](const std::string&) {
            return UpdateTestServer::reply(
                "301 Moved", "", std::string("Location: ") + location + "\r\n");
        });
        EXPECT_THROW(FetchUpdateAnswer(requestFor(server.host())), PelmoraError) << location;
    }
}

TEST(UpdateCheckTest, NetworkFailuresThrowWithReason)
{
    int closedPort = 0;
    {
        // This server lives only long enough to obtain a port number from the system. Once the
        // block ends nothing listens there, so the connection is refused.
        UpdateTestServer gone([](const std::string&) { return std::string(); });
        closedPort = gone.port();
    }
    try {
        FetchUpdateAnswer(requestFor("127.0.0.1:" + std::to_string(closedPort)));
        FAIL() << "a refused connection answered";
    } catch (const PelmoraError& e) {
        EXPECT_EQ(e.code(), ErrorCode::Io);
        EXPECT_EQ(std::string(e.what()).rfind("Connection Failed", 0), 0u) << e.what();
    }
    // A server that never answers is given up after the overall time-out.
    UpdateTestServer silent([](const std::string&) {
        std::this_thread::sleep_for(1500ms);
        return std::string();
    });
    UpdateCheckRequest request = requestFor(silent.host());
    request.timeoutSeconds = 1;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_THROW(FetchUpdateAnswer(request), PelmoraError);
    // The client must give up after 1 s, before the server's pause of 1.5 s is over. A limit of
    // 1.4 s separates the two, and the time is taken before the server's destructor waits.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1400ms);
}

// A program that closes while the server takes its time gives up instead of waiting.
TEST(UpdateCheckTest, ACancelledCheckGivesUpWithoutTheAnswer)
{
    // The answer would come after 3 s and the time-out after 5 s, so an end soon after 100 ms can
    // only be due to the cancellation.
    UpdateTestServer slow([](const std::string&) {
        std::this_thread::sleep_for(3s);
        return UpdateTestServer::reply("200 OK", "good");
    });
    UpdateCheckRequest request = requestFor(slow.host());
    // Shared and atomic, because the closing thread sets the flag while the request is being
    // served on this one.
    auto cancelled = std::make_shared<std::atomic<bool>>(false);
    request.cancelled = cancelled;
    std::thread closing([cancelled] {
        std::this_thread::sleep_for(100ms);
        cancelled->store(true);
    });
    std::string outcome;
    try {
        outcome = "answered: " + FetchUpdateAnswer(request).body;
    } catch (const PelmoraError& e) {
        outcome = e.what();
    }
    // Both outcomes are kept as text so that this line is reached either way; destroying a thread
    // that was not joined would end the program.
    closing.join();
    EXPECT_EQ(outcome, "Connection Failed: cancelled");
}

TEST(UpdateCheckTest, RefusesOversizedRepliesAndMalformedHosts)
{
    UpdateTestServer server([](const std::string&) {
        // A single byte over the limit is enough for the whole reply to be refused, not shortened.
        return UpdateTestServer::reply("200 OK", std::string(kMaxUpdateReplyBytes + 1, 'x'));
    });
    EXPECT_THROW(FetchUpdateAnswer(requestFor(server.host())), PelmoraError);
    // The host is placed in the URL before the fixed path, so a slash, a user part or a space
    // would change where or what the request asks.
    for (const char* host : {"", "evil.example/path", "user@127.0.0.1", "a b"})
        EXPECT_THROW(FetchUpdateAnswer(requestFor(host)), PelmoraError) << host;
}

TEST(UpdateCheckTest, UrlIsHostPlusFixedPath)
{
    EXPECT_EQ(UpdateCheckUrl("www.pelmora.com"),
        "http://www.pelmora.com/update/pelmora/update.asp?ver=10002");
}

} // namespace
} // namespace pelmora::test
