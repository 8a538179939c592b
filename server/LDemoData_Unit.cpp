/*
 * Builds a whole data set in memory from one seeded generator: customers first, each with draft
 * invoices, then the drafts sorted and numbered, then payments for most of them. A single TRandom
 * is handed by reference through every helper, and each draw moves it on. The order and number of
 * draws are therefore part of the result: one draw added, removed or moved changes the records
 * made after it for the same seed. The same holds for the length and order of the name tables.
 */
#include "server/LDemoData_Unit.h"

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace {

// SplitMix64: small, fast and the same on every platform and standard library.
class TRandom final {
public:
    explicit TRandom(std::uint64_t Seed) : fState(Seed) { }

    // The state is a plain counter with an odd step, so it passes through all 2^64 values before
    // repeating; the shifts and multiplications scatter it. Unsigned overflow wraps by definition,
    // which the method relies on.
    std::uint64_t Next()
    {
        std::uint64_t Z = (fState += 0x9E3779B97F4A7C15ULL);
        Z = (Z ^ (Z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        Z = (Z ^ (Z >> 27)) * 0x94D049BB133111EBULL;
        return Z ^ (Z >> 31);
    }
    // Uniform in [Low, High].
    std::int64_t Between(std::int64_t Low, std::int64_t High)
    {
        // High must not be below Low: with High one less, the divisor would be zero. One draw is
        // used even when both are equal. A plain remainder gives the same value everywhere, which
        // std::uniform_int_distribution does not promise.
        return Low + static_cast<std::int64_t>(Next() % static_cast<std::uint64_t>(High - Low + 1));
    }
    // True with the given chance in percent.
    bool Chance(int Percent) { return Between(0, 99) < Percent; }
    // The array's length is deduced, so a table can grow without a count to keep in step. An entry
    // listed several times is drawn that much more often.
    template <class T, std::size_t N> const T& Pick(const T (&Items)[N]) { return Items[Next() % N]; }

private:
    std::uint64_t fState;
};

struct TTown {
    const char* Country;
    const char* City;
    // A share relative to the sum of all weights, which need not be a round figure: the table adds
    // up to 998, so DOUALA with 300 comes up about three times in ten.
    int Weight;
};

// Towns and countries in capitals without accents, as the statement keys compare them.
const TTown Towns[] = {
    {"CAMEROUN", "DOUALA", 300},        {"CAMEROUN", "YAOUNDE", 250},     {"CAMEROUN", "BAFOUSSAM", 30},
    {"CAMEROUN", "GAROUA", 22},         {"CAMEROUN", "BAMENDA", 22},      {"CAMEROUN", "MAROUA", 18},
    {"CAMEROUN", "NGAOUNDERE", 16},     {"CAMEROUN", "BERTOUA", 12},      {"CAMEROUN", "KRIBI", 12},
    {"CAMEROUN", "LIMBE", 12},          {"CAMEROUN", "BUEA", 10},         {"CAMEROUN", "EBOLOWA", 10},
    {"CAMEROUN", "KUMBA", 10},          {"CAMEROUN", "EDEA", 12},         {"CAMEROUN", "DSCHANG", 10},
    {"CAMEROUN", "NKONGSAMBA", 8},      {"CAMEROUN", "FOUMBAN", 6},       {"GABON", "LIBREVILLE", 45},
    {"GABON", "PORT-GENTIL", 18},       {"GABON", "FRANCEVILLE", 10},     {"GABON", "OYEM", 6},
    {"CONGO", "BRAZZAVILLE", 35},       {"CONGO", "POINTE-NOIRE", 25},    {"CONGO", "DOLISIE", 6},
    {"TCHAD", "N'DJAMENA", 30},         {"TCHAD", "MOUNDOU", 8},          {"TCHAD", "ABECHE", 5},
    {"CENTRAFRIQUE", "BANGUI", 22},     {"CENTRAFRIQUE", "BERBERATI", 4}, {"GUINEE EQUATORIALE", "MALABO", 14},
    {"GUINEE EQUATORIALE", "BATA", 10},
};

const char* const DoualaQuarters[] = {
    "AKWA",   "BONANJO", "BONAPRISO", "DEIDO",        "BONABERI",          "NEW BELL", "BEPANDA", "MAKEPE",
    "LOGPOM", "NDOKOTI", "KOTTO",     "BONAMOUSSADI", "CITE DES PALMIERS", "NDOGBONG", "PK 14"};
const char* const YaoundeQuarters[] = {"BASTOS",     "MVOG-MBI",  "ESSOS",  "MOKOLO",      "NLONGKAK",
                                       "BIYEM-ASSI", "EMANA",     "MVAN",   "NGOA-EKELLE", "ETOUDI",
                                       "MIMBOMAN",   "OMNISPORT", "TSINGA", "ELIG-EDZOA",  "NKOLBISSON"};

// PHARMACIE fills four of the seven places on purpose of frequency: it is drawn four times in
// seven.
const char* const Kinds[] = {"PHARMACIE",        "PHARMACIE", "PHARMACIE",         "PHARMACIE",
                             "GRANDE PHARMACIE", "OFFICINE",  "PHARMACIE CENTRALE"};

// Some carry accented capitals: names are UTF-8 and the statements must show them right.
const char* const Qualifiers[] = {
    "DU CENTRE",        "DE LA GARE",    "DU MARCHE",      "DE LA PAIX",    "SAINTE ANNE",
    "SAINT JOSEPH",     "SAINT PAUL",    "DES PALMIERS",   "DE L'ESPOIR",   "DU PORT",
    "DE LA CATHEDRALE", "DU LYCEE",      "DE L'AVENIR",    "DU ROND-POINT", "LA CONFIANCE",
    "LA GRACE",         "DU BONHEUR",    "DE LA SANTE",    "DU PLATEAU",    "DE LA VICTOIRE",
    "DE L'AMITIÉ",      "NOTRE-DAME",    "DES COCOTIERS",  "DU BOULEVARD",  "DE LA RÉUNIFICATION",
    "DU CARREFOUR",     "DES FLEURS",    "MODERNE",        "DE LA MAIRIE",  "DE L'HÔPITAL",
    "DU STADE",         "DE LA RIVIERE", "SAINTE THÉRÈSE", "DE LA POSTE",   "BELLE VUE",
    "DE LA COLLINE",    "DU GOLF",       "DE L'ETOILE",    "SAINTE MARIE",  "SAINT LUC",
    "DU BON BERGER",    "EMMANUEL",      "LA FONTAINE",    "DES ROSES",     "DU SOLEIL",
    "DE LA PROVIDENCE", "BETHESDA",      "DE LA CITE",     "DES MANGUIERS", "DU CHATEAU",
    "DE L'UNITÉ",       "SAINT MICHEL",  "DE LA MISSION",  "DU LAC",        "LES ACACIAS"};

const char* const Surnames[] = {"MBARGA", "NGONO",    "ATANGANA", "FOTSO", "KAMGA",   "TCHOUA", "ESSOMBA",
                                "NJOYA",  "ONANA",    "EYENGA",   "BELLO", "NDJOCK",  "MOUSSA", "NKOULOU",
                                "EKANE",  "DIKONGUE", "MVONDO",   "ABENA", "OWONA",   "TAGNE",  "BIYA",
                                "NDONGO", "MOUKOKO",  "ELLA",     "OBAME", "MABIALA", "NGUEMA"};

const char* const CustomerNotes[] = {"Paie par virement en fin de mois",
                                     "Relance téléphonique faite",
                                     "Préfère être contacté le matin",
                                     "Litige sur une livraison en cours",
                                     "Bon payeur",
                                     "Demande des relevés mensuels",
                                     "Changement de gérant récent",
                                     "Paiements groupés en début de mois"};

const char* const PaymentNotes[] = {"Virement BICEC",
                                    "Virement Afriland",
                                    "Virement SGBC",
                                    "Espèces",
                                    "Orange Money",
                                    "MTN Mobile Money",
                                    "Chèque Ecobank",
                                    "Chèque UBA",
                                    "Effet à 30 jours",
                                    "",
                                    ""};

// Draws a town in proportion to its weight by walking the table and taking each weight off the
// draw. A draw of 560 loses 300 for DOUALA and 250 for YAOUNDE, and the 10 left is below 30, so
// BAFOUSSAM is returned.
const TTown& PickTown(TRandom& Random)
{
    int Total = 0;
    for (const TTown& Town : Towns)
        Total += Town.Weight;
    std::int64_t Draw = Random.Between(0, Total - 1);
    for (const TTown& Town : Towns) {
        if (Draw < Town.Weight)
            return Town;
        Draw -= Town.Weight;
    }
    // Not reached while the draw stays below Total; it gives the function a value on every path.
    return Towns[0];
}

// Takes three draws whatever the town: qualifier, kind, then either a quarter or the choice to add
// the city. Names may repeat; the caller deals with that.
std::string MakeName(TRandom& Random, const TTown& Town)
{
    // One draw at a time, in the order the data was first made with: the operands of + are
    // not sequenced, and two compilers gave two sets of names.
    const char* const Qualifier = Random.Pick(Qualifiers);
    const char* const Kind = Random.Pick(Kinds);
    std::string Name = std::string(Kind) + " " + Qualifier;
    const std::string City = Town.City;
    if (City == "DOUALA")
        Name += std::string(" ") + Random.Pick(DoualaQuarters);
    else if (City == "YAOUNDE")
        Name += std::string(" ") + Random.Pick(YaoundeQuarters);
    else if (Random.Chance(50))
        Name += " " + City;
    return Name;
}

// Pads on the left with zeros and does not shorten: 42 at width 7 gives "0000042", and 12345 at
// width 4 stays whole. Value must not be negative, or the zeros would land before the sign.
std::string Digits(std::int64_t Value, int Width)
{
    std::string Text = std::to_string(Value);
    while (static_cast<int>(Text.size()) < Width)
        Text.insert(Text.begin(), '0');
    return Text;
}

std::string PaymentNote(TRandom& Random)
{
    std::string Note = Random.Pick(PaymentNotes);
    // A byte comparison of UTF-8 text, so the accent must be encoded here as it is in
    // PaymentNotes.
    if (Note.rfind("Chèque", 0) == 0)
        Note += " n° " + Digits(Random.Between(1, 9999999), 7);
    return Note;
}

// Payments of one invoice whose sum is Total, spread between the invoice date and Today.
void AddPayments(TRandom& Random, TDataSet& Data, const TInvoice& Invoice, std::int64_t Total, int Count,
                 const QDate& Today)
{
    // Held at zero so that Between never gets a High below its Low, should an invoice be dated
    // after Today.
    const qint64 Span = std::max<qint64>(0, Invoice.Date.daysTo(Today));
    std::vector<qint64> Offsets;
    for (int I = 0; I < Count; ++I)
        Offsets.push_back(Random.Between(0, Span));
    // Sorted before any payment is made, so that a higher Index never has an earlier date. Two
    // payments may fall on the same day.
    std::sort(Offsets.begin(), Offsets.end());
    std::int64_t Left = Total;
    for (int I = 0; I < Count; ++I) {
        std::int64_t Amount = Left;
        if (I + 1 < Count) {
            // Round sums of francs, the last payment settles the rest to the cent.
            Amount = Random.Between(1, std::max<std::int64_t>(1, Left / 100000 * 2 / (Count - I))) * 100000;
            // Leaves at least one franc for the last payment. With 100000 cents left and two
            // payments to make, the draw can only be 100000; it is cut to 99900 and the last
            // payment is 100.
            Amount = std::min(Amount, Left - 100);
        }
        Left -= Amount;
        TPayment Payment;
        Payment.InvoiceNumber = Invoice.Number;
        Payment.Index = I + 1;
        Payment.Date = Invoice.Date.addDays(Offsets[std::size_t(I)]);
        Payment.AmountCents = Amount;
        Payment.Note = PaymentNote(Random);
        Data.Payments.push_back(std::move(Payment));
    }
}

} // namespace

TDataSet MakeDemoData(const TDemoOptions& Options)
{
    TRandom Random(Options.Seed);
    // Without a valid Today the dates follow the clock, so the same seed gives other dates on
    // another day.
    const QDate Today = Options.Today.isValid() ? Options.Today : QDate::currentDate();
    // The lower bound also keeps the division just below from dividing by zero.
    const int CustomerCount = std::clamp(Options.Customers, 1, TDemoOptions::MaxCustomers);
    TDataSet Data;

    // Invoice numbers have five digits from 10000: keep the total below that range.
    const int MaxInvoices = std::clamp(89000 / CustomerCount, 2, 10);

    std::set<std::string> Names;
    // An invoice waiting for its number, which can be given only once all customers' invoices are
    // sorted together.
    struct TDraft {
        TInvoice Invoice;
        // Random rank among invoices of one day. Without it they would compare equal, and
        // std::sort may leave equal elements in a different order on each library.
        std::int64_t Order;
        bool Beyond = false; // of a customer past the protocol's codes
    };
    std::vector<TDraft> Drafts;
    for (int I = 0; I < CustomerCount; ++I) {
        const TTown& Town = PickTown(Random);
        TCustomer Customer;
        // Codes start at 1000 and wrap: index 8999 gives "9999", 9000 gives "0000" and 9999 gives
        // "0999". From index 10000 on the index itself is the code, so no two customers share one.
        Customer.Code = I < TDemoOptions::ProtocolCustomers ? Digits((1000 + I) % 10000, 4) : Digits(I, 5);
        Customer.City = Town.City;
        Customer.Country = Town.Country;
        Customer.Name = MakeName(Random, Town);
        // Up to five new names are tried for the same town; if the last is taken too, the
        // customer's code is added to tell them apart.
        for (int Try = 0; Try < 5 && Names.count(Customer.Name); ++Try)
            Customer.Name = MakeName(Random, Town);
        if (Names.count(Customer.Name))
            Customer.Name += " " + Customer.Code;
        Names.insert(Customer.Name);
        // A quarter of the customers get a note: about 10 in 100 a contact, 15 in 100 a remark.
        if (Random.Chance(25)) {
            Customer.Note = Random.Chance(40) ? std::string("Contact : Dr ") + Random.Pick(Surnames)
                                              : std::string(Random.Pick(CustomerNotes));
        }
        // Drawn once per customer and shared by all of its invoices: about 80 % have 30 days, 10 %
        // have 45 and 10 % have 60.
        const int Terms = Random.Chance(80) ? 30 : Random.Chance(50) ? 45 : 60;
        // The ceiling is 10 up to 8900 customers and 4 at 20000; above 44500 it is held at 2, so
        // every customer then has exactly two invoices.
        const int Count = static_cast<int>(Random.Between(2, MaxInvoices));
        for (int K = 0; K < Count; ++K) {
            TDraft Draft;
            Draft.Invoice.CustomerCode = Customer.Code;
            Draft.Invoice.Date = Today.addDays(-Random.Between(0, 182));
            // Amounts in whole francs, from 25 000 to 2 500 000, multiples of 5.
            Draft.Invoice.AmountCents = Random.Between(5000, 500000) * 5 * 100;
            Draft.Invoice.TermsDays = Terms;
            // The shift drops one bit so that the value fits a signed 64-bit integer without
            // turning negative.
            Draft.Order = static_cast<std::int64_t>(Random.Next() >> 1);
            Draft.Beyond = I >= TDemoOptions::ProtocolCustomers;
            Drafts.push_back(std::move(Draft));
        }
        // Moved only after the invoice loop, which still reads the customer's code.
        Data.Customers.push_back(std::move(Customer));
    }

    // Numbers grow with the date, with small gaps (cancelled or other customers' invoices);
    // the four-digit customers' first, so that their numbers stay in the protocol's range.
    std::sort(Drafts.begin(), Drafts.end(), [](const TDraft& A, const TDraft& B) {
        // When the two differ, B.Beyond being true means A has a four-digit code and goes first.
        if (A.Beyond != B.Beyond)
            return B.Beyond;
        return A.Invoice.Date != B.Invoice.Date ? A.Invoice.Date < B.Invoice.Date : A.Order < B.Order;
    });
    // Gaps are made only if a step of 2 for every invoice still fits: 44499 drafts end at 98998 at
    // most. Without gaps, 10000 four-digit customers with at most 8 invoices each end at 90000 or
    // below.
    const bool Gaps = Drafts.size() * 2 < 89000;
    std::int64_t Number = 10000;
    for (TDraft& Draft : Drafts) {
        // Moved on before use, so the first number is 10001 or 10002.
        Number += Gaps ? Random.Between(1, 2) : 1;
        Draft.Invoice.Number = "FA" + std::to_string(Number);
        TInvoice& Invoice = Draft.Invoice;
        Data.Invoices.push_back(Invoice);

        // Most invoices are followed; some are left for the user to add.
        if (!Random.Chance(82))
            continue;
        // Payments are made for followed invoices only; the others have left the loop by now.
        Data.Followed.push_back(Invoice.Number);
        const qint64 Age = Invoice.Date.daysTo(Today);
        // One draw settles the invoice's fate by consecutive bands. For an age over 60 days, 0 to
        // 54 is paid in full, 55 to 64 overpaid, 65 to 89 paid in part, and 90 to 99 has no
        // payment.
        const int Draw = static_cast<int>(Random.Between(0, 99));
        // Older invoices are more often settled.
        const int PaidShare = Age > 60 ? 55 : Age > 30 ? 35 : 15;
        if (Draw < PaidShare) {
            AddPayments(Random, Data, Invoice, Invoice.AmountCents, static_cast<int>(Random.Between(1, 3)), Today);
        } else if (Draw < PaidShare + 10) {
            // From 1000 to 50000 francs too much, in cents.
            const std::int64_t Excess = Random.Between(1, 50) * 1000 * 100;
            AddPayments(Random, Data, Invoice, Invoice.AmountCents + Excess, static_cast<int>(Random.Between(1, 3)),
                        Today);
        } else if (Draw < PaidShare + 35) {
            // Takes 10 to 90 % of the amount and rounds down to whole thousands of francs. The
            // smallest invoice, 2500000 cents, at 10 % gives 250000 and then 200000, still enough
            // to split in two.
            const std::int64_t Part = Invoice.AmountCents * Random.Between(10, 90) / 100 / 100000 * 100000;
            if (Part > 0)
                AddPayments(Random, Data, Invoice, Part, static_cast<int>(Random.Between(1, 2)), Today);
        }
    }
    return Data;
}
