#include "tests/support/ScriptedPeer.h"

#include <algorithm>
#include <fstream>

#include <QDate>
#include <QNetworkDatagram>
#include <QTimer>
#include <QVariant>

#include "wire/lFraming_Unit.h"
#include "wire/lProtocol_Unit.h"
#include "wire/lRecords_Unit.h"
#include "wire/lValues_Unit.h"

namespace TestPeer {

namespace {

int IndexOf(TServer Server) { return Server == TServer::Compta ? 0 : 1; }

std::string Join(const std::vector<std::string>& Fields)
{
    std::string Out;
    for (size_t I = 0; I < Fields.size(); ++I) {
        if (I > 0)
            Out += ';';
        Out += Fields[I];
    }
    return Out;
}

std::string Fields(const TCustomer& C) { return Join({C.Code, C.Name, C.Total, C.City, C.Country}); }
std::string Fields(const TInvoice& I)
{
    return Wire::RowText(Wire::TInvoiceRow{I.Client, I.Number, I.Date, I.Amount, I.Status});
}
std::string Fields(const TPayment& P)
{
    return Wire::RowText(Wire::TPaymentRow{P.Invoice, P.Index, P.Date, P.Amount, P.Note});
}

std::string Pad4(int N)
{
    std::string S = std::to_string(N);
    return std::string(S.size() < 4 ? 4 - S.size() : 0, '0') + S;
}

} // namespace

TLedger TLedger::Sample()
{
    TLedger L;
    L.Customers = {
        {"0001", "DEPOT MEDICAL DU LAC", "12000", "DOUALA", "CAMEROUN"},
        {"0002", "PHARMACIE CENTRALE", "0", "YAOUNDE", "CAMEROUN"},
        {"0003", "Pharmacie des amis", "2500", "BAFOUSSAM", "CAMEROUN"},
        {"0120", "PHARMACIE ESPOIR", "1000", "LIBREVILLE", "GABON"},
    };
    L.Invoices = {
        {"0001", "FA10001", "05/01/2024", "100000", "due"},       {"0001", "FA10002", "20/02/2024", "50000", "partiel"},
        {"0001", "FA10003", "15/03/2024", "30000", "paye"},       {"0001", "FA10004", "01/12/2023", "20000", "surpaye"},
        {"0001", "FA10005", "10/03/2023", "10000", "Non Suivie"}, {"0003", "FA20001", "02/02/2024", "2500", "due"},
    };
    L.Payments = {
        {"FA10003", "1", "16/03/2024", "20000", "cheque"},
        {"FA10003", "2", "20/03/2024", "10000", "virement"},
    };
    L.Notes = {{"0001", "a rappeler;le lundi"}, {"0003", "paie en fin de mois"}};
    L.Proposals = {{"FA10003", "0"}, {"FA20001", "2500"}};
    return L;
}

TLedger TLedger::Generated(int CustomerCount, int InvoiceCount, int PaymentCount)
{
    static const char* kCities[] = {"DOUALA", "YAOUNDE", "BAFOUSSAM", "GAROUA", "KRIBI"};
    static const char* kStatuses[] = {"due", "partiel", "paye", "surpaye"};
    TLedger L;
    for (int C = 1; C <= CustomerCount; ++C)
        L.Customers.push_back(
            {Pad4(C), "PHARMACIE NUMERO " + std::to_string(C), std::to_string(C * 1000), kCities[C % 5], "CAMEROUN"});
    const QDate First(2023, 1, 1);
    std::string Newest;
    for (int I = 0; I < InvoiceCount; ++I) {
        Newest = "FA" + std::to_string(10001 + I);
        const QByteArray Date = First.addDays(I * 3).toString(QStringLiteral("dd/MM/yyyy")).toUtf8();
        L.Invoices.push_back({Pad4(1), Newest, Date.toStdString(), std::to_string(5000 + I * 10), kStatuses[I % 4]});
    }
    for (int P = 1; P <= PaymentCount; ++P)
        L.Payments.push_back({Newest, std::to_string(P), "01/06/2023", std::to_string(100 * P), "versement"});
    return L;
}

TScriptedPeer::TScriptedPeer(TLedger Ledger) : Ledger(std::move(Ledger))
{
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
    std::ofstream Out(File, std::ios::binary | std::ios::trunc);
    Out << "[general]\n"
        << "ComptaServerIP=127.0.0.1\n"
        << "ComptaServerPort=" << Port(TServer::Compta) << "\n"
        << "GestionServerIP=127.0.0.1\n"
        << "GestionServerPort=" << Port(TServer::Gestion) << "\n";
}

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
        if (!fPaceScheduled[I])
            SendPaced(Server);
        return;
    }
    for (const std::string& Text : FrameMessage(Id, Payload))
        Socket(Server).writeDatagram(QByteArray(Text.data(), static_cast<qsizetype>(Text.size())), fClientAddress[I],
                                     fClientPort[I]);
}

void TScriptedPeer::SendPaced(TServer Server)
{
    const int I = IndexOf(Server);
    fPaceScheduled[I] = false;
    std::size_t Sent = 0;
    while (!fPaced[I].empty() && Sent < PaceBurstBytes) {
        const std::string& Text = fPaced[I].front();
        Socket(Server).writeDatagram(QByteArray(Text.data(), static_cast<qsizetype>(Text.size())), fClientAddress[I],
                                     fClientPort[I]);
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
    while (S.hasPendingDatagrams()) {
        const QNetworkDatagram Datagram = S.receiveDatagram();
        const QByteArray Bytes = Datagram.data();
        const std::string Text(Bytes.constData(), static_cast<size_t>(Bytes.size()));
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
    const size_t Semi = Text.find(';');
    const std::string Id = Text.substr(0, Semi);
    const std::string Payload = Semi == std::string::npos ? std::string() : Text.substr(Semi + 1);
    if (ApplyChanges && Server == TServer::Compta && Protocol::IsChange(Id))
        Apply(Id, Payload);
    std::optional<std::string> Answered;
    if (Override)
        Answered = Override(Server, Id, Payload);
    if (!Answered)
        Answered = Answer(Server, Id, Payload);
    if (Answered)
        Reply(Server, Id, *Answered);
}

void TScriptedPeer::Reply(TServer Server, const std::string& Id, const std::string& Payload)
{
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

void TScriptedPeer::Apply(const std::string& Id, const std::string& Payload)
{
    std::vector<std::string> F;
    for (std::string_view Field : Wire::SplitFields(Payload))
        F.emplace_back(Field);
    if (F.size() < 5)
        F.resize(5);
    if (Id == "ADDPAIEMENT") {
        int& Last = fLastIndex[F[0]];
        for (const TPayment& P : Ledger.Payments)
            if (P.Invoice == F[0])
                Last = std::max(Last, std::stoi(P.Index));
        const Wire::TPaymentRequest Payment = Wire::PaymentOf(Payload);
        // Kept in cents and shown in the server's own way, as the server does; tables show
        // the note's ';' as ','.
        const std::optional<int64_t> Cents = Wire::CentsOfExact(Payment.Amount);
        Ledger.Payments.push_back({Payment.Invoice, std::to_string(++Last), Payment.Date,
                                   Cents ? Wire::CentsText(*Cents) : Payment.Amount, Wire::TableField(Payment.Note)});
    } else if (Id == "SUPPRPAIEMENT") {
        std::erase_if(Ledger.Payments, [&](const TPayment& P) { return P.Invoice == F[0] && P.Index == F[1]; });
    } else if (Id == "ADDFACTURE") {
        Ledger.Invoices.push_back({F[2], F[0], F[1], F[4], "due"});
    } else if (Id == "SUPPRFACTURE") {
        std::erase_if(Ledger.Invoices, [&](const TInvoice& I) { return I.Number == F[0]; });
    } else if (Id == "SETNOTECLIENT") {
        Ledger.Notes[F[0]] = Payload.substr(Payload.find(';') + 1);
    }
    ++Applied[Id];
}

std::optional<std::string> TScriptedPeer::Answer(TServer Server, const std::string& Id,
                                                 const std::string& Payload) const
{
    std::vector<std::string> Out;
    if (Server == TServer::Gestion) {
        if (Id != "INFOCOMPTABLEFACTURE")
            return std::nullopt;
        const auto It = Ledger.GestionDetails.find(Payload);
        return It == Ledger.GestionDetails.end() ? std::nullopt : std::optional<std::string>(It->second);
    }
    if (Id == "GRILLECLIENTS") {
        for (const TCustomer& C : Ledger.Customers)
            Out.push_back(Fields(C));
        return Join(Out);
    }
    if (Id == "GRILLEFACTURES") {
        for (const TInvoice& I : Ledger.Invoices)
            if (I.Client == Payload)
                Out.push_back(Fields(I));
        return Join(Out);
    }
    if (Id == "GRILLEPAIEMENTS") {
        for (const TPayment& P : Ledger.Payments)
            if (P.Invoice == Payload)
                Out.push_back(Fields(P));
        return Join(Out);
    }
    if (Id == "PAVEPAIEMENTS") {
        const auto It = Ledger.Proposals.find(Payload);
        return Payload + ";" + (It == Ledger.Proposals.end() ? std::string("0") : It->second);
    }
    if (Id == "GETNOTECLIENT") {
        const auto It = Ledger.Notes.find(Payload);
        return Payload + ";" + (It == Ledger.Notes.end() ? std::string() : It->second);
    }
    if (Id == "UPDATEGRILLECLIENTS") {
        for (const TCustomer& C : Ledger.Customers)
            if (C.Code == Payload)
                return Fields(C);
        return Payload + ";del";
    }
    if (Id == "UPDATEGRILLEFACTURES") {
        for (const TInvoice& I : Ledger.Invoices)
            if (I.Number == Payload)
                return Fields(I);
        return std::string("0000;") + Payload + ";del";
    }
    if (Id == "INFOCOMPTAFACTURE") {
        const auto It = Ledger.ComptaDetails.find(Payload);
        if (It != Ledger.ComptaDetails.end())
            return It->second;
        for (const TInvoice& I : Ledger.Invoices)
            if (I.Number == Payload)
                return Join({I.Client, "x", "PHARMACIE", I.Date, I.Amount, I.Status});
        return std::nullopt;
    }
    if (Id == "RELEVECLIENT" || Id == "RELEVEPAYSVILLE" || Id == "LISTEFACTURESECHUESUNESEMAINE")
        return Ledger.Statement;
    return std::nullopt;
}

} // namespace TestPeer
