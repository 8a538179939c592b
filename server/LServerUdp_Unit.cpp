#include "server/LServerUdp_Unit.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <malloc.h>
#include <netinet/in.h>
#include <optional>
#include <sys/socket.h>
#include <sys/uio.h>
#include <type_traits>
#include <unistd.h>

#include <QPointer>
#include <QSocketNotifier>

#include "wire/lProtocol_Unit.h"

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

static_assert(sizeof(TSocketAddress) == sizeof(sockaddr_storage) && alignof(sockaddr_storage) <= 8 &&
              std::is_same_v<socklen_t, std::uint32_t>);

TSocketAddress::operator const sockaddr_storage&() const
{
    return *reinterpret_cast<const sockaddr_storage*>(Bytes.data());
}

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

// The address bytes of a sender, without its port: the key of its reply budget. An IPv4
// address seen through an IPv6 socket gives its four bytes, as on an IPv4 socket.
std::string AddressKey(const sockaddr_storage& Address)
{
    if (Address.ss_family == AF_INET) {
        const auto& V4 = reinterpret_cast<const sockaddr_in&>(Address);
        return std::string(reinterpret_cast<const char*>(&V4.sin_addr), 4);
    }
    if (Address.ss_family == AF_INET6) {
        const auto& V6 = reinterpret_cast<const sockaddr_in6&>(Address);
        if (IN6_IS_ADDR_V4MAPPED(&V6.sin6_addr))
            return std::string(reinterpret_cast<const char*>(&V6.sin6_addr) + 12, 4);
        return std::string(reinterpret_cast<const char*>(&V6.sin6_addr), 16);
    }
    return {};
}

// Address and port, and the side it came to: the key of one sender's queue.
std::string SenderKey(TServerSide Side, const sockaddr_storage& Address)
{
    std::string Key = AddressKey(Address);
    const std::uint16_t Port = Address.ss_family == AF_INET ? reinterpret_cast<const sockaddr_in&>(Address).sin_port
                                                            : reinterpret_cast<const sockaddr_in6&>(Address).sin6_port;
    Key.append(reinterpret_cast<const char*>(&Port), sizeof Port);
    Key += Side == TServerSide::Compta ? 'c' : 'g';
    return Key;
}

} // namespace

TAllowList::TAllowList()
    : TAllowList({{QHostAddress(QStringLiteral("127.0.0.0")), 8}, {QHostAddress::LocalHostIPv6, 128}})
{
}

TAllowList::TAllowList(const std::vector<std::pair<QHostAddress, int>>& Networks)
{
    static constexpr unsigned char Mapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
    for (const auto& [Address, Prefix] : Networks) {
        TNetwork Network;
        if (Address.protocol() == QAbstractSocket::IPv4Protocol) {
            Network.Family = AF_INET;
            const quint32 Net = htonl(Address.toIPv4Address());
            std::memcpy(Network.Bytes.data(), &Net, 4);
            Network.Prefix = std::clamp(Prefix, 0, 32);
        } else {
            const Q_IPV6ADDR V6 = Address.toIPv6Address();
            if (Prefix >= 96 && std::memcmp(V6.c, Mapped, sizeof Mapped) == 0) {
                Network.Family = AF_INET;
                std::memcpy(Network.Bytes.data(), V6.c + 12, 4);
                Network.Prefix = std::clamp(Prefix - 96, 0, 32);
            } else {
                Network.Family = AF_INET6;
                std::memcpy(Network.Bytes.data(), V6.c, 16);
                Network.Prefix = std::clamp(Prefix, 0, 128);
            }
        }
        fNetworks.push_back(Network);
    }
}

std::string TAllowList::Text() const
{
    std::string Out;
    for (const TNetwork& Network : fNetworks) {
        char Shown[INET6_ADDRSTRLEN] = {};
        ::inet_ntop(Network.Family, Network.Bytes.data(), Shown, sizeof Shown);
        if (!Out.empty())
            Out += ", ";
        Out += std::string(Shown) + "/" + std::to_string(Network.Prefix);
    }
    return Out.empty() ? std::string("(none)") : Out;
}

bool TAllowList::Allows(const sockaddr_storage& Address) const
{
    const std::string Key = AddressKey(Address);
    const int Family = Key.size() == 4 ? AF_INET : AF_INET6;
    for (const TNetwork& Network : fNetworks) {
        if (Network.Family != Family)
            continue;
        const int Whole = Network.Prefix / 8;
        const int Bits = Network.Prefix % 8;
        if (std::memcmp(Network.Bytes.data(), Key.data(), std::size_t(Whole)) != 0)
            continue;
        if (Bits != 0) {
            const unsigned char Mask = static_cast<unsigned char>(0xFF << (8 - Bits));
            if ((Network.Bytes[std::size_t(Whole)] & Mask) !=
                (static_cast<unsigned char>(Key[std::size_t(Whole)]) & Mask))
                continue;
        }
        return true;
    }
    return false;
}

TServerUdp::TServerUdp(TRequestDispatcher& Dispatcher, QObject* Parent) : QObject(Parent), fDispatcher(Dispatcher)
{
    fClock.start();
    fHousekeeping.setInterval(250);
    connect(&fHousekeeping, &QTimer::timeout, this, [this] { Housekeeping(); });
    fHousekeeping.start();
    SetAddressProof(true);
}

void TServerUdp::SetAddressProof(bool On)
{
    if (!On)
        fProof.reset();
    else if (!fProof)
        fProof = std::make_unique<TAddressProof>(fClock.elapsed());
}

TServerUdp::~TServerUdp() { fIgnoredLines.Flush(); }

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

template <class... P> void TServerUdp::IgnoredLine(const P&... Parts)
{
    if (ServerLog::Enabled(ServerLog::TLevel::Warning) && fIgnoredLines.Allow(fClock.elapsed()))
        ServerLog::Warning(Parts...);
}

void TServerUdp::ReadPending(TServerSide Side)
{
    // Reading is cheap next to serving: everything waiting is taken now (up to a bound that
    // leaves the other socket its turn), so that the system's buffer does not overflow and
    // drop other senders' datagrams while one sender floods; the flood is dropped here, from
    // its own queue.
    constexpr int MaxPerWakeUp = 1024;
    static thread_local char Buffer[65536];
    for (int N = 0; N < MaxPerWakeUp && fReading; ++N) {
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
        // Before anything of the datagram is looked at.
        if (!fAllowed.Allows(From.Address)) {
            ++fRefused;
            IgnoredLine("refused datagram from", PeerText(From.Address), "on the", SideName(Side),
                        "port: not an allowed network (--allow)");
            continue;
        }
        // A sender's queue is kept while it is empty (until the housekeeping), so that a
        // client asking one request at a time does not make and drop one per request.
        std::string Key = SenderKey(Side, From.Address);
        auto Found = fWaiting.find(Key);
        if (Found == fWaiting.end()) {
            if (fWaiting.size() >= MaxSenders)
                std::erase_if(fWaiting, [](const auto& Entry) { return Entry.second.empty(); });
            if (fWaiting.size() >= MaxSenders) {
                ++fIgnored;
                IgnoredLine("ignored datagram from", PeerText(From.Address), "too many senders waiting");
                continue;
            }
            Found = fWaiting.emplace(Key, std::deque<TIncoming>()).first;
        }
        if (Found->second.size() >= MaxQueuedPerSender || fWaitingBytes + std::size_t(Got) > MaxWaitingBytes) {
            ++fIgnored;
            IgnoredLine("ignored datagram from", PeerText(From.Address), "its queue is full");
            continue;
        }
        if (Found->second.empty())
            fTurns.push_back(std::move(Key));
        fWaitingBytes += std::size_t(Got);
        Found->second.push_back(TIncoming{Side, From, std::string(Buffer, std::size_t(Got))});
    }
    ServeQueued();
}

void TServerUdp::ScheduleServe()
{
    if (fServeScheduled || fTurns.empty())
        return;
    fServeScheduled = true;
    QTimer::singleShot(0, this, [this] {
        fServeScheduled = false;
        ServeQueued();
    });
}

void TServerUdp::ServeQueued()
{
    // One request per sender in turn, for a bounded number and time per wake-up: the event
    // loop then reads the sockets again before the system's buffer fills.
    constexpr int MaxPerWakeUp = 64;
    constexpr std::int64_t MaxMsPerWakeUp = 5;
    const std::int64_t Start = fClock.elapsed();
    for (int N = 0; N < MaxPerWakeUp && !fTurns.empty() && fReading && fClock.elapsed() - Start < MaxMsPerWakeUp; ++N) {
        std::string Key = std::move(fTurns.front());
        fTurns.pop_front();
        auto Found = fWaiting.find(Key);
        if (Found == fWaiting.end() || Found->second.empty())
            continue;
        TIncoming Next = std::move(Found->second.front());
        Found->second.pop_front();
        fWaitingBytes -= Next.Datagram.size();
        if (!Found->second.empty())
            fTurns.push_back(std::move(Key));
        HandleDatagram(Next.Side, Next.From, Next.Datagram);
    }
    Flush();
    if (fReading)
        ScheduleServe();
}

void TServerUdp::HandleDatagram(TServerSide Side, const TPeer& From, const std::string& Datagram)
{
    const std::string Peer = std::string(SideName(Side)) + " " + PeerText(From.Address);
    const TReassemblyResult Result = fIntake.Feed(Peer, Datagram, fClock.elapsed());
    if (Result.Status == TReassemblyStatus::Ignored) {
        ++fIgnored;
        IgnoredLine("ignored datagram from", Peer, Result.Why, ServerLog::Excerpt(Datagram, 60));
    } else if (Result.Status == TReassemblyStatus::Complete) {
        Serve(Side, From, Result.Id, Result.Payload);
    }
}

bool TServerUdp::WithinBudget(const TPeer& To, std::size_t Bytes)
{
    if (fBudget.BytesPerSecond <= 0)
        return true;
    const std::int64_t Now = fClock.elapsed();
    const double Burst = double(std::max(fBudget.BurstBytes, fBudget.SlipBytes));
    // Forged sources could grow the table without end: past a bound, full buckets go now;
    // one still in debt is kept, and an address without a bucket then has an empty one.
    if (fBuckets.size() >= MaxBuckets && Now - fLastSweepMs >= 250) {
        fLastSweepMs = Now;
        Housekeeping();
    }
    TBucket Empty{0.0, Now};
    TBucket* Bucket = &Empty;
    if (const auto Found = fBuckets.find(AddressKey(To.Address)); Found != fBuckets.end())
        Bucket = &Found->second;
    else if (fBuckets.size() < MaxBuckets)
        Bucket = &fBuckets.emplace(AddressKey(To.Address), TBucket{Burst, Now}).first->second;
    Bucket->Tokens =
        std::min(Burst, Bucket->Tokens + double(Now - Bucket->LastMs) * double(fBudget.BytesPerSecond) / 1000.0);
    Bucket->LastMs = Now;
    const bool Short = std::int64_t(Bytes) <= fBudget.SlipBytes;
    // A reply longer than the burst goes when the bucket is full, and leaves it in debt: the
    // rate holds on average whatever the sizes.
    if (Short ? Bucket->Tokens < -Burst : Bucket->Tokens < std::min(Burst, double(Bytes)))
        return false;
    Bucket->Tokens -= double(Bytes);
    return true;
}

void TServerUdp::Serve(TServerSide Side, const TPeer& From, const std::string& Id, const std::string& Payload)
{
    // The proof is taken off before the request is read, even with the extension off (a
    // client may still hold a token of this server from before its restart); a request with
    // a stale or foreign token is served as one without.
    const std::size_t RequestBytes = Id.size() + 1 + Payload.size();
    bool Proven = false;
    std::string Request;
    if (std::optional<Protocol::TProved> Proved = Protocol::SplitProof(Payload)) {
        Proven = fProof && fProof->Valid(AddressKey(From.Address), Proved->Proof, fClock.elapsed());
        fProvenRequests += Proven ? 1 : 0;
        Request = std::move(Proved->Rest);
    } else {
        Request = Payload;
    }
    // A reply made off this thread comes back through the event loop, to this object if it
    // still exists.
    const QPointer<TServerUdp> Self(this);
    const TRequestDispatcher::TLater Later = [Self, Side, From, Id, Request, RequestBytes,
                                              Proven](const TDispatchResult& Result) {
        if (Self) {
            Self->Answer(Side, From, Id, Request, RequestBytes, Proven, Result);
            Self->Flush();
        }
    };
    TDispatchResult Result = fDispatcher.Handle(Side, Id, Request, Later, AddressKey(From.Address));
    if (Result.Outcome != TDispatchOutcome::Pending)
        Answer(Side, From, Id, Request, RequestBytes, Proven, std::move(Result));
}

void TServerUdp::Answer(TServerSide Side, const TPeer& From, const std::string& Id, const std::string& Payload,
                        std::size_t RequestBytes, bool Proven, TDispatchResult Result)
{
    if (!Result.Problem.empty()) {
        ++fIgnored;
        IgnoredLine("ignored request from", PeerText(From.Address), SideName(Side), ServerLog::Excerpt(Id, 40),
                    Result.Problem, ServerLog::Excerpt(Payload));
        return;
    }
    ++fServed;
    // A refused keyed change is answered with its reason; its line is limited as those of
    // ignored requests are, since a sender may repeat it at will.
    if (Result.Replies() && !Result.Reason.empty())
        IgnoredLine("refused change from", PeerText(From.Address), SideName(Side), ServerLog::Excerpt(Id, 40),
                    Result.Reason, ServerLog::Excerpt(Payload));
    else if (Result.Changed)
        ServerLog::Info("applied", Id, ServerLog::Excerpt(Payload), "from", PeerText(From.Address));
    else if (ServerLog::Enabled(ServerLog::TLevel::Request))
        ServerLog::Request("served", Id, ServerLog::Excerpt(Payload), "from", PeerText(From.Address), "reply of",
                           static_cast<long long>(Result.Payload.size()), "bytes");
    if (!Result.Replies())
        return;
    // The address's own token, with the extensions the dispatcher named.
    if (fProof && Id == Protocol::Name(Protocol::TCommandId::Extensions))
        Result.Payload += (Result.Payload.empty() ? "" : ";") + std::string(Protocol::kProofPrefix) +
                          fProof->Token(AddressKey(From.Address), fClock.elapsed());
    // The datagrams of FrameMessage, their chunks left in the reply.
    const std::size_t Count = FragmentCount(Result.Payload.size());
    std::vector<TOutgoing> Datagrams;
    Datagrams.reserve(Count);
    std::size_t Bytes = 0;
    if (Count == 1) {
        Datagrams.push_back(TOutgoing{Side, From, Id + ";" + Result.Payload, nullptr, 0, 0});
    } else {
        const auto Body = std::make_shared<const std::string>(std::move(Result.Payload));
        for (std::size_t I = 0; I < Count; ++I) {
            const std::size_t Start = I * cFragmentChunkSize;
            const std::size_t Length = std::min<std::size_t>(cFragmentChunkSize, Body->size() - Start);
            Datagrams.push_back(TOutgoing{Side, From, FragmentHeader(Id, I + 1, Count), Body, Start, Length});
        }
    }
    for (const TOutgoing& Datagram : Datagrams)
        Bytes += Datagram.Size();
    if (!WithinBudget(From, Bytes)) {
        ++fOverBudget;
        IgnoredLine("reply to", PeerText(From.Address), Id, "dropped:", static_cast<long long>(Bytes),
                    "bytes past the reply budget of its address");
        return;
    }
    if (!Proven && fUnprovenRate > 0 && Bytes > AmplificationFactor * RequestBytes) {
        const std::string Key = AddressKey(From.Address);
        auto Found = fPaced.find(Key);
        const std::size_t Waiting = Found == fPaced.end() ? 0 : Found->second.Bytes;
        if (Waiting + Bytes > MaxPacedPerAddress || fPacedBytes + Bytes > MaxPacedBytes) {
            ++fOverBudget;
            IgnoredLine("reply to", PeerText(From.Address), Id, "dropped:", static_cast<long long>(Bytes),
                        "bytes past the paced replies its address may have waiting");
            return;
        }
        if (Found == fPaced.end())
            Found = fPaced.emplace(Key, TPaced{{}, 0, 0.0, fClock.elapsed()}).first;
        ++fPacedReplies;
        // At once, what the request's own size allows; the rest at the unproven rate.
        Found->second.Tokens += double(AmplificationFactor * RequestBytes);
        for (TOutgoing& Datagram : Datagrams)
            Found->second.Datagrams.push_back(std::move(Datagram));
        Found->second.Bytes += Bytes;
        fPacedBytes += Bytes;
        ReleasePaced();
        return;
    }
    for (TOutgoing& Datagram : Datagrams) {
        fQueuedBytes += Datagram.Size();
        fOutgoing.push_back(std::move(Datagram));
    }
    fLastQueuedMs = fClock.elapsed();
    fPeakQueuedBytes = std::max(fPeakQueuedBytes, fQueuedBytes);
    fPeakSinceTrim = std::max(fPeakSinceTrim, fQueuedBytes);
    UpdateReading();
}

void TServerUdp::ReleasePaced()
{
    // Each address's datagrams move to the sockets' queue as its tokens cover them.
    const std::int64_t Now = fClock.elapsed();
    for (auto It = fPaced.begin(); It != fPaced.end();) {
        TPaced& Paced = It->second;
        const double Cap = std::max(PacedBurstBytes, Paced.Tokens);
        Paced.Tokens = std::min(Cap, Paced.Tokens + double(Now - Paced.LastMs) * double(fUnprovenRate) / 1000.0);
        Paced.LastMs = Now;
        bool Moved = false;
        while (!Paced.Datagrams.empty() && Paced.Tokens >= double(Paced.Datagrams.front().Size())) {
            TOutgoing& Next = Paced.Datagrams.front();
            const std::size_t Size = Next.Size();
            Paced.Tokens -= double(Size);
            Paced.Bytes -= Size;
            fPacedBytes -= Size;
            fQueuedBytes += Size;
            fOutgoing.push_back(std::move(Next));
            Paced.Datagrams.pop_front();
            Moved = true;
        }
        if (Moved) {
            fLastQueuedMs = Now;
            fPeakQueuedBytes = std::max(fPeakQueuedBytes, fQueuedBytes);
            fPeakSinceTrim = std::max(fPeakSinceTrim, fQueuedBytes);
        }
        // Kept a little once empty, so that its tokens are not gained afresh at once.
        if (Paced.Datagrams.empty() && Paced.Tokens >= PacedBurstBytes)
            It = fPaced.erase(It);
        else
            ++It;
    }
    UpdateReading();
}

void TServerUdp::UpdateReading()
{
    // Stop reading when the replies waiting reach the bound; start again once half of them
    // went out. The system's buffer holds what arrives meanwhile.
    const bool Reading = fReading ? fQueuedBytes < fMaxQueuedBytes : fQueuedBytes <= fMaxQueuedBytes / 2;
    if (Reading == fReading)
        return;
    fReading = Reading;
    for (TSocket* S : {fCompta.get(), fGestion.get()})
        if (S && S->Notifier)
            S->Notifier->setEnabled(Reading);
    if (Reading) {
        ScheduleServe();
        // The notifiers only wake on new data: read what came meanwhile now.
        QTimer::singleShot(0, this, [this] {
            ReadPending(TServerSide::Compta);
            ReadPending(TServerSide::Gestion);
        });
    }
}

void TServerUdp::Flush()
{
    fFlushScheduled = false;
    ReleasePaced();
    // What the time since the last flush allows (at most MaxBursts), so that the rate holds
    // however late the timer fires.
    const std::int64_t Now = fClock.elapsed();
    const std::int64_t Elapsed =
        fLastFlushMs < 0 ? 1 : std::clamp<std::int64_t>(Now - fLastFlushMs, 1, static_cast<std::int64_t>(MaxBursts));
    const std::size_t Allowed = BurstBytes * static_cast<std::size_t>(Elapsed);
    std::size_t Written = 0;
    while (!fOutgoing.empty() && Written < Allowed) {
        TOutgoing& Next = fOutgoing.front();
        if (const TSocket* S = Socket(Next.Side)) {
            iovec Parts[2] = {{Next.Head.data(), Next.Head.size()}, {nullptr, 0}};
            if (Next.Body)
                Parts[1] = {const_cast<char*>(Next.Body->data() + Next.From), Next.Length};
            msghdr Message{};
            Message.msg_name = &Next.To.Address;
            Message.msg_namelen = Next.To.Length;
            Message.msg_iov = Parts;
            Message.msg_iovlen = Next.Body ? 2 : 1;
            const ssize_t Sent = ::sendmsg(S->Fd, &Message, MSG_DONTWAIT);
            if (Sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == ENOBUFS || errno == EINTR))
                break; // the system's buffer is full: try again shortly
            if (Sent < 0)
                IgnoredLine("TServerUdp: reply to", PeerText(Next.To.Address), "lost:", SystemError(errno));
        }
        Written += Next.Size();
        fQueuedBytes -= Next.Size();
        fOutgoing.pop_front();
    }
    // A reply that starts after a pause starts with one burst.
    if (fOutgoing.empty())
        fLastFlushMs = -1;
    else if (Written > 0)
        fLastFlushMs = Now;
    UpdateReading();
    if ((!fOutgoing.empty() || fPacedBytes > 0) && !fFlushScheduled) {
        fFlushScheduled = true;
        QTimer::singleShot(1, this, [this] { Flush(); });
    }
}

void TServerUdp::Housekeeping()
{
    const std::int64_t Now = fClock.elapsed();
    fIgnoredLines.Tick(Now);
    std::erase_if(fWaiting, [](const auto& Entry) { return Entry.second.empty(); });
    // Paced addresses whose replies have all gone are forgotten once their tokens are back.
    if (!fPaced.empty())
        ReleasePaced();
    // A burst of long replies leaves the heap grown: it goes back to the system once the
    // replies have been quiet for a while, not at once, so that the clients starting in a
    // busy moment reuse it rather than each paying a page fault per 4 kB of a long table.
    if (fPeakSinceTrim > TrimAboveBytes && fOutgoing.empty() && Now - fLastQueuedMs >= TrimAfterMs) {
        fPeakSinceTrim = 0;
        ::malloc_trim(0);
    }
    // Full buckets hold nothing a new one would not: forget them.
    if (fBudget.BytesPerSecond > 0 && fBuckets.size() > 1024) {
        const double Burst = double(std::max(fBudget.BurstBytes, fBudget.SlipBytes));
        std::erase_if(fBuckets, [&](const auto& Entry) {
            return Entry.second.Tokens + double(Now - Entry.second.LastMs) * double(fBudget.BytesPerSecond) / 1000.0 >=
                   Burst;
        });
    }
}
