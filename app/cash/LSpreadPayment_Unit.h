#pragma once
// "Répartir un règlement…": one amount received from a customer (a transfer, a cheque, a
// mobile-money payment) spread over the customer's followed invoices. What remains due on
// each comes from the server (PAVEPAIEMENTS); the window proposes the oldest invoices first,
// every line can be changed from the keyboard, the total allocated and the rest are always
// shown, and a rest is kept only when the user ticks that. "Enregistrer" records one
// payment per invoice through the core (which asks first about a payment already recorded
// alike), the reference in each note, and the status line follows them as one group. Owned
// by Qt (deleted on close).
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <QDialog>

#include "bank/LAllocation_Unit.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class TLookups;
class TClientSession;
class TDateEdit;

class TSpreadPayment_Form final : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TSpreadPayment_Form)
public:
    // Invoices: number and date (jj/mm/aaaa) of each followed invoice of the customer.
    TSpreadPayment_Form(TClientSession& Session, QWidget* Parent, const std::string& Code, const std::string& Name,
                        const std::vector<std::pair<std::string, std::string>>& Invoices, bool AskServer = true);
    ~TSpreadPayment_Form() override;

    // The same window for a line of a bank statement: the amount, date and reference are
    // the line's, the proposal's allocation is shown to be changed, and "Enregistrer" hands
    // the allocation chosen to Chosen instead of recording it.
    static TSpreadPayment_Form* ForBankLine(TClientSession& Session, QWidget* Parent, const std::string& Code,
                                            std::int64_t Cents, const std::string& Date, const std::string& Reference,
                                            const Bank::TAllocation& Proposed,
                                            std::function<void(const Bank::TAllocation&)> Chosen);

    // Checks and records; false (and the reason shown) when something is refused.
    bool Enregistrer();
    // The reason last shown, or progress; for the user (and tests).
    std::string Message() const;
    const Bank::TAllocation& Allocation() const { return fAllocation; }
    // Whether every invoice's remaining has come.
    bool Ready() const;

    QLineEdit* Montant_Edit = nullptr;
    TDateEdit* Date_Edit = nullptr;
    QLineEdit* Reference_Edit = nullptr;
    QTableWidget* Lignes_Table = nullptr;
    QLabel* Total_Label = nullptr;
    QLabel* Reste_Label = nullptr;
    QCheckBox* GarderReste_Check = nullptr;
    QLabel* Message_Label = nullptr;
    QPushButton* Enregistrer_Button = nullptr;
    QPushButton* Annuler_Button = nullptr;

    static constexpr int kColInvoice = 0, kColDate = 1, kColDue = 2, kColAllocated = 3;

protected:
    // F2 on any column of a line edits its amount.
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void Propose();
    void ShowLines();
    void ShowTotals();
    void CellEdited(int Row, int Col);
    void Refuse(const std::string& Message);

    TClientSession& fSession;
    std::string fCode;
    std::vector<std::pair<std::string, std::string>> fInvoices;
    std::unique_ptr<TLookups> fLookups;
    Bank::TAllocation fAllocation;
    bool fFilling = false;
    // Set for a bank statement's line.
    std::function<void(const Bank::TAllocation&)> fChosen;
};
