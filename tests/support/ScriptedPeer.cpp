/*
 * Plays both servers over two loopback UDP sockets, driven by the Qt event loop, so nothing
 * arrives or leaves on a timer unless the test pumps events. A datagram goes from ReadPending to
 * Serve, which picks an answer, then to Reply, which may apply a fault, and to Send, which frames
 * it and writes it. Per-server state sits in two-element arrays indexed by IndexOf. Replies go to
 * whichever address last wrote to that server.
 */
#include "tests/support/ScriptedPeer.h"

#include <fstream>

#include <QNetworkDatagram>
#include <QTimer>
#include <QVariant>

#include "wire/lFraming_Unit.h"
#include "wire/lProtocol_Unit.h"

namespace TestPeer {

namespace {

int IndexOf(TServer Server) { return Server == TServer::Compta ? 0 : 1; }

} // namespace

TScriptedPeer::TScriptedPeer(TLedger Ledger) : Ledger(std::move(Ledger))
{
    // Port 0 lets the system pick a free port, so tests running side by side don't collide; Port()
    // tells which one it got.
    fCompta.bind(QHostAddress::LocalHost, 0);
    fGestion.bind(QHostAddress::LocalHost, 0);
    // Room for a burst of fragments, so that a test sending a long message loses none.
    for (QUdpSocket* S : {&fCompta, &fGestion})
        S->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, QVariant(4 * 1024 * 1024));
    connect(&fCompta, &QUdpSocket::readyRead, this, [this] { ReadPending(TServer::Compta); });
    connect(&fGestion, &QUdpSocket::readyRead, this, [this] { ReadPending(TServer::Gestion); });
}

quint16 TScriptedPeer::Port(TServer Server) const
{
    return Server == TServer::Compta ? fCompta.localPort() : fGestion.localPort();
}

void TScriptedPeer::WriteSettings(const std::filesystem::path& File) const
{
    // The stream creates the file but not its folder, which must already exist.
    std::ofstream Out(File, std::ios::binary | std::ios::trunc);
    Out << "[general]\n"
        << "ComptaServerIP=127.0.0.1\n"
        << "ComptaServerPort=" << Port(TServer::Compta) << "\n"
        << "GestionServerIP=127.0.0.1\n"
        << "GestionServerPort=" << Port(TServer::Gestion) << "\n";
}

// The reference is to the live list: later datagrams extend it and ClearReceived empties it.
const std::vector<std::string>& TScriptedPeer::Received(TServer Server) const { return fReceived[IndexOf(Server)]; }

void TScriptedPeer::ClearReceived()
{
    fReceived[0].clear();
    fReceived[1].clear();
}

QUdpSocket& TScriptedPeer::Socket(TServer Server) { return Server == TServer::Compta ? fCompta : fGestion; }

void TScriptedPeer::Send(TServer Server, const std::string& Id, const std::string& Payload)
{
    const int I = IndexOf(Server);
    // Long replies leave in fragments, as the servers send them.
    if (PaceBurstBytes > 0) {
        for (std::string& Text : FrameMessage(Id, Payload))
            fPaced[I].push_back(std::move(Text));
        // If a timer is already pending, the new datagrams just wait their turn behind the queued
        // ones, which keeps the order and the pace.
        if (!fPaceScheduled[I])
            SendPaced(Server);
        return;
    }
    for (const std::string& Text : FrameMessage(Id, Payload))
        if (!LoseDatagram || !LoseDatagram(Server, Text))
            Socket(Server).writeDatagram(QByteArray(Text.data(), static_cast<qsizetype>(Text.size())),
                                         fClientAddress[I], fClientPort[I]);
}

void TScriptedPeer::SendPaced(TServer Server)
{
    const int I = IndexOf(Server);
    fPaceScheduled[I] = false;
    std::size_t Sent = 0;
    // The limit is tested before each datagram, so a burst may overshoot by part of one: with a
    // limit of 1000 and datagrams of 600 bytes, two leave (1200). Lost datagrams count towards it
    // too.
    while (!fPaced[I].empty() && Sent < PaceBurstBytes) {
        const std::string& Text = fPaced[I].front();
        if (!LoseDatagram || !LoseDatagram(Server, Text))
            Socket(Server).writeDatagram(QByteArray(Text.data(), static_cast<qsizetype>(Text.size())),
                                         fClientAddress[I], fClientPort[I]);
        Sent += Text.size();
        fPaced[I].pop_front();
    }
    if (!fPaced[I].empty()) {
        fPaceScheduled[I] = true;
        QTimer::singleShot(1, this, [this, Server] { SendPaced(Server); });
    }
}

void TScriptedPeer::SendDatagram(TServer Server, const std::string& Datagram)
{
    const int I = IndexOf(Server);
    Socket(Server).writeDatagram(QByteArray(Datagram.data(), static_cast<qsizetype>(Datagram.size())),
                                 fClientAddress[I], fClientPort[I]);
}

void TScriptedPeer::SendDatagramTo(TServer Server, quint16 Port, const std::string& Datagram)
{
    Socket(Server).writeDatagram(QByteArray(Datagram.data(), static_cast<qsizetype>(Datagram.size())),
                                 QHostAddress::LocalHost, Port);
}

void TScriptedPeer::ReadPending(TServer Server)
{
    const int I = IndexOf(Server);
    QUdpSocket& S = Socket(Server);
    // Drains the socket, since Qt may not signal readyRead again while a datagram is left unread.
    while (S.hasPendingDatagrams()) {
        const QNetworkDatagram Datagram = S.receiveDatagram();
        const QByteArray Bytes = Datagram.data();
        const std::string Text(Bytes.constData(), static_cast<size_t>(Bytes.size()));
        // Handled before recording, OnDatagram and the request faults, and answered through Send
        // directly, so Override and ReplyFault don't see it either; LoseDatagram still does.
        if (Server == TServer::Compta && Text.starts_with("EXTENSIONS;")) {
            fClientAddress[I] = Datagram.senderAddress();
            fClientPort[I] = static_cast<quint16>(Datagram.senderPort());
            ++ExtensionsAsked;
            if (!Silent)
                Send(Server, "EXTENSIONS", Extensions);
            continue;
        }
        fReceived[I].push_back(Text);
        fClientAddress[I] = Datagram.senderAddress();
        fClientPort[I] = static_cast<quint16>(Datagram.senderPort());
        if (OnDatagram)
            OnDatagram(Server, Text);
        if (Silent)
            continue;
        switch (RequestFault ? RequestFault(Server, Text) : TFault::Deliver) {
        case TFault::Deliver: Serve(Server, Text); break;
        case TFault::Drop: break;
        case TFault::Duplicate:
            Serve(Server, Text);
            Serve(Server, Text);
            break;
        case TFault::Delay:
            // Text is captured by copy because the loop moves on, and Silent is checked again
            // because the test may have set it during the delay.
            QTimer::singleShot(FaultDelayMs, this, [this, Server, Text] {
                if (!Silent)
                    Serve(Server, Text);
            });
            break;
        }
    }
}

void TScriptedPeer::Serve(TServer Server, const std::string& Text)
{
    // Only the first semicolon splits: "A;b;c" gives Id "A" and Payload "b;c". Without one, the
    // whole text is the Id and the payload is empty.
    const size_t Semi = Text.find(';');
    const std::string Id = Text.substr(0, Semi);
    const std::string Payload = Semi == std::string::npos ? std::string() : Text.substr(Semi + 1);
    const bool Change = Server == TServer::Compta && Protocol::IsChange(Id);
    std::optional<std::string> Outcome;
    // The ledger changes before Override is asked, so an overridden reply doesn't undo the change,
    // and a duplicated request is handed to the ledger twice.
    if (ApplyChanges && Change)
        Outcome = Ledger.Handle(Id, Payload);
    std::optional<std::string> Answered;
    if (Override)
        Answered = Override(Server, Id, Payload);
    if (!Answered)
        Answered = Change ? Outcome : Answer(Server, Id, Payload);
    if (Answered)
        Reply(Server, Id, *Answered);
}

void TScriptedPeer::Reply(TServer Server, const std::string& Id, const std::string& Payload)
{
    // The fault is decided once on the whole unframed reply, whereas LoseDatagram later judges
    // each fragment.
    switch (ReplyFault ? ReplyFault(Server, Id + ";" + Payload) : TFault::Deliver) {
    case TFault::Deliver: Send(Server, Id, Payload); break;
    case TFault::Drop: break;
    case TFault::Duplicate:
        Send(Server, Id, Payload);
        Send(Server, Id, Payload);
        break;
    case TFault::Delay:
        QTimer::singleShot(FaultDelayMs, this, [this, Server, Id, Payload] { Send(Server, Id, Payload); });
        break;
    }
}

std::optional<std::string> TScriptedPeer::Answer(TServer Server, const std::string& Id,
                                                 const std::string& Payload) const
{
    return Server == TServer::Gestion ? Ledger.ReadGestion(Id, Payload) : Ledger.Read(Id, Payload);
}

} // namespace TestPeer
