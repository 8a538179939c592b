#include "toolkit/TUdpSocket.h"

#include <poll.h>

#include <QNetworkDatagram>
#include <QPointer>
#include <QTimer>
#include <QUdpSocket>
#include <QVariant>

#include "toolkit/TControls.h"

namespace {

// How often a refused send checks whether the socket can take data again, in ms.
constexpr int cWritableCheckMs = 5;

} // namespace

TUdpSocket::TUdpSocket(QObject* Parent) : QObject(Parent)
{
    fWritableWatch = new QTimer(this);
    fWritableWatch->setInterval(cWritableCheckMs);
    connect(fWritableWatch, &QTimer::timeout, this, &TUdpSocket::CheckWritable);
}

TUdpSocket::~TUdpSocket() { Disconnect(); }

bool TUdpSocket::Connect(const std::string& Address, uint16_t Port)
{
    Disconnect();
    if (Address.empty())
        return false;
    auto* Socket = new QUdpSocket(this);
    fSocket = Socket;
    connect(Socket, &QUdpSocket::readyRead, this, [this, Socket] {
        if (Socket == fSocket)
            ReadPending();
    });
    connect(Socket, &QUdpSocket::connected, this, [this, Socket] {
        if (Socket == fSocket && !fInConnect)
            PeerReady();
    });
    // A numeric address connects at once; a host name is looked up in the background
    // (QHostInfo), so the window never waits on a name server.
    fInConnect = true;
    Socket->connectToHost(ToQString(Address), Port, QIODevice::ReadWrite);
    fInConnect = false;
    if (Socket->state() == QAbstractSocket::ConnectedState)
        ApplyOptions();
    return Connected();
}

bool TUdpSocket::Connected() const
{
    if (!fSocket)
        return false;
    const QAbstractSocket::SocketState State = fSocket->state();
    return State == QAbstractSocket::ConnectedState || State == QAbstractSocket::HostLookupState ||
           State == QAbstractSocket::ConnectingState;
}

int TUdpSocket::Send(const std::string& Text)
{
    if (!fSocket || fSocket->state() != QAbstractSocket::ConnectedState)
        return 0;
    const qint64 Written = fSocket->write(Text.data(), static_cast<qint64>(Text.size()));
    if (Written < 0)
        return -1;
    if (Written == 0 && !Text.empty())
        WatchWritable();
    return static_cast<int>(Written);
}

std::string TUdpSocket::Read() { return fCurrent; }

void TUdpSocket::Disconnect()
{
    fWritableWatch->stop();
    if (!fSocket)
        return;
    QUdpSocket* Old = fSocket;
    fSocket = nullptr;
    disconnect(Old, nullptr, this, nullptr);
    Old->abort();
    // Connect may run inside this socket's own readyRead: delete it once that is over.
    Old->deleteLater();
}

uint16_t TUdpSocket::LocalPort() const { return fSocket ? fSocket->localPort() : 0; }

int TUdpSocket::ReceiveBufferSize() const
{
    return fSocket ? fSocket->socketOption(QAbstractSocket::ReceiveBufferSizeSocketOption).toInt() : 0;
}

void TUdpSocket::ReadPending()
{
    // The socket signals once per pass of the event loop however many datagrams wait:
    // take them all, or a burst of fragments would sit in the system's buffer and
    // overflow it.
    QPointer<TUdpSocket> Self(this);
    QUdpSocket* Socket = fSocket;
    while (Self && Socket == fSocket && Socket->hasPendingDatagrams()) {
        const QNetworkDatagram Datagram = Socket->receiveDatagram();
        if (!Datagram.isValid())
            break;
        const QByteArray Data = Datagram.data();
        fCurrent.assign(Data.constData(), static_cast<size_t>(Data.size()));
        // A copy: the handler may replace or clear OnReceive.
        const auto Handler = OnReceive;
        if (Handler)
            Handler(this);
    }
}

void TUdpSocket::PeerReady()
{
    ApplyOptions();
    const auto Handler = OnCanSend;
    if (Handler)
        Handler(this);
}

void TUdpSocket::ApplyOptions()
{
    fSocket->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, QVariant(cReceiveBufferSize));
    const auto Handler = OnBufferGranted;
    if (Handler)
        Handler(ReceiveBufferSize());
}

void TUdpSocket::WatchWritable()
{
    if (!fWritableWatch->isActive())
        fWritableWatch->start();
}

void TUdpSocket::CheckWritable()
{
    if (!fSocket || fSocket->state() != QAbstractSocket::ConnectedState) {
        fWritableWatch->stop();
        return;
    }
    pollfd Poll{};
    Poll.fd = static_cast<int>(fSocket->socketDescriptor());
    Poll.events = POLLOUT;
    if (::poll(&Poll, 1, 0) <= 0 || !(Poll.revents & POLLOUT))
        return;
    fWritableWatch->stop();
    const auto Handler = OnCanSend;
    if (Handler)
        Handler(this);
}
