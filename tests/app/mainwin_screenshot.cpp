// Shows the main window filled from the scripted peer (customers, invoices of every status,
// payments) and saves a picture of the screen, to look at the window as a user would:
//   xvfb-run -a -s '-screen 0 1280x800x24' build/tests/app/mainwin_screenshot out.png [calendar]
// With "calendar", the payment date's calendar is dropped down; with "search:TEXT", TEXT
// is typed in the search box; with "refused", a payment amount with letters is refused;
// with "sorted", the customers are sorted by name, descending; with "releve-saved" and
// "releve-stopped", the statement window shows a statement saved, or a word processor that
// stopped at once. With the environment
// variable CORVANE_SHOT_SETTINGS naming a settings file, the window talks to the servers
// that file names instead of the scripted peer.
// Runs in a temporary working folder holding a copy of Data/.
#include <cstdio>
#include <filesystem>
#include <memory>

#include <QApplication>
#include <QFileDialog>
#include <QPixmap>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include "app/Releve_unit.h"
#include "app/corvane_client_unit.h"
#include "grid/LMyStringGrid_Unit.h"
#include "tests/support/ScriptedPeer.h"
#include "tests/support/TestPaths.h"
#include "toolkit/TControls.h"
#include "toolkit/TDateEdit.h"
#include "toolkit/TEdit.h"
#include "toolkit/TStringGrid.h"

namespace fs = std::filesystem;
using namespace TestPeer;

int main(int argc, char** argv)
{
    QApplication Application(argc, argv);
    const fs::path Output = fs::absolute(argc > 1 ? argv[1] : "corvane-mainwin.png");
    const fs::path Home = fs::current_path();
    const fs::path Dir = fs::temp_directory_path() / "corvane-screenshot";
    fs::remove_all(Dir);
    fs::create_directories(Dir);
    fs::copy(TestPaths::SourceData(), Dir / "Data", fs::copy_options::recursive);
    fs::current_path(Dir);

    TLedger Ledger = TLedger::Sample();
    static const char* kMore[][3] = {
        {"PHARMACIE DE LA PAIX", "DOUALA", "CAMEROUN"},   {"PHARMACIE DU MARCHE", "GAROUA", "CAMEROUN"},
        {"PHARMACIE SAINTE ANNE", "YAOUNDE", "CAMEROUN"}, {"PHARMACIE DU PORT", "KRIBI", "CAMEROUN"},
        {"PHARMACIE DE L ESPOIR", "NDJAMENA", "TCHAD"},   {"PHARMACIE BON SECOURS", "BANGUI", "CENTRAFRIQUE"},
        {"PHARMACIE DU PLATEAU", "BRAZZAVILLE", "CONGO"}, {"PHARMACIE DE LA GARE", "BAFOUSSAM", "CAMEROUN"},
    };
    int Code = 200;
    for (const auto& M : kMore)
        Ledger.Customers.push_back({"0" + std::to_string(Code++), M[0], std::to_string(Code * 37), M[1], M[2]});
    Ledger.Notes["0001"] = "relancer fin du mois";
    // A second paid invoice, so that one "paye" row shows unselected.
    Ledger.Invoices.push_back({"0001", "FA10006", "01/02/2024", "8000", "paye"});

    TScriptedPeer Peer(Ledger);
    const QByteArray Settings = qgetenv("CORVANE_SHOT_SETTINGS");
    const bool OwnPeer = Settings.isEmpty();
    if (OwnPeer)
        Peer.WriteSettings();
    else
        fs::copy_file(fs::path(Home) / Settings.toStdString(), "Data/Parametres.ini",
                      fs::copy_options::overwrite_existing);
    int Code2 = 1;
    {
        TCorvane_Form Form;
        const bool Loaded = QTest::qWaitFor(
            [] {
                return ClientsGrid->FixedCellColor == 0x8000 && FacturesGrid->FixedCellColor == 0x8000 &&
                       PaiementsGrid->FixedCellColor == 0x8000;
            },
            10000);
        // The invoice panel as a user sees it after typing an invoice number.
        if (OwnPeer)
            Form.AjouterFacture_Edit->setText(QStringLiteral("10002"));
        const bool Details =
            !OwnPeer || QTest::qWaitFor([&] { return Form.Facture_Status_Label->Caption() == "partiel"; }, 5000);
        const std::string Option = argc > 2 ? argv[2] : "";
        if (Option == "calendar")
            Form.DateEdit1->DropDown();
        // "search:TEXT" types TEXT in the search box (the box turns pink when nothing matches).
        if (Option.rfind("search:", 0) == 0)
            Form.Recherche_Edit->setText(QString::fromStdString(Option.substr(7)));
        if (Option == "refused") {
            Form.Paiement_Montant_Edit->setText(QStringLiteral("12abc"));
            QTest::mouseClick(Form.Paiement_Ajouter_Button, Qt::LeftButton);
        }
        if (Option == "sorted") {
            const TRect Title = Form.Clients_StringGrid->CellRect(ClientsGrid->GetColIndex("Societe"), 0);
            for (int Click = 0; Click < 2; ++Click)
                QTest::mouseClick(Form.Clients_StringGrid->viewport(), Qt::LeftButton, Qt::NoModifier,
                                  QPoint(Title.Left + 3, Title.Top + 3));
        }
        std::unique_ptr<TReleve_Form> Releve;
        if (Option.rfind("releve-", 0) == 0) {
            Releve = std::make_unique<TReleve_Form>();
            Releve->LoadReleve(
                "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0\\fs20 Releve Client 0001\\par "
                "\\trowd\\cellx3000\\cellx6000\\intbl FA10003\\cell 30 000,00\\cell\\row\\pard Fin\\par}",
                "0001");
            Releve->SaveDirectory = (Dir / "").string();
            if (Option == "releve-saved") {
                QTimer Answer;
                QObject::connect(&Answer, &QTimer::timeout, &Answer, [&] {
                    if (auto* Dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
                        Answer.stop();
                        Dialog->setDirectory(QString::fromStdString(Dir.string()));
                        Dialog->selectFile(QStringLiteral("Releve_0001.rtf"));
                        static_cast<QDialog*>(Dialog)->accept();
                    }
                });
                Answer.start(20);
                QTest::mouseClick(Releve->Releve_SauverEnRTF_Button, Qt::LeftButton);
            } else {
                Releve->WordProcessor = "/bin/false";
                Releve->WordProcessorArguments.clear();
                QTest::mouseClick(Releve->Imprimer_Button, Qt::LeftButton);
                QTest::qWait(1000);
            }
            Releve->raise();
        }
        QTest::qWait(200); // let the last repaint reach the screen
        const QPixmap Shot = Form.screen()->grabWindow(0);
        if (Loaded && Details && Shot.save(QString::fromStdString(Output.string()))) {
            std::printf("saved %s (%dx%d), client area %dx%d\n", Output.c_str(), Shot.width(), Shot.height(),
                        Form.ClientWidth(), Form.ClientHeight());
            Code2 = 0;
        } else {
            std::fprintf(stderr, "no screenshot: %s\n", Loaded ? "could not save" : "grids not loaded");
        }
    }
    fs::current_path(Home);
    fs::remove_all(Dir);
    return Code2;
}
