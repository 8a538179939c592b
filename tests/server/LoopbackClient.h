#pragma once
// A scripted client on 127.0.0.1: sends datagrams to a server port and reassembles what
// comes back, pumping the event loop (the server may run in this thread) through the
// tests' one bounded wait.
#include <optional>
#include <string>
#include <vector>

#include <QNetworkDatagram>
#include <QUdpSocket>

#include "tests/support/Wait.h"
#include "wire/lFraming_Unit.h"

class TLoopbackClient final {
public:
    TLoopbackClient() { fSocket.bind(QHostAddress(QHostAddress::LocalHost), 0); }

    void SendDatagram(quint16 Port, const std::string& Datagram)
    {
        fSocket.writeDatagram(Datagram.data(), qint64(Datagram.size()), QHostAddress(QHostAddress::LocalHost), Port);
    }

    void Send(quint16 Port, const std::string& Id, const std::string& Payload)
    {
        for (const std::string& Datagram : FrameMessage(Id, Payload))
            SendDatagram(Port, Datagram);
    }

    // The next whole message, or nothing after TimeoutMs.
    std::optional<TReassemblyResult> Receive(int TimeoutMs = 10000)
    {
        std::optional<TReassemblyResult> Complete;
        TestUtils::WaitFor(
            [&] {
                while (!Complete && fSocket.hasPendingDatagrams()) {
                    const QByteArray Data = fSocket.receiveDatagram().data();
                    ++fDatagrams;
                    fReceived.emplace_back(Data.constData(), std::size_t(Data.size()));
                    TReassemblyResult Result =
                        fReassembler.Feed(std::string_view(Data.constData(), std::size_t(Data.size())));
                    if (Result.Status == TReassemblyStatus::Complete)
                        Complete = std::move(Result);
                }
                return Complete.has_value();
            },
            TimeoutMs);
        return Complete;
    }

    // Sends and waits for the reply; its payload, or "(no reply)".
    std::string Request(quint16 Port, const std::string& Id, const std::string& Payload, int TimeoutMs = 10000)
    {
        Send(Port, Id, Payload);
        const std::optional<TReassemblyResult> Reply = Receive(TimeoutMs);
        if (!Reply)
            return "(no reply)";
        if (Reply->Id != Id)
            return "(reply under " + Reply->Id + ")";
        return Reply->Payload;
    }

    int fDatagrams = 0;
    std::vector<std::string> fReceived; // every datagram, as it came

private:
    QUdpSocket fSocket;
    TFragmentReassembler fReassembler;
};
