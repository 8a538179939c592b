#include "app/LLayoutMemory_Unit.h"

#include <map>
#include <string>

#include <QSettings>
#include <QWidget>

#include "grid/LMyStringGrid_Unit.h"

namespace LayoutMemory {

namespace {
QString Key(const QString& Name) { return QStringLiteral("fenetres/") + Name; }
QString ColumnsGroup(const QString& Name) { return QStringLiteral("colonnes/") + Name; }
} // namespace

QString FileName() { return QStringLiteral("corvane-affichage.ini"); }

bool RestoreWindow(QWidget* Window, const QString& Name)
{
    const QSettings Settings(FileName(), QSettings::IniFormat);
    const QByteArray Saved = Settings.value(Key(Name)).toByteArray();
    return !Saved.isEmpty() && Window->restoreGeometry(Saved);
}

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

} // namespace LayoutMemory
