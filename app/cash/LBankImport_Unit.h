#pragma once
// "Importer un relevé bancaire…": a statement file (CSV, camt.053 or MT940, told apart by
// its content) read by the bank readers; for each credit, the proposal of the matcher once
// the server has answered the lookups it needs (the invoices named, the payer's invoices,
// what remains due, the notes of their payments). Enter accepts the current line, the
// space bar skips it, "Accepter les lignes sûres" accepts every "sûr" line at once. A line
// already recorded (its key in a payment's note, or a payment of it still in the outbox) is
// shown as such and never recorded again; where the server keeps change keys, each payment
// also carries a key derived from the line's. A malformed file shows the reader's message
// and records nothing. Owned by Qt (deleted on close).
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QDialog>

#include "bank/LBankCsv_Unit.h"
#include "bank/LBankMatch_Unit.h"
#include "bank/LBankReaders_Unit.h"

class QLabel;
class QPushButton;
class QTableWidget;
class TLookups;
class TClientSession;
class TBankCsvPreview;

class TBankImport_Form final : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TBankImport_Form)
public:
    // Reads the core's tables and records through it; Parent: the main window.
    TBankImport_Form(TClientSession& Session, QWidget* Parent);
    ~TBankImport_Form() override;

    // Reads the file and asks what its proposals need; false when it cannot be read (the
    // reason is shown).
    bool LoadFile(const std::string& Path);
    // Every lookup has answered and the proposals are shown.
    bool Ready() const { return fReady; }
    std::string Message() const;
    // The lines and what became of them.
    enum class TState {
        Open,
        Accepted,
        Skipped,
        Recorded, // already recorded before this import
        Debit,
        Unmatched
    };
    const std::vector<Bank::TBankLine>& Lines() const { return fLines; }
    const std::vector<Bank::TProposal>& Proposals() const { return fProposals; }
    // Of line I (from 0).
    TState State(size_t I) const { return fStates[I]; }
    bool Accept(size_t I);
    void Skip(size_t I);
    int AcceptSure();
    // Opens the allocation of an open line to be changed as in "Répartir un règlement…"
    // (F2 or M on the line); the allocation chosen is recorded at once. Null when the line
    // has nothing to change.
    QDialog* EditLine(size_t I);
    // The unmatched lines as CSV (the program's CSV: UTF-8 with a byte-order mark, ";",
    // decimal comma); false when the file cannot be written.
    bool ExportUnmatched(const std::string& Path) const;

    // CSV only: the options the file is read with, shown in the preview (which keeps them
    // per bank).
    const Bank::TCsvOptions& CsvOptions() const;
    void SetCsvOptions(const Bank::TCsvOptions& Options);

    // The payment's change key for a line's share on one invoice (32 hexadecimal digits).
    static std::string ChangeKeyOf(const Bank::TBankLine& Line, const std::string& Invoice);

    QPushButton* Ouvrir_Button = nullptr;
    QLabel* Fichier_Label = nullptr;
    QTableWidget* Lignes_Table = nullptr;
    QLabel* Message_Label = nullptr;
    QPushButton* AccepterSurs_Button = nullptr;
    QPushButton* ExporterSansProposition_Button = nullptr;
    // The CSV preview and its options.
    TBankCsvPreview* Csv_Group = nullptr;
    QPushButton* Fermer_Button = nullptr;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    // Reads fBytes (again) and asks what the proposals need; false when it cannot be read.
    bool ReadBytes();
    void Lookup();
    void Answered();
    void ShowLines();
    void ShowMessage(const std::string& Text, bool Refusal);

    TClientSession& fSession;
    std::unique_ptr<TLookups> fLookups;
    std::string fFileName;
    std::string fBytes;
    const Bank::TReader* fReader = nullptr;
    bool fCsv = false;
    std::vector<Bank::TBankLine> fLines;
    std::vector<Bank::TProposal> fProposals;
    std::vector<TState> fStates;
    std::vector<Bank::TCustomerEntry> fCustomers;
    std::unique_ptr<Bank::TMatcher> fMatcher;
    // Customers whose invoices were asked for, and invoices whose details were.
    std::vector<std::string> fAskedCustomers;
    bool fReady = false;
    // While every "sûr" line is accepted: their payments, followed as one group.
    std::vector<uint64_t>* fBatch = nullptr;
};
