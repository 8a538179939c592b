#pragma once
// The program's main routine, split into its steps so that tests can run them without
// entering the event loop. The application object (QApplication) must exist first.
#include <memory>

class QTranslator;
class TCorvane_Form;
class TTrace_Form;
class TReleve_Form;

class TProgram final {
public:
    TProgram();
    ~TProgram();
    TProgram(const TProgram&) = delete;
    TProgram& operator=(const TProgram&) = delete;

    // Starts the modules and Qt's French texts, then creates the main, trace and statement
    // windows in that order, each where it was at the end of the last run, the main window's
    // grids with the column widths the user had chosen.
    void CreateWindows();
    // Runs the event loop until the main window closes; returns the loop's exit code.
    int Run();
    // Remembers where the windows are and the grids' chosen column widths, frees the windows
    // in reverse order, then stops the modules.
    void Stop();

private:
    // Qt's own texts (dialogs, standard buttons) in French; null when none could be loaded.
    std::unique_ptr<QTranslator> fQtFrench;
    std::unique_ptr<TCorvane_Form> fMain;
    std::unique_ptr<TTrace_Form> fTrace;
    std::unique_ptr<TReleve_Form> fReleve;
};
