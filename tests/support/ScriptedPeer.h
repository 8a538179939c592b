#pragma once
// A scripted stand-in for both servers on 127.0.0.1: it records every request datagram
// and answers from the tests' fake ledger (customers, invoices, payments, notes), or stays
// silent.
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <QObject>
#include <QUdpSocket>

#include "tests/support/FakeLedger.h"
#include "tests/support/Wait.h"

namespace TestPeer {

enum class TServer {
    Compta,
    Gestion
};

// What the peer serves: the fake ledger, whose replies are built in the servers' field layouts.
using TestLedger::TCustomer;
using TestLedger::TInvoice;
using TestLedger::TPayment;
using TLedger = TestLedger::TFakeLedger;

class TScriptedPeer final : public QObject {
    Q_OBJECT
public:
    explicit TScriptedPeer(TLedger Ledger = TLedger::Sample());

    quint16 Port(TServer Server) const;
    // Writes ./Data/Parametres.ini so that the client finds both servers here.
    void WriteSettings(const std::filesystem::path& File = "Data/Parametres.ini") const;

    // Every datagram received so far, as text, oldest first.
    const std::vector<std::string>& Received(TServer Server) const;
    void ClearReceived();

    // Sends (Id, Payload) to the client's socket of that server as a reply would go: one
    // datagram, or fragments beyond 20000 characters. The client must have sent something
    // to that server before.
    void Send(TServer Server, const std::string& Id, const std::string& Payload);

    // While silent the peer records requests and answers none.
    bool Silent = false;
    // Bytes of a reply sent in one go before the peer lets a millisecond pass, as the server
    // paces its replies; 0 sends each reply at once.
    std::size_t PaceBurstBytes = 0;
    // The client's question for extensions is answered at once, naming none (unless
    // Extensions says otherwise), and is left out of Received: the requests the tests
    // compare are the documented protocol's. How many came is counted here.
    std::string Extensions;
    int ExtensionsAsked = 0;
    TLedger Ledger;
    // Replaces the ledger's answer when it returns a value (nullopt: the ledger answers).
    std::function<std::optional<std::string>(TServer, const std::string& Id, const std::string& Payload)> Override;

    // Told of every datagram as it arrives, before the reply leaves.
    std::function<void(TServer, const std::string& Datagram)> OnDatagram;

    // One raw datagram, as it is (no framing): to the client that last wrote to that
    // server, or to any port of 127.0.0.1 (a stranger's datagram).
    void SendDatagram(TServer Server, const std::string& Datagram);
    void SendDatagramTo(TServer Server, quint16 Port, const std::string& Datagram);

    // Applies the changes of the protocol table to the ledger, as a server would (a payment
    // takes the invoice's next index). Changes get no reply, as the protocol allows (unless
    // the ledger is told to speak the change keys).
    bool ApplyChanges = false;
    // Changes applied so far, per command: the ledger's count.
    std::map<std::string, int>& Applied = Ledger.Applied;

    // Network faults, decided for each request as it arrives and each reply as it leaves.
    // Delay holds the datagram back for FaultDelayMs, so later ones overtake it.
    enum class TFault {
        Deliver,
        Drop,
        Duplicate,
        Delay
    };
    std::function<TFault(TServer, const std::string& Datagram)> RequestFault;
    std::function<TFault(TServer, const std::string& Datagram)> ReplyFault;
    int FaultDelayMs = 400;
    // Each datagram of a reply as it leaves (a fragment or a whole short reply): true loses it
    // on the way.
    std::function<bool(TServer, const std::string& Datagram)> LoseDatagram;

    // The reply the ledger gives (nullopt: no reply), public for the tests' own checks.
    std::optional<std::string> Answer(TServer Server, const std::string& Id, const std::string& Payload) const;

private:
    void ReadPending(TServer Server);
    void Serve(TServer Server, const std::string& Text);
    void Reply(TServer Server, const std::string& Id, const std::string& Payload);
    void SendPaced(TServer Server);
    std::deque<std::string> fPaced[2];
    bool fPaceScheduled[2] = {false, false};
    QUdpSocket& Socket(TServer Server);

    QUdpSocket fCompta;
    QUdpSocket fGestion;
    std::vector<std::string> fReceived[2];
    QHostAddress fClientAddress[2];
    quint16 fClientPort[2] = {0, 0};
};

// Waits, pumping events, until Condition holds or TimeoutMs has passed (the tests' one wait).
using TestUtils::WaitFor;

} // namespace TestPeer
