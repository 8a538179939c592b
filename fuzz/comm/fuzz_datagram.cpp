// Arbitrary datagram sequences into the channel's receive path. The input is split into
// lines; each line is one datagram from the server, except a line starting with '>', which
// is a request "Id;Payload" queued and pumped first (so that replies meet a last sent Id),
// and a line starting with '@', which moves the reassembler's clock on by the number after
// it (milliseconds). The same datagrams also go straight into a reassembler on that clock:
// a message rebuilt from fragments carries the Id of every fragment it was built from, and
// a message given up is one that fragments announced.
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include <QCoreApplication>

#include "comm/lCommunicator_Unit.h"
#include "tests/support/MemorySocket.h"
#include "wire/lFraming_Unit.h"

namespace {

size_t gInputSize = 0;

void CheckReply(const std::string& Id, const std::string& Payload)
{
    // A reply's Id ends at its first ';' and is never the fragment marker; nothing is
    // delivered that was not in the input.
    if (Id.find(';') != std::string::npos || Id == "partiel" || Id.size() + Payload.size() > gInputSize)
        __builtin_trap();
}

// The Id field of a fragment ("partiel;Index;Count;Id;..."), or nothing for another datagram.
std::optional<std::string> FragmentId(std::string_view Datagram)
{
    if (Datagram.substr(0, 8) != "partiel;")
        return std::nullopt;
    size_t At = 0;
    for (int Field = 0; Field < 3; ++Field) {
        At = Datagram.find(';', At);
        // No field after Count: an empty Id.
        if (At == std::string_view::npos)
            return Field == 2 ? std::optional<std::string>(std::string()) : std::nullopt;
        ++At;
    }
    return std::string(Datagram.substr(At, Datagram.find(';', At) - At));
}

// Feeds Line to the timed reassembler and checks what it says against the fragments fed.
void CheckReassembly(TFragmentReassembler& Reassembler, std::string_view Line, int64_t Now,
                     std::set<std::string>& Announced, std::optional<std::string>& Collecting)
{
    const std::optional<std::string> Id = FragmentId(Line);
    const TReassemblyResult R = Reassembler.Feed(Line, Now);
    if (R.Abandoned && !Announced.contains(*R.Abandoned))
        __builtin_trap();
    if (R.Abandoned && Collecting && *R.Abandoned != *Collecting)
        __builtin_trap();
    // A gap is told by the message's own last fragment.
    if (R.Gap && (!Id || *R.Gap != *Id || Reassembler.Collecting()))
        __builtin_trap();
    if (Id && R.Status != TReassemblyStatus::Ignored)
        Announced.insert(*Id);
    if (Id && R.Status == TReassemblyStatus::Complete && Collecting && !R.Abandoned && *Collecting != *Id)
        __builtin_trap();
    if (Id && R.Status == TReassemblyStatus::Complete && R.Id != *Id)
        __builtin_trap();
    Collecting = Reassembler.Collecting() ? std::optional<std::string>(Reassembler.CollectingId()) : std::nullopt;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static QCoreApplication Application(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    gInputSize = Size;
    const std::string_view Input(reinterpret_cast<const char*>(Data), Size);
    TestUtils::TMemorySocket Socket;
    TClientCommunicator Comm(&Socket, "127.0.0.1", 1, CheckReply, "");
    Comm.OnIncomplete = [](const std::string& Id, bool) {
        if (Id.find(';') != std::string::npos)
            __builtin_trap();
    };
    TFragmentReassembler Timed(100);
    int64_t Now = 0;
    std::set<std::string> Announced;
    std::optional<std::string> Collecting;
    size_t From = 0;
    while (From <= Input.size()) {
        size_t End = Input.find('\n', From);
        if (End == std::string_view::npos)
            End = Input.size();
        const std::string_view Line = Input.substr(From, End - From);
        if (!Line.empty() && Line[0] == '>') {
            const std::string_view Request = Line.substr(1);
            const size_t Sep = Request.find(';');
            const std::string Id(Request.substr(0, Sep));
            const std::string Payload(Sep == std::string_view::npos ? std::string_view() : Request.substr(Sep + 1));
            Comm.SendWithLengthManagement(Payload, Id);
            Comm.SendTick();
        } else if (!Line.empty() && Line[0] == '@') {
            int64_t Step = 0;
            for (const char C : Line.substr(1, 6))
                Step = C >= '0' && C <= '9' ? Step * 10 + (C - '0') : Step;
            Now += Step;
            if (const std::optional<std::string> Expired = Timed.Expire(Now)) {
                if (!Collecting || *Expired != *Collecting)
                    __builtin_trap();
                Collecting.reset();
            }
        } else {
            Socket.Deliver(Line);
            CheckReassembly(Timed, Line, Now, Announced, Collecting);
        }
        From = End + 1;
    }
    // The response-time list stays one entry per answered Id.
    std::set<std::string> Ids;
    for (const std::string& Entry : Comm.ResponseTimes())
        if (!Ids.insert(Entry.substr(0, Entry.find(';'))).second)
            __builtin_trap();
    return 0;
}
