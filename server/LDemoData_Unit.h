#pragma once
// Demo data for a fresh database: pharmacies in Cameroon and in the other countries of the
// region, invoices over the last six months and payments in every status. The same options
// always give the same records.
#include <cstdint>

#include <QDate>

#include "server/LServerRepository_Unit.h"

struct TDemoOptions {
    int Customers = 300; // 1 to MaxCustomers
    std::uint64_t Seed = 20240917;
    QDate Today; // invoices and payments lie before it; defaults to today
    // Customer codes have four digits and invoice numbers five: past ProtocolCustomers the
    // data is a stress case, its further customers with five-digit codes and invoice
    // numbers beyond the protocol's, numbered after those of the four-digit customers.
    static constexpr int ProtocolCustomers = 10000;
    static constexpr int MaxCustomers = 100000;
};

TDataSet MakeDemoData(const TDemoOptions& Options);
