// The server's request path: datagrams from a few senders on both ports go through the
// reassembly and the dispatcher, on a fresh small database for every input. Beyond
// crashes and sanitizer reports, it checks that an ignored request changed nothing, that
// table replies keep five fields per row and that statements are balanced RTF.
//
// Input: records separated by the byte 0x1E; the first byte of a record picks the port
// (bit 0: management) and the sender (bits 1-2); the rest is the datagram.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include <QCoreApplication>

#include "server/LRequestDispatcher_Unit.h"
#include "server/LRequestIntake_Unit.h"
#include "server/LServerFormat_Unit.h"
#include "server/LServerLog_Unit.h"
#include "server/LServerRepository_Unit.h"

namespace {

TDataSet SmallData()
{
    TDataSet D;
    D.Customers = {{"1001", "PHARMACIE DU CENTRE", "DOUALA", "CAMEROUN", "note"},
                   {"1002", "PHARMACIE DE L'AMITIÉ", "GAROUA", "CAMEROUN", ""},
                   {"2001", "PHARMACIE DE LA GARE", "LIBREVILLE", "GABON", ""}};
    D.Invoices = {{"FA10001", QDate(2024, 5, 20), "1001", 10000000, 30},
                  {"FA10002", QDate(2024, 2, 1), "1001", 5000000, 30},
                  {"FA10003", QDate(2024, 4, 1), "1002", 3000000, 30},
                  {"FA10004", QDate(2024, 6, 10), "2001", 1000000, 0},
                  {"FA10005", QDate(2024, 5, 1), "1001", 700000, 30}};
    D.Followed = {"FA10001", "FA10002", "FA10003", "FA10004"};
    D.Payments = {{"FA10002", 1, QDate(2024, 3, 1), 2000050, "Virement"},
                  {"FA10003", 1, QDate(2024, 4, 10), 3000000, ""},
                  {"FA10004", 1, QDate(2024, 6, 11), 1200000, "x;y"}};
    return D;
}

void Check(bool Condition)
{
    if (!Condition)
        std::abort();
}

bool IsTableCommand(const std::string& Id)
{
    return Id == "GRILLECLIENTS" || Id == "GRILLEFACTURES" || Id == "GRILLEPAIEMENTS" || Id == "UPDATEGRILLECLIENTS" ||
           Id == "UPDATEGRILLEFACTURES";
}

bool BalancedRtf(const std::string& Rtf)
{
    int Depth = 0;
    for (std::size_t I = 0; I < Rtf.size(); ++I) {
        if (Rtf[I] == '\\')
            ++I;
        else if (Rtf[I] == '{')
            ++Depth;
        else if (Rtf[I] == '}' && --Depth == 0)
            return I + 1 == Rtf.size();
    }
    return false;
}

void CheckReply(const std::string& Id, const TDispatchResult& Result)
{
    if (IsTableCommand(Id) && !Result.Payload.empty()) {
        const std::size_t Fields = ServerFormat::SplitFields(Result.Payload).size();
        const bool Deletion = Id.rfind("UPDATE", 0) == 0 && Result.Payload.size() >= 4 &&
                              Result.Payload.compare(Result.Payload.size() - 4, 4, ";del") == 0;
        Check(Deletion || Fields % 5 == 0);
    }
    if (Id.rfind("RELEVE", 0) == 0 || Id == "LISTEFACTURESECHUESUNESEMAINE")
        Check(Result.Payload.rfind("{\\rtf1\\ansi\\ansicpg1252\\deff0", 0) == 0 && BalancedRtf(Result.Payload));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static QCoreApplication App(*argc, *argv);
    ServerLog::SetSink([](const std::string&) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size)
{
    // The database is made again only after an input changed it: most inputs change nothing.
    static const TDataSet Fixture = SmallData();
    // Never destroyed: Qt's registry of connections may be gone by the time statics are.
    static TServerRepository& Repository = *new TServerRepository;
    static bool Fresh = false;
    if (!Fresh) {
        if (!Repository.Open(QStringLiteral(":memory:")) || !Repository.Import(Fixture))
            std::abort();
        Fresh = true;
    }
    TRequestDispatcher Dispatcher(Repository, [] { return QDate(2024, 6, 15); });
    TRequestIntake Intake(TRequestDispatcher::MaxPayload);

    const std::string_view Input(reinterpret_cast<const char*>(Data), Size);
    std::size_t Start = 0;
    std::int64_t Clock = 0;
    while (Start < Input.size()) {
        std::size_t End = Input.find('\x1E', Start);
        if (End == std::string_view::npos)
            End = Input.size();
        const std::string_view Record = Input.substr(Start, End - Start);
        Start = End + 1;
        if (Record.empty())
            continue;
        const unsigned char Header = static_cast<unsigned char>(Record[0]);
        const TServerSide Side = (Header & 1) ? TServerSide::Gestion : TServerSide::Compta;
        const std::string Peer = std::to_string((Header >> 1) & 3) + (Side == TServerSide::Gestion ? "g" : "c");
        Clock += (Header >> 3) * 5000; // lets partial requests time out now and then
        const TReassemblyResult Message = Intake.Feed(Peer, Record.substr(1), Clock);
        if (Message.Status != TReassemblyStatus::Complete)
            continue;
        const std::string Before = Repository.Dump();
        const TDispatchResult Result = Dispatcher.Handle(Side, Message.Id, Message.Payload);
        if (!Result.Problem.empty()) {
            Check(!Result.Replies() && !Result.Changed);
            Check(Repository.Dump() == Before);
        } else if (Result.Replies()) {
            CheckReply(Message.Id, Result);
        }
        Check(Result.Changed || Repository.Dump() == Before);
        if (Result.Changed)
            Fresh = false;
    }
    return 0;
}
