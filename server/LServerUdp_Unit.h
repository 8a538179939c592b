#pragma once
// The server's UDP side: one socket per port ("Compta" and "Gestion"), reassembly of
// fragmented requests per sender, dispatch, and replies to the address and port each
// request came from, split into fragments when long. Outgoing datagrams are paced, so that
// a long statement does not overrun the client's receive buffer in one burst. Runs on the
// thread that owns it, driven by its event loop. The sockets are the system's own, read
// until empty on each wake-up and written directly: a request costs no more system calls
// than it must.
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <sys/socket.h>

#include <QElapsedTimer>
#include <QHostAddress>
#include <QObject>

#include "server/LRequestDispatcher_Unit.h"
#include "server/LRequestIntake_Unit.h"


class TServerUdp final : public QObject {
    Q_DISABLE_COPY_MOVE(TServerUdp)
public:
    // Bytes written to the sockets in one go before yielding to the event loop for a
    // millisecond.
    static constexpr std::size_t BurstBytes = 128 * 1024;

    explicit TServerUdp(TRequestDispatcher& Dispatcher, QObject* Parent = nullptr);
    ~TServerUdp() override;

    // Binds the socket of one side; Port 0 lets the system choose. False (logged) on failure.
    bool Listen(TServerSide Side, const QHostAddress& Address, quint16 Port);
    // Lets several server processes bind the same IPv4 port (SO_REUSEPORT): the system then
    // spreads the senders over them, each sender staying with one process while it lives.
    // Set before Listen.
    void SetSharedPort(bool Shared) { fSharedPort = Shared; }
    quint16 Port(TServerSide Side) const;

    std::uint64_t Served() const { return fServed; }
    std::uint64_t Ignored() const { return fIgnored; }

private:
    // A sender's or receiver's address, as the system gives it.
    struct TPeer {
        sockaddr_storage Address{};
        socklen_t Length = 0;
    };
    struct TOutgoing {
        TServerSide Side;
        TPeer To;
        std::string Datagram;
    };
    struct TSocket;

    void ReadPending(TServerSide Side);
    void HandleDatagram(TServerSide Side, const TPeer& From, const std::string& Datagram);
    void Serve(TServerSide Side, const TPeer& From, const std::string& Id, const std::string& Payload);
    void Flush();
    TSocket* Socket(TServerSide Side) const;

    TRequestDispatcher& fDispatcher;
    std::unique_ptr<TSocket> fCompta;
    std::unique_ptr<TSocket> fGestion;
    TRequestIntake fIntake{TRequestDispatcher::MaxPayload};
    std::deque<TOutgoing> fOutgoing;
    bool fFlushScheduled = false;
    QElapsedTimer fClock;
    std::uint64_t fServed = 0;
    std::uint64_t fIgnored = 0;
    bool fSharedPort = false;
};
