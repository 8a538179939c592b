#pragma once
// The UDP socket component of our toolkit layer: one datagram socket connected to one
// peer. Events are raised on the GUI thread. TDatagramSocket is the seam that the
// communicator works through, so that tests and fuzzing can stand in for the network.
//
// TUdpSocket reads its socket on a thread of its own into a queue, which the GUI thread
// takes whole on its next pass: a window busy for a moment leaves the datagrams waiting in
// the queue instead of overflowing the system's buffer. With a receive stage (the
// channel's reassembly), the thread hands each datagram to the stage instead, and the GUI
// thread collects what the stage made of them: whole messages.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include <QObject>

// Work done where datagrams are read, before the GUI thread sees them. Take gets each
// datagram in order of arrival, on the socket's reading thread when it has one, and returns
// true when the owner should hear of it; the owner collects what the stage made from its
// OnReceive, on the GUI thread. The stage guards what the two threads share.
class TReceiveStage {
public:
    virtual ~TReceiveStage() = default;
    virtual bool Take(std::string_view Datagram) = 0;
    // The socket was renewed: what was made of the old socket's datagrams and not yet
    // collected goes with it.
    virtual void Discard() = 0;
};

class TDatagramSocket {
public:
    virtual ~TDatagramSocket() = default;

    // Creates a datagram socket whose peer is (Address, Port); the local port is left to
    // the system. Closes the previous socket first. True when the socket is set up (false for
    // an empty address); a host name is resolved in the background, and until then Send
    // accepts nothing.
    virtual bool Connect(const std::string& Address, uint16_t Port) = 0;
    // True from a successful Connect until the socket is closed or its host name cannot
    // be resolved.
    virtual bool Connected() const = 0;
    // Sends Text as one datagram to the peer. Returns the bytes accepted: the whole length,
    // 0 when the socket cannot take it now (it raises OnCanSend later), or -1 when the send
    // failed.
    virtual int Send(const std::string& Text) = 0;
    // The datagram that raised the current OnReceive event (empty with a receive stage).
    virtual std::string Read() = 0;
    // Has the socket give every datagram to Stage on the thread that reads it, and raise
    // OnReceive only when Take asks for it; none: OnReceive for every datagram again. False
    // when the socket reads on the GUI thread: its owner then feeds the stage from
    // OnReceive itself.
    virtual bool SetReceiveStage(const std::shared_ptr<TReceiveStage>& Stage)
    {
        (void)Stage;
        return false;
    }

    // Raised once per arriving datagram.
    std::function<void(TDatagramSocket*)> OnReceive;
    // Raised when the socket can take data again: after a refused send, and once the peer
    // is set up after a host-name lookup.
    std::function<void(TDatagramSocket*)> OnCanSend;
};

class QUdpSocket;
class QTimer;

class TUdpSocket final : public QObject, public TDatagramSocket {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TUdpSocket)
public:
    // Receive buffer asked of the system, in bytes: room for a burst of fragments (a
    // statement of a few hundred kilobytes). The system may grant less.
    static constexpr int cReceiveBufferSize = 4 * 1024 * 1024;
    // Bytes that may wait for the GUI thread; past it datagrams are dropped (and counted).
    static constexpr std::size_t cMaxQueuedBytes = 64 * 1024 * 1024;

    explicit TUdpSocket(QObject* Parent = nullptr);
    ~TUdpSocket() override;

    bool Connect(const std::string& Address, uint16_t Port) override;
    bool Connected() const override;
    int Send(const std::string& Text) override;
    std::string Read() override;
    // The stage is shared with the reading thread, which ends before the stage is let go.
    bool SetReceiveStage(const std::shared_ptr<TReceiveStage>& Stage) override;

    void Disconnect();
    // Local port of the socket, 0 when there is none.
    uint16_t LocalPort() const;
    // Receive buffer the system granted, in bytes; 0 when there is no socket.
    int ReceiveBufferSize() const;
    // Receive buffer asked of the system by the next Connect (tests ask a small one).
    void SetReceiveBufferAsked(int Bytes) { fReceiveBufferAsked = Bytes; }
    // Datagrams dropped because the queue for the GUI thread was full.
    std::uint64_t Dropped() const;
    // Raised with the receive buffer granted, once the socket's options are set (at once
    // for a numeric address, after the lookup for a host name): the system may grant less
    // than asked, and a smaller buffer loses bursts while the window is busy.
    std::function<void(int Granted)> OnBufferGranted;

private:
    struct TDrain;
    void StartDrain();
    void StopDrain();
    void Deliver(std::uint64_t Generation);
    void PeerReady();
    void WatchWritable();
    void CheckWritable();
    void ApplyOptions();

    QUdpSocket* fSocket = nullptr;
    QTimer* fWritableWatch = nullptr;
    std::string fCurrent;
    bool fInConnect = false;
    int fReceiveBufferAsked = cReceiveBufferSize;
    std::unique_ptr<TDrain> fDrain;
    std::shared_ptr<TReceiveStage> fStage;
    // Counts the sockets: a delivery queued for an earlier one is dropped.
    std::uint64_t fGeneration = 0;
    std::uint64_t fDroppedBefore = 0; // by earlier sockets
};
