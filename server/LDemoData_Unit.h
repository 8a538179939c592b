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
    QDate Today;                               // invoices and payments lie before it; defaults to today
    static constexpr int MaxCustomers = 10000; // customer codes have four digits
};

TDataSet MakeDemoData(const TDemoOptions& Options);
