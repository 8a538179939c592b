// Arbitrary datagram sequences into the channel's receive path. The input is split into
// lines; each line is one datagram from the server, except a line starting with '>', which
// is a request "Id;Payload" queued and pumped first (so that replies meet a last sent Id).
#include <cstdint>
#include <set>
#include <string>
#include <string_view>

#include <QCoreApplication>

#include "comm/lCommunicator_Unit.h"
#include "tests/support/MemorySocket.h"

namespace {

size_t gInputSize = 0;

void CheckReply(const std::string& Id, const std::string& Payload)
{
    // A reply's Id ends at its first ';' and is never the fragment marker; nothing is
    // delivered that was not in the input.
    if (Id.find(';') != std::string::npos || Id == "partiel" || Id.size() + Payload.size() > gInputSize)
        __builtin_trap();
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
        } else {
            Socket.Deliver(Line);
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
