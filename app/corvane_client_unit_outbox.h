#pragma once
// Hand-over of the changes still queued when the accounting channel is renewed.
#include <string>
#include <utility>
#include <vector>

class TClientCommunicator;

namespace CorvaneClient {

// The requests still queued in Channel that change data on the server (payments, invoices
// followed, notes), as (Id, Payload), oldest first. A refresh hands them to the new channel:
// a payment recorded while the server was unreachable must not be lost with the old one.
std::vector<std::pair<std::string, std::string>> PendingChanges(const TClientCommunicator& Channel);

} // namespace CorvaneClient
