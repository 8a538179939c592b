#pragma once
// A plain UDP socket on 127.0.0.1 for tests that send from threads or count bytes: no event
// loop, every receive bounded by the socket's time-out.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <QtGlobal>

#include <gtest/gtest.h>

class TRawSocket final {
public:
    explicit TRawSocket(int TimeoutMs = 1000)
    {
        fFd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in Local = {};
        Local.sin_family = AF_INET;
        Local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(::bind(fFd, reinterpret_cast<sockaddr*>(&Local), sizeof Local), 0);
        // Room for a whole statement; root may pass the system's cap.
        const int Buffer = 8 * 1024 * 1024;
        if (::setsockopt(fFd, SOL_SOCKET, SO_RCVBUFFORCE, &Buffer, sizeof Buffer) != 0)
            ::setsockopt(fFd, SOL_SOCKET, SO_RCVBUF, &Buffer, sizeof Buffer);
        SetTimeout(TimeoutMs);
    }
    ~TRawSocket() { ::close(fFd); }
    TRawSocket(const TRawSocket&) = delete;
    TRawSocket& operator=(const TRawSocket&) = delete;

    void SetTimeout(int TimeoutMs)
    {
        timeval Wait = {TimeoutMs / 1000, (TimeoutMs % 1000) * 1000};
        ::setsockopt(fFd, SOL_SOCKET, SO_RCVTIMEO, &Wait, sizeof Wait);
    }

    void Send(quint16 Port, const std::string& Datagram)
    {
        sockaddr_in To = {};
        To.sin_family = AF_INET;
        To.sin_port = htons(Port);
        To.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::sendto(fFd, Datagram.data(), Datagram.size(), 0, reinterpret_cast<sockaddr*>(&To), sizeof To);
    }

    // Size of the next datagram, or -1 after the time-out.
    long Receive(std::string* Data = nullptr)
    {
        static thread_local char Buffer[65536];
        const ssize_t Got = ::recv(fFd, Buffer, sizeof Buffer, 0);
        if (Got >= 0 && Data)
            Data->assign(Buffer, std::size_t(Got));
        return Got < 0 ? -1 : long(Got);
    }

    // Sends one short request and waits for the reply under its identifier, skipping late
    // replies to earlier requests; the reply's payload, or "(no reply)".
    std::string Request(quint16 Port, const std::string& Id, const std::string& Payload)
    {
        Send(Port, Id + ";" + Payload);
        std::string Reply;
        while (Receive(&Reply) >= 0)
            if (Reply.rfind(Id + ";", 0) == 0)
                return Reply.substr(Id.size() + 1);
        return "(no reply)";
    }

private:
    int fFd = -1;
};
