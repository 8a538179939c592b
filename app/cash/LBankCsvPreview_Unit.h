#pragma once
// The CSV preview of the bank import: the options a CSV statement is read with (separator,
// decimal mark, encoding, date format, header lines, the column of each field) and the
// first lines of the file as they split them. The options are kept per bank (the file's
// first line names the bank's layout) in the program's settings file,
// corvane-affichage.ini, and used again for the next file of that bank. Owned by Qt.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QGroupBox>

#include "bank/LBankCsv_Unit.h"

class QComboBox;
class QLineEdit;
class QSpinBox;
class QTableWidget;

class TBankCsvPreview final : public QGroupBox {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TBankCsvPreview)
public:
    explicit TBankCsvPreview(QWidget* Parent);

    // Shows Options over the first lines of Bytes (OnChanged is not told).
    void Show(const Bank::TCsvOptions& Options, const std::string& Bytes);
    const Bank::TCsvOptions& Options() const { return fOptions; }
    // Told after the user changed an option; Options() gives them.
    std::function<void()> OnChanged;

    // The bank of a file, by its first line (16 hexadecimal digits).
    static std::string BankSignature(const std::string& Bytes);
    static std::optional<Bank::TCsvOptions> RememberedOptions(const std::string& Signature);
    static void RememberOptions(const std::string& Signature, const Bank::TCsvOptions& Options);

    QTableWidget* Apercu_Table = nullptr;
    QComboBox* Separateur_Combo = nullptr;
    QComboBox* Decimale_Combo = nullptr;
    QComboBox* Encodage_Combo = nullptr;
    QLineEdit* FormatDate_Edit = nullptr;
    QSpinBox* Entete_Spin = nullptr;
    // Columns from 1, 0 for none: date, amount, credit, debit, payer, reference, bank reference.
    std::vector<QSpinBox*> Colonne_Spins;

private:
    void ShowOptions();
    Bank::TCsvOptions OptionsShown() const;

    Bank::TCsvOptions fOptions;
    // The start of the file, enough for the lines shown.
    std::string fFirstBytes;
    bool fShowingOptions = false;
};
