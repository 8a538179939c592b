#pragma once
// Where the windows were and how wide the user made the grids' columns, kept between runs in
// the program's own settings file ./corvane-affichage.ini (working directory), never in
// Data/Parametres.ini, which the program only reads.
#include <QString>

class QWidget;
class TMyStringGrid;

namespace LayoutMemory {

// The file, relative to the working directory.
QString FileName();

// Puts Window back where it was saved under Name (position, size, maximized or not); false,
// and nothing changed, when nothing was saved or what was saved is unreadable.
bool RestoreWindow(QWidget* Window, const QString& Name);
void SaveWindow(const QWidget* Window, const QString& Name);

// The widths (pixels) the user gave Grid's columns, by column name, under Name. Saving
// replaces what was saved under Name; restoring skips entries that are not a plausible
// width or name no column of Grid, and changes nothing when nothing was saved.
void SaveColumnWidths(const TMyStringGrid& Grid, const QString& Name);
void RestoreColumnWidths(TMyStringGrid& Grid, const QString& Name);

} // namespace LayoutMemory
