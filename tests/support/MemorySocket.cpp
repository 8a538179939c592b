/*
 * Plays a socket in memory, recording connects and sends for the test to inspect.
 */
#include "tests/support/MemorySocket.h"

namespace TestUtils {

bool TMemorySocket::Connect(const std::string& Address, uint16_t Port)
{
    fConnects.push_back(Address + ":" + std::to_string(Port));
    fConnected = fConnectSucceeds;
    return fConnectSucceeds;
}

int TMemorySocket::Send(const std::string& Text)
{
    // Zero or less is returned as the send's result, and nothing is recorded.
    if (fAccept <= 0)
        return fAccept;
    fSent.push_back(Text);
    return static_cast<int>(Text.size());
}

void TMemorySocket::Deliver(std::string_view Datagram)
{
    // Filled before OnReceive runs, so the handler finds the datagram.
    fIncoming.assign(Datagram);
    if (OnReceive)
        OnReceive(this);
}

} // namespace TestUtils
