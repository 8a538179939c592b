/*
 * Keeps one text record per customer and joins them into a single payload when asked. The table is
 * filled as a whole from a snapshot through Install, or changed one customer at a time through
 * Update; both mark the payload stale. TBackgroundTableBuilder reads such snapshots on its own
 * thread with its own database connection and queues each result back to the thread that created
 * the builder.
 */
#include "server/LCustomerTable_Unit.h"

#include <QObject>

#include "server/LServerFormat_Unit.h"
#include "server/LServerLog_Unit.h"
#include "server/LServerRepository_Unit.h"

std::string CustomerTableRecord(const TCustomerBalance& Balance)
{
    using namespace ServerFormat;
    std::string Out = Balance.Customer.Code;
    for (const std::string& Field : {TableField(Balance.Customer.Name), FormatAmount(Balance.BalanceCents()),
                                     TableField(Balance.Customer.City), TableField(Balance.Customer.Country)}) {
        Out += ';';
        Out += Field;
    }
    return Out;
}

TCustomerTableSnapshot ReadCustomerTable(TServerRepository& Repository)
{
    TCustomerTableSnapshot Out;
    // The count before the rows: a change committed in between makes the table newer than
    // its count, which the next comparison of counts catches, never older.
    const TLookup<std::int64_t> Count = Repository.ChangeCount();
    if (Count.Failed || !Count.Row)
        return Out;
    const TRows<TCustomerBalance> Balances = Repository.CustomerBalances();
    if (!Balances)
        return Out;
    Out.ChangeCount = *Count.Row;
    Out.Records.reserve(Balances->size());
    for (const TCustomerBalance& Balance : *Balances)
        Out.Records.emplace_back(Balance.Customer.Code, CustomerTableRecord(Balance));
    // Set only after both reads have succeeded, so a snapshot with Ok set has its count and its
    // rows.
    Out.Ok = true;
    return Out;
}

void TCustomerTable::Install(const TCustomerTableSnapshot& Snapshot)
{
    fRecords.clear();
    // The hint makes insertion cheap when the records come in key order; another order costs time
    // but gives the same table.
    for (const auto& [Code, Record] : Snapshot.Records)
        fRecords.emplace_hint(fRecords.end(), Code, Record);
    fCount = Snapshot.ChangeCount;
    // A failed snapshot from ReadCustomerTable has no records, so installing it empties the table
    // and leaves it invalid.
    fValid = Snapshot.Ok;
    fPayloadStale = true;
}

void TCustomerTable::Clear()
{
    fValid = false;
    fRecords.clear();
    fPayload.clear();
    fPayload.shrink_to_fit();
    fPayloadStale = true;
}

// No Record means the customer is gone. fValid is left as it was, so an update does not make an
// invalid table valid.
void TCustomerTable::Update(const std::string& Code, const std::optional<std::string>& Record, std::int64_t Count)
{
    if (Record)
        fRecords[Code] = *Record;
    else
        fRecords.erase(Code);
    fCount = Count;
    fPayloadStale = true;
}

const std::string& TCustomerTable::Payload()
{
    // Joining waits until the text is wanted, so a run of updates costs one rebuild. The reference
    // returned is to the member itself, and its text changes with a later rebuild or Clear.
    if (fPayloadStale) {
        std::size_t Size = 0;
        for (const auto& Entry : fRecords)
            Size += Entry.second.size() + 1;
        fPayload.clear();
        fPayload.reserve(Size);
        for (const auto& Entry : fRecords) {
            if (!fPayload.empty())
                fPayload += ';';
            fPayload += Entry.second;
        }
        fPayloadStale = false;
    }
    return fPayload;
}

// Run starts as soon as fThread is constructed, so the members it uses must be declared before
// fThread. fContext belongs to the constructing thread, which needs a running event loop to
// receive the answers.
TBackgroundTableBuilder::TBackgroundTableBuilder(QString Target, QString Password, TDatabaseSettings Settings)
    : fTarget(std::move(Target)), fPassword(std::move(Password)), fSettings([&Settings] {
          // The server's own connection reports the database's outages; this one would
          // repeat them.
          TDatabaseSettings Quiet = Settings;
          Quiet.ReportsOutage = false;
          return Quiet;
      }()),
      fContext(std::make_unique<QObject>()), fThread([this] { Run(); })
{
}

TBackgroundTableBuilder::~TBackgroundTableBuilder()
{
    {
        // Set under the mutex so that the worker cannot miss it between testing its condition and
        // going to sleep.
        std::lock_guard<std::mutex> Lock(fMutex);
        fStop = true;
    }
    fWake.notify_all();
    fThread.join();
    // fContext goes after the thread: answers queued to it and not yet run are dropped.
}

void TBackgroundTableBuilder::Build(TDone Done)
{
    {
        std::lock_guard<std::mutex> Lock(fMutex);
        fJobs.push_back(std::move(Done));
    }
    fWake.notify_one();
}

void TBackgroundTableBuilder::Run()
{
    // Made, used and closed on this thread only.
    TServerRepository Repository;
    for (;;) {
        TDone Done;
        {
            std::unique_lock<std::mutex> Lock(fMutex);
            fWake.wait(Lock, [this] { return fStop || !fJobs.empty(); });
            // Stopping comes before waiting jobs: those still in the queue are dropped and their
            // Done is not called.
            if (fStop)
                break;
            // The job is moved out so that the lock is released before the database is read, and
            // Build need not wait for it.
            Done = std::move(fJobs.front());
            fJobs.pop_front();
        }
        if (fBeforeBuild)
            fBeforeBuild();
        auto Snapshot = std::make_shared<TCustomerTableSnapshot>();
        // The connection stays open between jobs and is opened again when found closed. If that
        // fails, Done still runs, with a snapshot that was never filled.
        if (Repository.IsOpen() || Repository.Open(fTarget, fPassword, fSettings))
            *Snapshot = ReadCustomerTable(Repository);
        else
            ServerLog::Warning("TBackgroundTableBuilder: cannot open the database for the customer table");
        QMetaObject::invokeMethod(
            fContext.get(), [Done = std::move(Done), Snapshot] { Done(*Snapshot); }, Qt::QueuedConnection);
    }
    Repository.Close();
}
