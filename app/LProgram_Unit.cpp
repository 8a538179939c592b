#include "app/LProgram_Unit.h"

#include <utility>
#include <vector>

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTimer>
#include <QTranslator>

#include "app/LLayoutMemory_Unit.h"
#include "app/Releve_unit.h"
#include "app/corvane_client_unit.h"
#include "app/ltrace_form.h"
#include "base/ltrace_unit.h"
#include "grid/LMyStringGrid_Unit.h"
#include "toolkit/TControls.h"
#include "toolkit/TStatusLine.h"

namespace {

const QString MainName = QStringLiteral("principale");
constexpr int kFitAgainMs = 300;
const QString TraceName = QStringLiteral("trace");
const QString ReleveName = QStringLiteral("releve");

// The main window's grids, each with the name its column widths are kept under.
std::vector<std::pair<TMyStringGrid*, QString>> MainGrids()
{
    return {{ClientsGrid.get(), QStringLiteral("clients")},
            {FacturesGrid.get(), QStringLiteral("factures")},
            {PaiementsGrid.get(), QStringLiteral("paiements")}};
}

// Qt's French catalogue (qtbase_fr.qm, Debian package qt6-translations-l10n).
std::unique_ptr<QTranslator> LoadQtFrench()
{
    auto Translator = std::make_unique<QTranslator>();
    const QString Directory = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    if (!Translator->load(QLocale(QLocale::French, QLocale::France), QStringLiteral("qtbase"), QStringLiteral("_"),
                          Directory)) {
        Messenger.Warning("TProgram: traductions francaises de Qt introuvables (qt6-translations-l10n) dans",
                          FromQString(Directory));
        return nullptr;
    }
    QCoreApplication::installTranslator(Translator.get());
    return Translator;
}

} // namespace

TProgram::TProgram() = default;

TProgram::~TProgram() { Stop(); }

void TProgram::CreateWindows()
{
    // The other windows outlive a closed main window only until the loop ends.
    QApplication::setQuitOnLastWindowClosed(false);
    if (!fQtFrench)
        fQtFrench = LoadQtFrench();

    fMain = std::make_unique<TCorvane_Form>();
    Corvane_Form = fMain.get();
    // exit(), not quit(): quit() would first try to close the other windows, which only hide.
    fMain->OnClose = [] { QCoreApplication::exit(0); };
    // Nothing saved, or a place on no screen: the window as made, fitted all the same.
    if (!LayoutMemory::RestoreWindow(fMain.get(), MainName))
        LayoutMemory::FitOnScreen(fMain.get());
    for (const auto& [Grid, Name] : MainGrids())
        if (Grid) {
            LayoutMemory::RestoreColumnWidths(*Grid, Name);
            LayoutMemory::RestoreSort(*Grid, Name);
        }
    // The customer the user left selected comes back with the first list of customers.
    fMain->KeepClientForFirstLoad(LayoutMemory::SelectedClient());
    fMain->show();
    // The window manager's frame (title bar) is known only once the window is up: fitted again
    // then, so that the status line stays on the screen.
    QTimer::singleShot(kFitAgainMs, fMain.get(), [Main = fMain.get()] { LayoutMemory::FitOnScreen(Main); });

    fTrace = std::make_unique<TTrace_Form>();
    Trace_Form = fTrace.get();
    LayoutMemory::RestoreWindow(fTrace.get(), TraceName);

    fReleve = std::make_unique<TReleve_Form>();
    Releve_Form = fReleve.get();
    LayoutMemory::RestoreWindow(fReleve.get(), ReleveName);

    // The other two open behind the main window, where the work is.
    fMain->raise();
    fMain->activateWindow();
}

int TProgram::Run() { return QApplication::exec(); }

void TProgram::Stop()
{
    if (fMain && fTrace && fReleve) {
        LayoutMemory::SaveWindow(fMain.get(), MainName);
        for (const auto& [Grid, Name] : MainGrids())
            if (Grid) {
                LayoutMemory::SaveColumnWidths(*Grid, Name);
                LayoutMemory::SaveSort(*Grid, Name);
            }
        if (ClientsLoaded && ClientsGrid)
            LayoutMemory::SaveSelectedClient(ClientsGrid->GetCurrentRowCell("Client"));
        LayoutMemory::SaveWindow(fTrace.get(), TraceName);
        LayoutMemory::SaveWindow(fReleve.get(), ReleveName);
    }
    Releve_Form = nullptr;
    fReleve.reset();
    Trace_Form = nullptr;
    fTrace.reset();
    Corvane_Form = nullptr;
    fMain.reset();
    if (fQtFrench)
        QCoreApplication::removeTranslator(fQtFrench.get());
    fQtFrench.reset();
}
