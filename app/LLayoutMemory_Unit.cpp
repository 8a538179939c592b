#include "app/LLayoutMemory_Unit.h"

#include <algorithm>
#include <map>
#include <optional>
#include <string>

#include <QDataStream>
#include <QSettings>
#include <QWidget>

#include "grid/LMyStringGrid_Unit.h"
#include "toolkit/TScreenFit.h"

namespace LayoutMemory {

namespace {
QString Key(const QString& Name) { return QStringLiteral("fenetres/") + Name; }
QString ColumnsGroup(const QString& Name) { return QStringLiteral("colonnes/") + Name; }
QString SortGroup(const QString& Name) { return QStringLiteral("tri/") + Name; }
const QString kSelectedClientKey = QStringLiteral("selection/client");

// The window's frame as QWidget::saveGeometry wrote it first in its data; none when the data
// are not such.
std::optional<QRect> SavedFrame(const QByteArray& Saved)
{
    QDataStream In(Saved);
    In.setVersion(QDataStream::Qt_4_0);
    quint32 Magic = 0;
    quint16 Major = 0;
    quint16 Minor = 0;
    QRect Frame;
    In >> Magic >> Major >> Minor >> Frame;
    if (In.status() != QDataStream::Ok || Magic != 0x1D9D0CB || !Frame.isValid())
        return std::nullopt;
    return Frame;
}
} // namespace

QString FileName() { return QStringLiteral("corvane-affichage.ini"); }

bool RestoreWindow(QWidget* Window, const QString& Name)
{
    const QSettings Settings(FileName(), QSettings::IniFormat);
    const QByteArray Saved = Settings.value(Key(Name)).toByteArray();
    // A place on no screen (a screen unplugged, a smaller desktop) is not restored.
    const std::optional<QRect> Frame = SavedFrame(Saved);
    if (!Frame || !OnAScreen(Frame->center()) || !Window->restoreGeometry(Saved))
        return false;
    // Kept as saved only when it lies whole in the available area; else fitted to it.
    FitOnScreen(Window);
    return true;
}

void FitOnScreen(QWidget* Window) { FitWindowOnScreen(Window); }

void SaveWindow(const QWidget* Window, const QString& Name)
{
    QSettings Settings(FileName(), QSettings::IniFormat);
    Settings.setValue(Key(Name), Window->saveGeometry());
}

void SaveColumnWidths(const TMyStringGrid& Grid, const QString& Name)
{
    QSettings Settings(FileName(), QSettings::IniFormat);
    // A column given back to the fitting must not come back at the next start.
    Settings.remove(ColumnsGroup(Name));
    Settings.beginGroup(ColumnsGroup(Name));
    for (const auto& [Column, Width] : Grid.GetUserColWidths()) {
        const QString Key = QString::fromStdString(Column);
        // A slash would make a group of the key: such a column is not kept.
        if (Key.contains(QLatin1Char('/')) || Key.contains(QLatin1Char('\\')))
            continue;
        Settings.setValue(Key, Width);
    }
    Settings.endGroup();
}

void RestoreColumnWidths(TMyStringGrid& Grid, const QString& Name)
{
    QSettings Settings(FileName(), QSettings::IniFormat);
    Settings.beginGroup(ColumnsGroup(Name));
    std::map<std::string, int> Widths;
    for (const QString& Column : Settings.childKeys()) {
        bool Number = false;
        const int Width = Settings.value(Column).toString().trimmed().toInt(&Number);
        // The grid itself refuses widths no drag could give.
        if (Number)
            Widths[Column.toStdString()] = Width;
    }
    Settings.endGroup();
    if (!Widths.empty())
        Grid.SetUserColWidths(Widths);
}

void SaveSort(const TMyStringGrid& Grid, const QString& Name)
{
    QSettings Settings(FileName(), QSettings::IniFormat);
    const std::string Column = Grid.GetSortColName();
    Settings.remove(SortGroup(Name));
    if (Column.empty())
        return;
    Settings.beginGroup(SortGroup(Name));
    Settings.setValue(QStringLiteral("colonne"), QString::fromStdString(Column));
    Settings.setValue(QStringLiteral("croissant"), Grid.SortAscending);
    Settings.endGroup();
}

void RestoreSort(TMyStringGrid& Grid, const QString& Name)
{
    QSettings Settings(FileName(), QSettings::IniFormat);
    Settings.beginGroup(SortGroup(Name));
    const std::string Column = Settings.value(QStringLiteral("colonne")).toString().toStdString();
    const QString Ascending = Settings.value(QStringLiteral("croissant")).toString();
    Settings.endGroup();
    if (!Column.empty() && (Ascending == QStringLiteral("true") || Ascending == QStringLiteral("false")))
        Grid.SetSort(Column, Ascending == QStringLiteral("true"));
}

void SaveSelectedClient(const std::string& Code)
{
    QSettings Settings(FileName(), QSettings::IniFormat);
    Settings.setValue(kSelectedClientKey, QString::fromStdString(Code));
}

std::string SelectedClient()
{
    const QSettings Settings(FileName(), QSettings::IniFormat);
    return Settings.value(kSelectedClientKey).toString().toStdString();
}

} // namespace LayoutMemory
