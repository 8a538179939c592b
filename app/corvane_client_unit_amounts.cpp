// Amounts as an accountant reads them, in one format wherever the window writes one: grouped
// by thousands with two decimals ("1 975 355,00") and against the right edge, in the grids
// and the invoice panel. Display only: the cells and captions keep the server's text, which
// is what the window sends, compares and sorts.
#include "app/corvane_client_unit.h"
#include "grid/LMyStringGrid_Unit.h"
#include "text/LDisplayText_unit.h"
#include "toolkit/TEdit.h"

namespace {

// Width of the invoice panel's amount, up to its "Ajouter" button, in pixels.
constexpr int kInvoiceAmountWidth = 100;

std::string AmountGrouped(const std::string& Amount) { return FormatAmount(Amount); }

void ShowAmountColumn(TMyStringGrid& Grid, const std::string& Title)
{
    const int Col = Grid.GetColIndex(Title);
    if (Col >= 0)
        Grid.SetColDisplay(Col, &AmountGrouped, true);
}

} // namespace

void TCorvane_Form::ShowAmountsReadably()
{
    ShowAmountColumn(*ClientsGrid, "Total Du");
    ShowAmountColumn(*FacturesGrid, "Montant TTC");
    ShowAmountColumn(*PaiementsGrid, "Montant");
    // A payment's columns are short; its note takes what is left.
    PaiementsGrid->LastColTakesRest = true;
    PaiementsGrid->AdjustColWidths();

    Facture_Montant_Label->SetDisplayFormat(&AmountGrouped, kInvoiceAmountWidth);
    // The box's text is what gets sent: it stays as typed, only aligned like the amounts.
    Paiement_Montant_Edit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
}
