#pragma once
// The server's UDP side: one socket per port ("Compta" and "Gestion"), reassembly of
// fragmented requests per sender, dispatch, and replies to the address and port each
// request came from, split into fragments when long. Runs on the thread that owns it,
// driven by its event loop. The sockets are the system's own, read on each wake-up and
// written directly.
//
// What one sender may take is bounded, since anyone on the network may send anything and
// forge the address a reply goes to:
// - datagrams from outside the allowed networks are dropped unread;
// - each sender (address and port) has a short queue of requests, and each wake-up serves
//   the queues in turn, one request each, so that a flood from one sender costs the others
//   a turn, not their requests;
// - replies are paced, and the queue of replies waiting for the sockets holds at most
//   MaxQueuedBytes: past it the server stops reading until it drains;
// - each source address has a budget of reply bytes (a token bucket, see TReplyBudget):
//   past it, replies are dropped and counted;
// - a reply longer than AmplificationFactor times its request goes at once only to a request
//   that carries its address's proof (TAddressProof, handed out with EXTENSIONS): to any
//   other, which may come from a forged address, it is paced at the unproven rate, so that
//   a few bytes sent under a victim's address draw no burst of megabytes towards it;
// - lines about ignored datagrams are rate-limited.
#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include <QElapsedTimer>
#include <QHostAddress>
#include <QObject>
#include <QTimer>

#include "server/LAddressProof_Unit.h"
#include "server/LRequestDispatcher_Unit.h"
#include "server/LRequestIntake_Unit.h"
#include "server/LServerLog_Unit.h"

struct sockaddr_storage;

// A sender's or receiver's address as the system gives it (a sockaddr_storage, which the
// .cpp reads it as), kept as bytes so that this header needs no system socket header.
struct TSocketAddress {
    alignas(8) std::array<unsigned char, 128> Bytes{};
    // Implicit: it is one, wherever the system address is wanted.
    operator const sockaddr_storage&() const;
};

// Which source addresses may reach the ports: networks as address and prefix length.
class TAllowList final {
public:
    // Loopback only (127.0.0.0/8 and ::1).
    TAllowList();
    // Each network is of its own family: an IPv6 network admits IPv6 sources only (::/0 is
    // no IPv4 address, ::1 is the IPv6 loopback), save one written as IPv4-mapped
    // (::ffff:a.b.c.d with a prefix of 96 or more), which is the IPv4 network it maps.
    explicit TAllowList(const std::vector<std::pair<QHostAddress, int>>& Networks);
    // An IPv4 address seen through an IPv6 socket (::ffff:a.b.c.d) counts as IPv4.
    bool Allows(const sockaddr_storage& Address) const;
    // The networks as address/prefix, separated by ", ", for the log.
    std::string Text() const;

private:
    struct TNetwork {
        int Family = 0;
        std::array<unsigned char, 16> Bytes{};
        int Prefix = 0;
    };
    std::vector<TNetwork> fNetworks;
};

// Every reply is charged to its address's bucket, which may go into debt and keeps it until
// the rate has paid it back. A reply longer than SlipBytes goes when the bucket holds its
// size (or a whole burst); a shorter one (a change's acknowledgement, a short read) goes
// while the debt is at most one burst, so that it is not lost to a table just sent, and a
// flood of short replies still stops.
struct TReplyBudget {
    std::int64_t BytesPerSecond = 0; // 0: no budget
    std::int64_t BurstBytes = 0;
    std::int64_t SlipBytes = 512;
};

class TServerUdp final : public QObject {
    Q_DISABLE_COPY_MOVE(TServerUdp)
public:
    // Replies leave at BurstBytes a millisecond: each flush writes what the time since the
    // last one allows (one burst to start a reply, at most MaxBursts later on), then yields
    // to the event loop for a millisecond. A timer that fires late thus costs no rate, and
    // a reader without a thread of its own, with the system's default buffer of a few
    // hundred kilobytes to 2 MB, still gets the fragments of a long table spaced out (with
    // a 2 MB buffer and a pause of 5 ms every 20 datagrams it loses a fifth of a
    // 100,000-customer table at this rate, twice as much at twice the rate).
    static constexpr std::size_t BurstBytes = 128 * 1024;
    static constexpr std::size_t MaxBursts = 2;
    // Requests waiting per sender; more from it are dropped until it is served.
    static constexpr std::size_t MaxQueuedPerSender = 16;
    // Senders with requests waiting; datagrams from further senders are dropped.
    static constexpr std::size_t MaxSenders = 4096;
    // Bytes of requests waiting, all senders together; past it datagrams are dropped.
    static constexpr std::size_t MaxWaitingBytes = 16 * 1024 * 1024;
    // Source addresses whose reply budget is kept.
    static constexpr std::size_t MaxBuckets = 65536;
    // Replies waiting past this many bytes grow the heap; it is trimmed once no reply has
    // been queued for TrimAfterMs.
    static constexpr std::size_t TrimAboveBytes = 4 * 1024 * 1024;
    static constexpr std::int64_t TrimAfterMs = 2000;
    // What a request without a valid proof draws at once: this many times its own bytes.
    static constexpr std::size_t AmplificationFactor = 3;
    // Paced reply bytes waiting, per address and in all; past them further replies to be
    // paced are dropped (a statement at 100,000 customers reaches 77 MB).
    static constexpr std::size_t MaxPacedPerAddress = 96 * 1024 * 1024;
    static constexpr std::size_t MaxPacedBytes = 192 * 1024 * 1024;
    // Tokens an idle paced address may gather: one fragment and a little more.
    static constexpr double PacedBurstBytes = 32 * 1024;

    explicit TServerUdp(TRequestDispatcher& Dispatcher, QObject* Parent = nullptr);
    ~TServerUdp() override;

    // Binds the socket of one side; Port 0 lets the system choose. False (logged) on failure.
    bool Listen(TServerSide Side, const QHostAddress& Address, quint16 Port);
    // Lets several server processes bind the same IPv4 port (SO_REUSEPORT): the system then
    // spreads the senders over them, each sender staying with one process while it lives.
    // Set before Listen.
    void SetSharedPort(bool Shared) { fSharedPort = Shared; }
    quint16 Port(TServerSide Side) const;

    void SetAllowList(TAllowList Allowed) { fAllowed = std::move(Allowed); }
    void SetReplyBudget(TReplyBudget Budget) { fBudget = Budget; }
    // Bytes of replies that may wait for the sockets before reading stops.
    void SetMaxQueuedBytes(std::size_t Bytes) { fMaxQueuedBytes = Bytes; }
    // Hands out address proofs in the answer to EXTENSIONS and reads them off requests (on
    // unless set off). Off, no request proves its address and every long reply is paced.
    void SetAddressProof(bool On);
    // Bytes per second of a long reply to an address not proven (0: no pacing, as before).
    void SetUnprovenRate(std::int64_t BytesPerSecond) { fUnprovenRate = BytesPerSecond; }

    std::uint64_t Served() const { return fServed; }
    std::uint64_t Ignored() const { return fIgnored; }
    std::uint64_t Refused() const { return fRefused; } // from outside the allowed networks
    std::uint64_t OverBudget() const { return fOverBudget; }
    std::uint64_t Paced() const { return fPacedReplies; } // long replies to addresses not proven
    std::uint64_t Proven() const { return fProvenRequests; }
    std::size_t PeakQueuedBytes() const { return fPeakQueuedBytes; }
    // Writes the count of log lines still held back (before the last line at the end).
    void FlushLog() { fIgnoredLines.Flush(); }

private:
    // A sender's or receiver's address, as the system gives it.
    struct TPeer {
        TSocketAddress Address{};
        std::uint32_t Length = 0; // the system's socklen_t
    };
    // One datagram waiting: Head alone, or a fragment's header followed by Length bytes of
    // the reply from From, which all fragments of a reply share (a long table is not copied
    // into datagrams).
    struct TOutgoing {
        TServerSide Side;
        TPeer To;
        std::string Head;
        std::shared_ptr<const std::string> Body;
        std::size_t From = 0;
        std::size_t Length = 0;
        std::size_t Size() const { return Head.size() + Length; }
    };
    struct TIncoming {
        TServerSide Side;
        TPeer From;
        std::string Datagram;
    };
    struct TBucket {
        double Tokens = 0;
        std::int64_t LastMs = 0;
    };
    // Long replies to one address not proven, leaving at the unproven rate.
    struct TPaced {
        std::deque<TOutgoing> Datagrams;
        std::size_t Bytes = 0;
        double Tokens = 0;
        std::int64_t LastMs = 0;
    };
    struct TSocket;

    void ReadPending(TServerSide Side);
    void ServeQueued();
    void ScheduleServe();
    void HandleDatagram(TServerSide Side, const TPeer& From, const std::string& Datagram);
    void Serve(TServerSide Side, const TPeer& From, const std::string& Id, const std::string& Payload);
    void Answer(TServerSide Side, const TPeer& From, const std::string& Id, const std::string& Payload,
                std::size_t RequestBytes, bool Proven, TDispatchResult Result);
    void ReleasePaced();
    bool WithinBudget(const TPeer& To, std::size_t Bytes);
    void Flush();
    void UpdateReading();
    void Housekeeping();
    template <class... P> void IgnoredLine(const P&... Parts);
    TSocket* Socket(TServerSide Side) const;

    TRequestDispatcher& fDispatcher;
    std::unique_ptr<TSocket> fCompta;
    std::unique_ptr<TSocket> fGestion;
    TRequestIntake fIntake{TRequestDispatcher::MaxPayload};
    TAllowList fAllowed;
    TReplyBudget fBudget;
    std::size_t fMaxQueuedBytes = 16 * 1024 * 1024;

    // Requests waiting, per sender, and the senders in the order of their turns.
    std::unordered_map<std::string, std::deque<TIncoming>> fWaiting;
    std::deque<std::string> fTurns;
    std::size_t fWaitingBytes = 0;
    bool fServeScheduled = false;

    std::deque<TOutgoing> fOutgoing;
    std::size_t fQueuedBytes = 0;
    std::size_t fPeakQueuedBytes = 0;
    std::size_t fPeakSinceTrim = 0;
    std::int64_t fLastQueuedMs = 0; // when a reply was last queued, on fClock
    bool fReading = true;
    bool fFlushScheduled = false;
    std::int64_t fLastFlushMs = -1; // when the last flush wrote, on fClock

    std::unordered_map<std::string, TBucket> fBuckets; // by source address
    std::unique_ptr<TAddressProof> fProof;
    std::int64_t fUnprovenRate = 8000000;
    std::unordered_map<std::string, TPaced> fPaced; // by source address
    std::size_t fPacedBytes = 0;
    std::uint64_t fPacedReplies = 0;
    std::uint64_t fProvenRequests = 0;
    std::int64_t fLastSweepMs = -1000; // when a full table was last swept
    ServerLog::TRateLimiter fIgnoredLines{20};
    QTimer fHousekeeping;
    QElapsedTimer fClock;
    std::uint64_t fServed = 0;
    std::uint64_t fIgnored = 0;
    std::uint64_t fRefused = 0;
    std::uint64_t fOverBudget = 0;
    bool fSharedPort = false;
};
