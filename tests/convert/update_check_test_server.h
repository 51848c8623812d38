/*
 * Accepts loopback connections on a background thread, records what each client sent and returns
 * the text a callback makes. The constructor opens the socket and starts the thread, which
 * finishes one client before it accepts the next. The list of requests is shared with the test's
 * thread under a mutex, and an atomic flag tells the loop to end. The callback runs on the
 * background thread, so a slow one holds up later clients and the destructor.
 */
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace pelmora::test {

// A one-thread HTTP server on 127.0.0.1 and a port of the system's choosing, for update-check
// tests. Each connection gets one reply made by `answer` from the request's target (path and
// query); the raw request texts are kept. It serves a bounded number of connections and stops
// with the object.
class UpdateTestServer {
public:
    using Answer = std::function<std::string(const std::string& target)>;

    explicit UpdateTestServer(Answer answer)
        : m_answer(std::move(answer))
    {
        m_socket = ::socket(AF_INET, SOCK_STREAM, 0);
        // The zeroed port asks the system for a free one, and getsockname below reads back which
        // it chose.
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (m_socket < 0 || ::bind(m_socket, reinterpret_cast<sockaddr*>(&address), length) != 0
            || ::listen(m_socket, 8) != 0
            || ::getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            throw std::runtime_error("test server: no loopback socket");
        m_port = ntohs(address.sin_port);
        // Started last, when the socket is listening and the port is known, so a client may
        // connect as soon as the constructor returns.
        m_thread = std::thread([this] { serve(); });
    }

    ~UpdateTestServer()
    {
        // The loop sees the flag after at most one 50 ms wait unless it is busy with a client. The
        // socket is closed only after the join because the loop still uses it.
        m_stop = true;
        m_thread.join();
        ::close(m_socket);
    }

    UpdateTestServer(const UpdateTestServer&) = delete;
    UpdateTestServer& operator=(const UpdateTestServer&) = delete;

    int port() const { return m_port; }
    std::string host() const { return "127.0.0.1:" + std::to_string(m_port); }
    std::vector<std::string> requests() const
    {
        std::lock_guard lock(m_mutex);
        return m_requests;
    }

    // A complete reply with the given status line and body.
    static std::string reply(
        const std::string& status, const std::string& body, const std::string& extraHeaders = {})
    {
        // Each extra header must bring its own line end, since the blank line that closes the
        // headers follows directly.
        return "HTTP/1.0 " + status + "\r\nContent-Type: text/html\r\nContent-Length: "
            + std::to_string(body.size()) + "\r\n" + extraHeaders + "\r\n" + body;
    }

private:
    static constexpr int kMaxConnections = 64;

    void serve()
    {
        for (int served = 0; served < kMaxConnections && !m_stop;) {
            pollfd fd {m_socket, POLLIN, 0};
            // A time-out leads back to the loop's test of the stop flag; only accepted connections
            // count towards the limit.
            if (::poll(&fd, 1, 50) <= 0)
                continue;
            const int client = ::accept(m_socket, nullptr, nullptr);
            if (client < 0)
                continue;
            ++served;
            handle(client);
            ::close(client);
        }
    }

    void handle(int client)
    {
        std::string request;
        char buffer[4096];
        // A request may arrive in pieces, so reading goes on until the blank line after the
        // headers. A GET has no body to wait for.
        while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536) {
            pollfd fd {client, POLLIN, 0};
            if (::poll(&fd, 1, 2000) <= 0)
                return;
            const ssize_t got = ::recv(client, buffer, sizeof buffer, 0);
            if (got <= 0)
                return;
            request.append(buffer, static_cast<size_t>(got));
        }
        {
            // Stored before the reply is made, so a client that has its answer finds the request
            // listed. The lock is released before the callback, which may sleep.
            std::lock_guard lock(m_mutex);
            m_requests.push_back(request);
        }
        // For "GET /moved HTTP/1.0" the spaces are at 3 and 10, so start is 4 and the target is
        // the 6 characters "/moved".
        const size_t start = request.find(' ') + 1;
        const std::string target = request.substr(start, request.find(' ', start) - start);
        const std::string response = m_answer(target);
        // One send may take only part of the text. MSG_NOSIGNAL turns a client that has already
        // gone into an error return, where a signal would end the test program. An empty reply
        // sends nothing and the connection just closes.
        for (size_t sent = 0; sent < response.size();) {
            const ssize_t put
                = ::send(client, response.data() + sent, response.size() - sent, MSG_NOSIGNAL);
            if (put <= 0)
                return;
            sent += static_cast<size_t>(put);
        }
    }

    Answer m_answer;
    int m_socket = -1;
    int m_port = 0;
    std::atomic<bool> m_stop {false};
    mutable std::mutex m_mutex;
    std::vector<std::string> m_requests;
    std::thread m_thread;
};

} // namespace pelmora::test
