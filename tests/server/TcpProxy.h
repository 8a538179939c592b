/*
 * Relays bytes between each accepted client and its own connection to the target port, from a
 * single loop on a background thread. Each pass of that loop reads the away flag first: while it
 * is set, the listener and the pairs are closed; otherwise the listener is reopened if needed, new
 * clients are paired, and each pair is served in both directions. The test's thread steers it
 * through atomics alone, so the sockets need no lock. The port chosen at construction is asked for
 * again after an outage, so clients can keep their address.
 */
#pragma once
// A TCP relay on 127.0.0.1 between the server and its PostgreSQL, that a test can take away:
// every connection closed and new ones refused, as while a database restarts. Runs on a
// thread of its own.
#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

#include <QtGlobal>

#include <gtest/gtest.h>

class TTcpProxy final {
public:
    explicit TTcpProxy(quint16 TargetPort) : fTarget(TargetPort)
    {
        // Listening starts before the thread does, so Port() is already set when the constructor
        // returns.
        Listen();
        fThread = std::thread([this] { Run(); });
    }
    ~TTcpProxy()
    {
        // The loop sees the flag at its next pass, within about 20 ms when idle. Joining comes
        // before the closing, because the thread uses the same sockets and pair list.
        fStop = true;
        fThread.join();
        CloseAll();
        if (fListen >= 0)
            ::close(fListen);
    }
    TTcpProxy(const TTcpProxy&) = delete;
    TTcpProxy& operator=(const TTcpProxy&) = delete;

    quint16 Port() const { return fPort; }
    // Returns once the relay acts on it.
    void SetAway(bool Away)
    {
        fAway = Away;
        // Two passes are awaited because the one under way may have read the old flag. With Seen =
        // 7, reaching 8 may only end that pass; reaching 9 proves a whole pass under the new
        // value. The wait gives up after 500 sleeps of 2 ms, about a second.
        const int Seen = fLoops;
        for (int I = 0; I < 500 && fLoops < Seen + 2; ++I)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }

private:
    void Listen()
    {
        // Not inherited by the server started later: its copy would keep the port open.
        fListen = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        const int One = 1;
        ::setsockopt(fListen, SOL_SOCKET, SO_REUSEADDR, &One, sizeof One);
        sockaddr_in Local = {};
        Local.sin_family = AF_INET;
        Local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Zero on the first call, so the system picks a free port; the number read back below is
        // bound again on later calls. SO_REUSEADDR lets that succeed while old connections linger
        // in TIME_WAIT.
        Local.sin_port = htons(fPort);
        EXPECT_EQ(::bind(fListen, reinterpret_cast<sockaddr*>(&Local), sizeof Local), 0);
        ::listen(fListen, 16);
        socklen_t Length = sizeof Local;
        ::getsockname(fListen, reinterpret_cast<sockaddr*>(&Local), &Length);
        fPort = ntohs(Local.sin_port);
    }

    void CloseAll()
    {
        for (auto& [A, B] : fPairs) {
            ::close(A);
            ::close(B);
        }
        fPairs.clear();
    }

    void Accept()
    {
        const int Client = ::accept4(fListen, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (Client < 0)
            return;
        // Unlike the client's socket this one blocks, so connect returns only once the outcome is
        // known. If the target refuses, the client is closed too and sees a lost connection.
        const int Server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in To = {};
        To.sin_family = AF_INET;
        To.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        To.sin_port = htons(fTarget);
        if (::connect(Server, reinterpret_cast<sockaddr*>(&To), sizeof To) != 0) {
            ::close(Client);
            ::close(Server);
            return;
        }
        fPairs.emplace_back(Client, Server);
    }

    // Moves what is waiting on From to To; false when either side closed.
    static bool Pass(int From, int To)
    {
        char Buffer[65536];
        // MSG_DONTWAIT matters because Run tries both sides of a pair whatever poll reported; a
        // quiet side gives EAGAIN, which counts as still open.
        const ssize_t Got = ::recv(From, Buffer, sizeof Buffer, MSG_DONTWAIT);
        if (Got == 0)
            return false;
        if (Got < 0)
            return errno == EAGAIN || errno == EWOULDBLOCK;
        // send may take only part of the data, so the rest is offered again. MSG_NOSIGNAL turns a
        // closed peer into an error instead of a SIGPIPE that would end the test process.
        for (ssize_t Sent = 0; Sent < Got;) {
            const ssize_t N = ::send(To, Buffer + Sent, std::size_t(Got - Sent), MSG_NOSIGNAL);
            if (N <= 0)
                return false;
            Sent += N;
        }
        return true;
    }

    void Run()
    {
        for (; !fStop; ++fLoops) {
            if (fAway) {
                // New connections are refused before the open ones end, as when a database
                // goes down.
                if (fListen >= 0) {
                    ::close(fListen);
                    fListen = -1;
                }
                CloseAll();
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                continue;
            }
            if (fListen < 0)
                Listen();
            // Rebuilt each pass since pairs come and go; the listener stays at index 0. The 20 ms
            // limit on poll keeps the flags noticed when no traffic arrives.
            std::vector<pollfd> Fds = {{fListen, POLLIN, 0}};
            for (const auto& [A, B] : fPairs) {
                Fds.push_back({A, POLLIN, 0});
                Fds.push_back({B, POLLIN, 0});
            }
            ::poll(Fds.data(), Fds.size(), 20);
            if (Fds[0].revents & POLLIN)
                Accept();
            for (std::size_t I = 0; I < fPairs.size();) {
                auto [A, B] = fPairs[I];
                if (Pass(A, B) && Pass(B, A)) {
                    ++I;
                    continue;
                }
                ::close(A);
                ::close(B);
                fPairs.erase(fPairs.begin() + long(I));
            }
        }
    }

    quint16 fTarget;
    quint16 fPort = 0;
    int fListen = -1;
    std::vector<std::pair<int, int>> fPairs;
    std::atomic<bool> fAway{false};
    // Counts finished passes, away or not; SetAway measures its wait by it.
    std::atomic<int> fLoops{0};
    std::atomic<bool> fStop{false};
    std::thread fThread;
};
