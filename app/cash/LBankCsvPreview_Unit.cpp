/*
 * Lets the user set how a bank's CSV statement is read and shows the first records as those
 * settings split them. Show() stores the options and the start of the file, and ShowOptions()
 * copies them to the controls and refills the table. An edit goes the other way: OptionsShown()
 * reads the controls into fOptions, the display is refreshed, and OnChanged tells the owner.
 * fShowingOptions keeps that refresh from being taken for an edit. The static functions load and
 * save options in an INI file, under a digest of the statement's first line.
 */
#include "app/cash/LBankCsvPreview_Unit.h"

#include <algorithm>

#include <QComboBox>
#include <QCryptographicHash>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QSettings>
#include <QSpinBox>
#include <QTableWidget>

#include "bank/LBankStatement_Unit.h"
#include "toolkit/TControls.h"

namespace {

// Bytes of the file shown split, enough for the first lines.
constexpr size_t kPreviewBytes = 4000;

const char* const kDisplaySettingsFile = "corvane-affichage.ini";
const char* const kColumnNames[] = {"Date", "Montant", "Crédit", "Débit", "Payeur", "Libellé", "Réf. banque"};
// Pointers to members let one loop move the column numbers between controls, settings and options.
// The order must match kColumnNames and kColumnKeys: index 3 is the debit column, labelled "Débit"
// and saved under "debit".
int Bank::TCsvOptions::*const kColumns[] = {
    &Bank::TCsvOptions::fDateColumn,         &Bank::TCsvOptions::fAmountColumn, &Bank::TCsvOptions::fCreditColumn,
    &Bank::TCsvOptions::fDebitColumn,        &Bank::TCsvOptions::fPayerColumn,  &Bank::TCsvOptions::fReferenceColumn,
    &Bank::TCsvOptions::fBankReferenceColumn};
// Keys of the settings file: after a rename, a column saved under the old key would read back as
// 0, that is none.
const char* const kColumnKeys[] = {"date", "montant", "credit", "debit", "payeur", "libelle", "refbanque"};

} // namespace

TBankCsvPreview::TBankCsvPreview(QWidget* Parent) : QGroupBox(ToQString("Fichier CSV : réglages de la banque"), Parent)
{
    Separateur_Combo = new QComboBox(this);
    // Each item carries its character as data, since a label may be a word such as "tabulation";
    // the data is what gets read and searched.
    Separateur_Combo->addItem(QStringLiteral(";"), QChar(u';'));
    Separateur_Combo->addItem(QStringLiteral(","), QChar(u','));
    Separateur_Combo->addItem(ToQString("tabulation"), QChar(u'\t'));
    Separateur_Combo->addItem(QStringLiteral("|"), QChar(u'|'));
    Decimale_Combo = new QComboBox(this);
    Decimale_Combo->addItem(ToQString("virgule"), QChar(u','));
    Decimale_Combo->addItem(ToQString("point"), QChar(u'.'));
    Encodage_Combo = new QComboBox(this);
    // The order counts: index 1 is read back as Windows-1252, any other index as UTF-8.
    Encodage_Combo->addItem(QStringLiteral("UTF-8"));
    Encodage_Combo->addItem(QStringLiteral("Windows-1252"));
    FormatDate_Edit = new QLineEdit(this);
    FormatDate_Edit->setToolTip(ToQString("jj, mm, aaaa ou aa, et les séparateurs du fichier (exemple : jj/mm/aaaa)"));
    Entete_Spin = new QSpinBox(this);
    Entete_Spin->setRange(0, 50);
    auto* Options = new QHBoxLayout;
    auto* Left = new QFormLayout;
    Left->addRow(ToQString("Séparateur"), Separateur_Combo);
    Left->addRow(ToQString("Décimales"), Decimale_Combo);
    Left->addRow(ToQString("Encodage"), Encodage_Combo);
    Left->addRow(ToQString("Format des dates"), FormatDate_Edit);
    Left->addRow(ToQString("Lignes d'en-tête"), Entete_Spin);
    Options->addLayout(Left);
    auto* Columns = new QFormLayout;
    for (const char* Name : kColumnNames) {
        auto* Spin = new QSpinBox(this);
        Spin->setRange(0, 99);
        // Qt shows this text at the minimum, so a spin at 0 reads "aucune" instead of a column
        // number.
        Spin->setSpecialValueText(ToQString("aucune"));
        Columns->addRow(ToQString(std::string("Colonne ") + Name), Spin);
        // Pushed in the order of kColumnNames, which makes an index here valid in kColumns too.
        Colonne_Spins.push_back(Spin);
    }
    Options->addLayout(Columns);
    Apercu_Table = new QTableWidget(0, 0, this);
    Apercu_Table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Apercu_Table->setWordWrap(false);
    Apercu_Table->verticalHeader()->setDefaultSectionSize(Apercu_Table->fontMetrics().height() + 6);
    Apercu_Table->setMinimumWidth(460);
    Options->addWidget(Apercu_Table, 1);
    setLayout(Options);
    setVisible(false);
    // OnChanged comes last, so that Options() already gives the new values when the owner asks for
    // them.
    const auto Changed = [this] {
        if (fShowingOptions)
            return;
        fOptions = OptionsShown();
        ShowOptions();
        if (OnChanged)
            OnChanged();
    };
    for (QComboBox* Combo : {Separateur_Combo, Decimale_Combo, Encodage_Combo})
        connect(Combo, &QComboBox::currentIndexChanged, this, Changed);
    // Taken when the edit ends, by Enter or loss of focus, so a half-typed format is not tried at
    // each key.
    connect(FormatDate_Edit, &QLineEdit::editingFinished, this, Changed);
    for (QSpinBox* Spin : Colonne_Spins)
        connect(Spin, &QSpinBox::valueChanged, this, Changed);
    connect(Entete_Spin, &QSpinBox::valueChanged, this, Changed);
}

void TBankCsvPreview::Show(const Bank::TCsvOptions& Options, const std::string& Bytes)
{
    fOptions = Options;
    // Only the start is kept, so a change of option splits a few lines again whatever the size of
    // the statement. A shorter file is kept whole.
    fFirstBytes = Bytes.substr(0, kPreviewBytes);
    ShowOptions();
}

Bank::TCsvOptions TBankCsvPreview::OptionsShown() const
{
    // Starts from the options in force, because a field with no control here, such as
    // fFooterLines, must keep its value.
    Bank::TCsvOptions O = fOptions;
    O.fSeparator = static_cast<char>(Separateur_Combo->currentData().toChar().toLatin1());
    O.fDecimalMark = static_cast<char>(Decimale_Combo->currentData().toChar().toLatin1());
    O.fEncoding = Encodage_Combo->currentIndex() == 1 ? Bank::TCsvEncoding::Windows1252 : Bank::TCsvEncoding::Utf8;
    O.fDateFormat = FromQString(FormatDate_Edit->text());
    O.fSkipLines = Entete_Spin->value();
    for (size_t I = 0; I < Colonne_Spins.size(); ++I)
        O.*kColumns[I] = Colonne_Spins[I]->value();
    return O;
}

void TBankCsvPreview::ShowOptions()
{
    // The setters below emit their change signals at once. Without this flag the first control to
    // change would have OptionsShown() read the others before they are filled, and fOptions would
    // become a mix of new and old values.
    fShowingOptions = true;
    // findData() gives -1 for a character not in the list, which max() turns into the first item.
    Separateur_Combo->setCurrentIndex(std::max(0, Separateur_Combo->findData(QChar::fromLatin1(fOptions.fSeparator))));
    Decimale_Combo->setCurrentIndex(std::max(0, Decimale_Combo->findData(QChar::fromLatin1(fOptions.fDecimalMark))));
    Encodage_Combo->setCurrentIndex(fOptions.fEncoding == Bank::TCsvEncoding::Windows1252 ? 1 : 0);
    FormatDate_Edit->setText(ToQString(fOptions.fDateFormat));
    Entete_Spin->setValue(fOptions.fSkipLines);
    for (size_t I = 0; I < Colonne_Spins.size(); ++I)
        Colonne_Spins[I]->setValue(fOptions.*kColumns[I]);
    // The first lines as these options split them.
    const std::string Text =
        fOptions.fEncoding == Bank::TCsvEncoding::Windows1252 ? Bank::Windows1252ToUtf8(fFirstBytes) : fFirstBytes;
    // The split gets the separator but not fSkipLines, so header lines appear in the preview and
    // the user can count them.
    auto Records = Bank::SplitCsv(Text, fOptions.fSeparator);
    if (Records.size() > 6)
        Records.resize(6);
    size_t Width = 0;
    // The longest record sets the width: records of 3, 5 and 4 fields give 5 columns.
    for (const auto& R : Records)
        Width = std::max(Width, R.size());
    Apercu_Table->setRowCount(static_cast<int>(Records.size()));
    Apercu_Table->setColumnCount(static_cast<int>(Width));
    QStringList Titles;
    // Titles count from 1 like the column spins, so the number read above a column is the one to
    // enter.
    for (size_t C = 1; C <= Width; ++C)
        Titles << QString::number(C);
    Apercu_Table->setHorizontalHeaderLabels(Titles);
    for (size_t R = 0; R < Records.size(); ++R)
        for (size_t C = 0; C < Records[R].size(); ++C)
            Apercu_Table->setItem(static_cast<int>(R), static_cast<int>(C),
                                  new QTableWidgetItem(ToQString(Records[R][C])));
    fShowingOptions = false;
}

std::string TBankCsvPreview::BankSignature(const std::string& Bytes)
{
    // The header line names the bank's layout; its digest keeps the settings' keys plain.
    const std::string First = Bytes.substr(0, Bytes.find('\n'));
    // The same header line gives the same key, so a later file of that layout finds its settings,
    // while a reworded header gives a new key. Without a '\n' the whole content is hashed.
    const QByteArray Hash =
        QCryptographicHash::hash(QByteArray::fromStdString(Bank::Trim(First)), QCryptographicHash::Sha1);
    return Hash.toHex().left(16).toStdString();
}

std::optional<Bank::TCsvOptions> TBankCsvPreview::RememberedOptions(const std::string& Signature)
{
    QSettings Settings(QString::fromLatin1(kDisplaySettingsFile), QSettings::IniFormat);
    Settings.beginGroup(ToQString("ReleveCsv_" + Signature));
    // RememberOptions() writes this key each time, so its absence means that nothing is kept for
    // this signature and the caller has to guess.
    if (!Settings.contains(QStringLiteral("separateur")))
        return std::nullopt;
    Bank::TCsvOptions O;
    const QString Separator = Settings.value(QStringLiteral("separateur")).toString();
    const QString Decimal = Settings.value(QStringLiteral("decimale")).toString();
    // A text that is not exactly one character falls back to ';', and below it a decimal mark
    // other than "." becomes a comma.
    O.fSeparator = Separator.size() == 1 ? static_cast<char>(Separator[0].toLatin1()) : ';';
    O.fDecimalMark = Decimal == QStringLiteral(".") ? '.' : ',';
    O.fDateFormat = FromQString(Settings.value(QStringLiteral("dates"), QStringLiteral("jj/mm/aaaa")).toString());
    O.fEncoding = Settings.value(QStringLiteral("encodage")).toString() == QStringLiteral("Windows-1252")
                      ? Bank::TCsvEncoding::Windows1252
                      : Bank::TCsvEncoding::Utf8;
    // toInt() gives 0 for text that is no number, and clamp() holds the rest to the range of the
    // spin: 120 becomes 50, -3 becomes 0. A missing key counts as one header line.
    O.fSkipLines = std::clamp(Settings.value(QStringLiteral("entete"), 1).toInt(), 0, 50);
    O.fFooterLines = std::clamp(Settings.value(QStringLiteral("pied"), 0).toInt(), 0, 50);
    for (size_t I = 0; I < std::size(kColumns); ++I)
        O.*kColumns[I] = std::clamp(Settings.value(QString::fromLatin1(kColumnKeys[I]), 0).toInt(), 0, 99);
    return O;
}

// Replaces what the group held. The keys and texts must stay those RememberedOptions() looks for,
// or a saved value would come back as its default.
void TBankCsvPreview::RememberOptions(const std::string& Signature, const Bank::TCsvOptions& O)
{
    QSettings Settings(QString::fromLatin1(kDisplaySettingsFile), QSettings::IniFormat);
    Settings.beginGroup(ToQString("ReleveCsv_" + Signature));
    Settings.setValue(QStringLiteral("separateur"), QString(QChar::fromLatin1(O.fSeparator)));
    Settings.setValue(QStringLiteral("decimale"), QString(QChar::fromLatin1(O.fDecimalMark)));
    Settings.setValue(QStringLiteral("dates"), ToQString(O.fDateFormat));
    Settings.setValue(QStringLiteral("encodage"), O.fEncoding == Bank::TCsvEncoding::Windows1252
                                                      ? QStringLiteral("Windows-1252")
                                                      : QStringLiteral("UTF-8"));
    Settings.setValue(QStringLiteral("entete"), O.fSkipLines);
    // No control edits the footer count; it is saved so that it survives to the next file.
    Settings.setValue(QStringLiteral("pied"), O.fFooterLines);
    for (size_t I = 0; I < std::size(kColumns); ++I)
        Settings.setValue(QString::fromLatin1(kColumnKeys[I]), O.*kColumns[I]);
}
