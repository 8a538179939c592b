#pragma once
// An in-memory datagram socket for the channel's tests and fuzzing: what it accepts is
// scripted, what is sent is recorded, and datagrams are delivered by hand. No network.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "toolkit/TUdpSocket.h"

namespace TestUtils {

class TMemorySocket final : public TDatagramSocket {
public:
    bool Connect(const std::string& Address, uint16_t Port) override;
    bool Connected() const override { return fConnected; }
    int Send(const std::string& Text) override;
    std::string Read() override { return fIncoming; }
    // Raises OnReceive with Datagram as the datagram to read.
    void Deliver(std::string_view Datagram);

    bool fConnectSucceeds = true;
    bool fConnected = false;
    int fAccept = 1;                    // > 0 takes whole datagrams, 0 refuses (full), -1 fails
    std::vector<std::string> fConnects; // "address:port" of every Connect
    std::vector<std::string> fSent;     // every datagram taken
    std::string fIncoming;
};

} // namespace TestUtils
