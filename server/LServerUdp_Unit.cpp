#include "server/LServerUdp_Unit.h"

#include <QNetworkDatagram>
#include <QTimer>
#include <QUdpSocket>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "server/LServerLog_Unit.h"

namespace {

const char* SideName(TServerSide Side) { return Side == TServerSide::Compta ? "compta" : "gestion"; }

// "a.b.c.d:port", written straight from the address's number for IPv4, as this names the
// sender of every datagram.
std::string PeerText(const QHostAddress& Address, quint16 Port)
{
    bool Ipv4 = false;
    const quint32 Ip = Address.toIPv4Address(&Ipv4);
    if (!Ipv4)
        return Address.toString().toStdString() + ":" + std::to_string(Port);
    std::string Text;
    Text.reserve(21);
    for (int Shift = 24; Shift >= 0; Shift -= 8) {
        Text += std::to_string((Ip >> Shift) & 0xFF);
        Text += Shift ? '.' : ':';
    }
    Text += std::to_string(Port);
    return Text;
}

// Binds Socket to an IPv4 address and port that other processes of this user may bind too.
bool BindShared(QUdpSocket* Socket, const QHostAddress& Address, quint16 Port)
{
    bool Ipv4 = false;
    const quint32 Ip = Address.toIPv4Address(&Ipv4);
    if (!Ipv4)
        return false;
    const int Fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (Fd < 0)
        return false;
    const int One = 1;
    sockaddr_in Local = {};
    Local.sin_family = AF_INET;
    Local.sin_port = htons(Port);
    Local.sin_addr.s_addr = htonl(Ip);
    if (::setsockopt(Fd, SOL_SOCKET, SO_REUSEPORT, &One, sizeof One) != 0 ||
        ::bind(Fd, reinterpret_cast<const sockaddr*>(&Local), sizeof Local) != 0 ||
        !Socket->setSocketDescriptor(Fd, QAbstractSocket::BoundState)) {
        ::close(Fd);
        return false;
    }
    return true;
}

} // namespace

TServerUdp::TServerUdp(TRequestDispatcher& Dispatcher, QObject* Parent) : QObject(Parent), fDispatcher(Dispatcher)
{
    fClock.start();
}

TServerUdp::~TServerUdp() = default;

QUdpSocket* TServerUdp::Socket(TServerSide Side) const { return Side == TServerSide::Compta ? fCompta : fGestion; }

bool TServerUdp::Listen(TServerSide Side, const QHostAddress& Address, quint16 Port)
{
    QUdpSocket*& Slot = Side == TServerSide::Compta ? fCompta : fGestion;
    delete Slot;
    Slot = new QUdpSocket(this);
    if (fSharedPort ? !BindShared(Slot, Address, Port) : !Slot->bind(Address, Port)) {
        ServerLog::Error("TServerUdp.Listen: cannot bind the", SideName(Side), "port", PeerText(Address, Port),
                         Slot->errorString().toStdString());
        delete Slot;
        Slot = nullptr;
        return false;
    }
    // Room for bursts of fragmented requests; the system may grant less.
    Slot->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 1024 * 1024);
    Slot->setSocketOption(QAbstractSocket::SendBufferSizeSocketOption, 1024 * 1024);
    connect(Slot, &QUdpSocket::readyRead, this, [this, Side] { ReadPending(Side); });
    return true;
}

quint16 TServerUdp::Port(TServerSide Side) const
{
    const QUdpSocket* S = Socket(Side);
    return S ? S->localPort() : 0;
}

void TServerUdp::ReadPending(TServerSide Side)
{
    QUdpSocket* S = Socket(Side);
    if (!S)
        return;
    while (S->hasPendingDatagrams()) {
        const QNetworkDatagram Datagram = S->receiveDatagram();
        if (!Datagram.isValid())
            break;
        const QByteArray Data = Datagram.data();
        HandleDatagram(Side, Datagram.senderAddress(), quint16(Datagram.senderPort()),
                       std::string(Data.constData(), std::size_t(Data.size())));
    }
    Flush();
}

void TServerUdp::HandleDatagram(TServerSide Side, const QHostAddress& From, quint16 FromPort,
                                const std::string& Datagram)
{
    const std::string Peer = std::string(SideName(Side)) + " " + PeerText(From, FromPort);
    const TReassemblyResult Result = fIntake.Feed(Peer, Datagram, fClock.elapsed());
    if (Result.Status == TReassemblyStatus::Ignored) {
        ++fIgnored;
        ServerLog::Warning("ignored datagram from", Peer, Result.Why, ServerLog::Excerpt(Datagram, 60));
    } else if (Result.Status == TReassemblyStatus::Complete) {
        Serve(Side, From, FromPort, Result.Id, Result.Payload);
    }
}

void TServerUdp::Serve(TServerSide Side, const QHostAddress& From, quint16 FromPort, const std::string& Id,
                       const std::string& Payload)
{
    const TDispatchResult Result = fDispatcher.Handle(Side, Id, Payload);
    if (!Result.Problem.empty()) {
        ++fIgnored;
        ServerLog::Warning("ignored request from", PeerText(From, FromPort), SideName(Side), ServerLog::Excerpt(Id, 40),
                           Result.Problem, ServerLog::Excerpt(Payload));
        return;
    }
    ++fServed;
    if (Result.Changed)
        ServerLog::Info("applied", Id, ServerLog::Excerpt(Payload), "from", PeerText(From, FromPort));
    else if (ServerLog::Enabled(ServerLog::TLevel::Request))
        ServerLog::Request("served", Id, ServerLog::Excerpt(Payload), "from", PeerText(From, FromPort), "reply of",
                           static_cast<long long>(Result.Payload.size()), "bytes");
    if (!Result.Reply)
        return;
    for (std::string& Datagram : FrameMessage(Id, Result.Payload))
        fOutgoing.push_back(TOutgoing{Side, From, FromPort, std::move(Datagram)});
}

void TServerUdp::Flush()
{
    fFlushScheduled = false;
    std::size_t Written = 0;
    while (!fOutgoing.empty() && Written < BurstBytes) {
        TOutgoing& Next = fOutgoing.front();
        QUdpSocket* S = Socket(Next.Side);
        if (S) {
            const qint64 Sent =
                S->writeDatagram(Next.Datagram.data(), qint64(Next.Datagram.size()), Next.Address, Next.Port);
            if (Sent < 0 && S->error() == QAbstractSocket::TemporaryError)
                break; // the system's buffer is full: try again shortly
            if (Sent < 0)
                ServerLog::Warning("TServerUdp: reply to", PeerText(Next.Address, Next.Port),
                                   "lost:", S->errorString().toStdString());
        }
        Written += Next.Datagram.size();
        fOutgoing.pop_front();
    }
    if (!fOutgoing.empty() && !fFlushScheduled) {
        fFlushScheduled = true;
        QTimer::singleShot(1, this, [this] { Flush(); });
    }
}
