/*
 * Runs a modal Qt save dialog, set up afresh from the public fields at each call, and hands back
 * the chosen path as UTF-8; on cancel FileName keeps its earlier value.
 */
#include "toolkit/TSaveDialog.h"

#include <QFileDialog>

#include "toolkit/TControls.h"
#include "toolkit/TKeyboard.h"

namespace {

// "RTF file|*.rtf|All|*" -> "RTF file (*.rtf);;All (*)"
QString QtFilter(const std::string& Filter)
{
    const QStringList Parts = ToQString(Filter).split(QLatin1Char('|'));
    QStringList Entries;
    // Parts are taken in pairs, so a description without a pattern is dropped and an empty filter
    // gives an empty string. Qt separates patterns with spaces: "*.htm;*.html" becomes "*.htm
    // *.html".
    for (qsizetype I = 0; I + 1 < Parts.size(); I += 2)
        Entries.append(Parts[I] + QStringLiteral(" (") +
                       QString(Parts[I + 1]).replace(QLatin1Char(';'), QLatin1Char(' ')) + QLatin1Char(')'));
    return Entries.join(QStringLiteral(";;"));
}

} // namespace

TSaveDialog::TSaveDialog(QWidget* Owner) : QObject(Owner), fOwner(Owner) { }

bool TSaveDialog::Execute()
{
    // Declared before Dialog, so it is destroyed after it.
    const TKeyboardReturn Back(fOwner);
    QFileDialog Dialog(fOwner);
    Dialog.setAcceptMode(QFileDialog::AcceptSave);
    Dialog.setFileMode(QFileDialog::AnyFile);
    Dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
    Dialog.setNameFilter(QtFilter(Filter));
    Dialog.setDefaultSuffix(ToQString(DefaultExt));
    if (!InitialDir.empty())
        Dialog.setDirectory(ToQString(InitialDir));
    if (!SuggestedName.empty())
        Dialog.selectFile(ToQString(SuggestedName));
    if (Dialog.exec() != QDialog::Accepted || Dialog.selectedFiles().isEmpty())
        return false;
    FileName = FromQString(Dialog.selectedFiles().constFirst());
    return true;
}
