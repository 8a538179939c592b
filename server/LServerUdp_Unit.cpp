#include "server/LServerUdp_Unit.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <QTimer>

#include "server/LServerLog_Unit.h"

// One bound datagram socket and the notifier that wakes the event loop when it has data.
struct TServerUdp::TSocket {
    int Fd = -1;
    std::unique_ptr<QSocketNotifier> Notifier;
    ~TSocket()
    {
        Notifier.reset();
        if (Fd >= 0)
            ::close(Fd);
    }
};

namespace {

const char* SideName(TServerSide Side) { return Side == TServerSide::Compta ? "compta" : "gestion"; }

// "a.b.c.d:port" or "[v6]:port".
std::string PeerText(const sockaddr_storage& Address)
{
    char Text[INET6_ADDRSTRLEN] = {};
    if (Address.ss_family == AF_INET) {
        const auto& V4 = reinterpret_cast<const sockaddr_in&>(Address);
        ::inet_ntop(AF_INET, &V4.sin_addr, Text, sizeof Text);
        return std::string(Text) + ":" + std::to_string(ntohs(V4.sin_port));
    }
    if (Address.ss_family == AF_INET6) {
        const auto& V6 = reinterpret_cast<const sockaddr_in6&>(Address);
        ::inet_ntop(AF_INET6, &V6.sin6_addr, Text, sizeof Text);
        return "[" + std::string(Text) + "]:" + std::to_string(ntohs(V6.sin6_port));
    }
    return "?";
}

std::string PeerText(const QHostAddress& Address, quint16 Port)
{
    return Address.toString().toStdString() + ":" + std::to_string(Port);
}

std::string SystemError(int Code) { return std::strerror(Code); }

} // namespace

TServerUdp::TServerUdp(TRequestDispatcher& Dispatcher, QObject* Parent) : QObject(Parent), fDispatcher(Dispatcher)
{
    fClock.start();
}

TServerUdp::~TServerUdp() = default;

TServerUdp::TSocket* TServerUdp::Socket(TServerSide Side) const
{
    return Side == TServerSide::Compta ? fCompta.get() : fGestion.get();
}

bool TServerUdp::Listen(TServerSide Side, const QHostAddress& Address, quint16 Port)
{
    std::unique_ptr<TSocket>& Slot = Side == TServerSide::Compta ? fCompta : fGestion;
    Slot.reset();
    const auto Fail = [&](const std::string& Why) {
        ServerLog::Error("TServerUdp.Listen: cannot bind the", SideName(Side), "port", PeerText(Address, Port), Why);
        Slot.reset();
        return false;
    };
    sockaddr_storage Local{};
    socklen_t Length = 0;
    bool Ipv4 = false;
    const quint32 Ip = Address.toIPv4Address(&Ipv4);
    if (Ipv4 && Address.protocol() == QAbstractSocket::IPv4Protocol) {
        auto& V4 = reinterpret_cast<sockaddr_in&>(Local);
        V4.sin_family = AF_INET;
        V4.sin_port = htons(Port);
        V4.sin_addr.s_addr = htonl(Ip);
        Length = sizeof(sockaddr_in);
    } else if (Address.protocol() == QAbstractSocket::IPv6Protocol || Address == QHostAddress(QHostAddress::Any)) {
        auto& V6 = reinterpret_cast<sockaddr_in6&>(Local);
        V6.sin6_family = AF_INET6;
        V6.sin6_port = htons(Port);
        const Q_IPV6ADDR Bytes = Address == QHostAddress(QHostAddress::Any) ? Q_IPV6ADDR{} : Address.toIPv6Address();
        std::memcpy(&V6.sin6_addr, Bytes.c, sizeof V6.sin6_addr);
        Length = sizeof(sockaddr_in6);
    } else {
        return Fail("not an IPv4 or IPv6 address");
    }
    if (fSharedPort && Local.ss_family != AF_INET)
        return Fail("a shared port must be IPv4");

    Slot = std::make_unique<TSocket>();
    Slot->Fd = ::socket(Local.ss_family, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (Slot->Fd < 0)
        return Fail(SystemError(errno));
    const int One = 1;
    // Any address of both families for QHostAddress::Any; IPv6 only for an IPv6 address.
    const int V6Only = Address == QHostAddress(QHostAddress::Any) ? 0 : 1;
    if (Local.ss_family == AF_INET6 && ::setsockopt(Slot->Fd, IPPROTO_IPV6, IPV6_V6ONLY, &V6Only, sizeof V6Only) != 0)
        return Fail(SystemError(errno));
    if (fSharedPort && ::setsockopt(Slot->Fd, SOL_SOCKET, SO_REUSEPORT, &One, sizeof One) != 0)
        return Fail(SystemError(errno));
    if (::bind(Slot->Fd, reinterpret_cast<const sockaddr*>(&Local), Length) != 0)
        return Fail(SystemError(errno));
    // Room for bursts of fragmented requests; the system may grant less.
    const int Buffer = 1024 * 1024;
    ::setsockopt(Slot->Fd, SOL_SOCKET, SO_RCVBUF, &Buffer, sizeof Buffer);
    ::setsockopt(Slot->Fd, SOL_SOCKET, SO_SNDBUF, &Buffer, sizeof Buffer);
    Slot->Notifier = std::make_unique<QSocketNotifier>(Slot->Fd, QSocketNotifier::Read);
    connect(Slot->Notifier.get(), &QSocketNotifier::activated, this, [this, Side] { ReadPending(Side); });
    return true;
}

quint16 TServerUdp::Port(TServerSide Side) const
{
    const TSocket* S = Socket(Side);
    if (!S)
        return 0;
    sockaddr_storage Local{};
    socklen_t Length = sizeof Local;
    if (::getsockname(S->Fd, reinterpret_cast<sockaddr*>(&Local), &Length) != 0)
        return 0;
    if (Local.ss_family == AF_INET)
        return ntohs(reinterpret_cast<const sockaddr_in&>(Local).sin_port);
    return ntohs(reinterpret_cast<const sockaddr_in6&>(Local).sin6_port);
}

void TServerUdp::ReadPending(TServerSide Side)
{
    // Everything waiting is taken now, up to a bound that leaves the other socket its turn:
    // the notifier wakes the loop again while data remains.
    constexpr int MaxPerWakeUp = 256;
    static thread_local char Buffer[65536];
    for (int N = 0; N < MaxPerWakeUp; ++N) {
        TSocket* S = Socket(Side);
        if (!S)
            break;
        TPeer From;
        From.Length = sizeof From.Address;
        const ssize_t Got = ::recvfrom(S->Fd, Buffer, sizeof Buffer, MSG_DONTWAIT,
                                       reinterpret_cast<sockaddr*>(&From.Address), &From.Length);
        if (Got < 0) {
            if (errno == EINTR)
                continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK)
                ServerLog::Warning("TServerUdp: reading the", SideName(Side), "port failed:", SystemError(errno));
            break;
        }
        HandleDatagram(Side, From, std::string(Buffer, std::size_t(Got)));
    }
    Flush();
}

void TServerUdp::HandleDatagram(TServerSide Side, const TPeer& From, const std::string& Datagram)
{
    const std::string Peer = std::string(SideName(Side)) + " " + PeerText(From.Address);
    const TReassemblyResult Result = fIntake.Feed(Peer, Datagram, fClock.elapsed());
    if (Result.Status == TReassemblyStatus::Ignored) {
        ++fIgnored;
        ServerLog::Warning("ignored datagram from", Peer, Result.Why, ServerLog::Excerpt(Datagram, 60));
    } else if (Result.Status == TReassemblyStatus::Complete) {
        Serve(Side, From, Result.Id, Result.Payload);
    }
}

void TServerUdp::Serve(TServerSide Side, const TPeer& From, const std::string& Id, const std::string& Payload)
{
    const TDispatchResult Result = fDispatcher.Handle(Side, Id, Payload);
    if (!Result.Problem.empty()) {
        ++fIgnored;
        ServerLog::Warning("ignored request from", PeerText(From.Address), SideName(Side), ServerLog::Excerpt(Id, 40),
                           Result.Problem, ServerLog::Excerpt(Payload));
        return;
    }
    ++fServed;
    if (Result.Changed)
        ServerLog::Info("applied", Id, ServerLog::Excerpt(Payload), "from", PeerText(From.Address));
    else if (ServerLog::Enabled(ServerLog::TLevel::Request))
        ServerLog::Request("served", Id, ServerLog::Excerpt(Payload), "from", PeerText(From.Address), "reply of",
                           static_cast<long long>(Result.Payload.size()), "bytes");
    if (!Result.Reply)
        return;
    for (std::string& Datagram : FrameMessage(Id, Result.Payload))
        fOutgoing.push_back(TOutgoing{Side, From, std::move(Datagram)});
}

void TServerUdp::Flush()
{
    fFlushScheduled = false;
    std::size_t Written = 0;
    while (!fOutgoing.empty() && Written < BurstBytes) {
        TOutgoing& Next = fOutgoing.front();
        if (const TSocket* S = Socket(Next.Side)) {
            const ssize_t Sent = ::sendto(S->Fd, Next.Datagram.data(), Next.Datagram.size(), MSG_DONTWAIT,
                                          reinterpret_cast<const sockaddr*>(&Next.To.Address), Next.To.Length);
            if (Sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == ENOBUFS || errno == EINTR))
                break; // the system's buffer is full: try again shortly
            if (Sent < 0)
                ServerLog::Warning("TServerUdp: reply to", PeerText(Next.To.Address), "lost:", SystemError(errno));
        }
        Written += Next.Datagram.size();
        fOutgoing.pop_front();
    }
    if (!fOutgoing.empty() && !fFlushScheduled) {
        fFlushScheduled = true;
        QTimer::singleShot(1, this, [this] { Flush(); });
    }
}
