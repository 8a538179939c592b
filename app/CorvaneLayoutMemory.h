#pragma once
// Where the windows were, kept between runs in the program's own settings file
// ./corvane-affichage.ini (working directory), never in Data/Parametres.ini, which the
// program only reads.
#include <QString>

class QWidget;

namespace CorvaneLayoutMemory {

// The file, relative to the working directory.
QString FileName();

// Puts Window back where it was saved under Name (position, size, maximized or not); false,
// and nothing changed, when nothing was saved or what was saved is unreadable.
bool RestoreWindow(QWidget* Window, const QString& Name);
void SaveWindow(const QWidget* Window, const QString& Name);

} // namespace CorvaneLayoutMemory
