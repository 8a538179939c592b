#pragma once
// Where the windows were and how wide the user made the grids' columns, kept between runs in
// the program's own settings file ./corvane-affichage.ini (working directory), never in
// Data/Parametres.ini, which the program only reads.
#include <string>

#include <QString>

class QWidget;
class TMyStringGrid;

namespace LayoutMemory {

// The file, relative to the working directory.
QString FileName();

// Puts Window back where it was saved under Name (position, size, maximized or not), fitted
// whole on its screen's available area; false, and nothing changed, when nothing was saved,
// what was saved is unreadable or lies on no screen.
bool RestoreWindow(QWidget* Window, const QString& Name);
// Shrinks and moves Window, frame included, so that it lies whole in the available area of
// the screen that holds its centre (the primary screen when none does); a maximized or full
// screen window larger than that area (no window manager sized it) is given the area. Run
// again once the window is shown: only then does the frame that the window manager adds
// count.
void FitOnScreen(QWidget* Window);
void SaveWindow(const QWidget* Window, const QString& Name);

// The widths (pixels) the user gave Grid's columns, by column name, under Name. Saving
// replaces what was saved under Name; restoring skips entries that are not a plausible
// width or name no column of Grid, and changes nothing when nothing was saved.
void SaveColumnWidths(const TMyStringGrid& Grid, const QString& Name);
void RestoreColumnWidths(TMyStringGrid& Grid, const QString& Name);

// The column Grid is sorted by (by name) and the direction, under Name; restoring sorts Grid
// that way, and changes nothing when nothing was saved or the column is not Grid's.
void SaveSort(const TMyStringGrid& Grid, const QString& Name);
void RestoreSort(TMyStringGrid& Grid, const QString& Name);

// The code of the customer selected when the program ended; empty when none was saved.
void SaveSelectedClient(const std::string& Code);
std::string SelectedClient();

} // namespace LayoutMemory
