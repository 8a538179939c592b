#pragma once
// Drives a grid's context menu as a user would: opens it, takes the entry at Index, and
// answers the save dialog that follows with Name in the working folder. Returns the menu's
// entries and the file name the dialog proposed.
#include <filesystem>
#include <string>
#include <vector>

#include <QAbstractScrollArea>
#include <QApplication>
#include <QContextMenuEvent>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace GridMenuDriver {

struct TChoice {
    std::vector<std::string> MenuTexts;
    std::string Proposed;
};

inline TChoice ChooseAndSave(QAbstractScrollArea& Grid, int Index, const QString& Name)
{
    TChoice Choice;
    QTimer Answer;
    QObject::connect(&Answer, &QTimer::timeout, &Answer, [&] {
        if (auto* Menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            Choice.MenuTexts.clear();
            for (const QAction* Action : Menu->actions())
                Choice.MenuTexts.push_back(Action->text().toStdString());
            ASSERT_LT(Index, Menu->actions().size());
            Menu->setActiveAction(Menu->actions().at(Index));
            QTest::keyClick(Menu, Qt::Key_Return);
        } else if (auto* Dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
            Answer.stop();
            auto* Edit = Dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            ASSERT_NE(Edit, nullptr);
            Choice.Proposed = Edit->text().toStdString();
            Dialog->setDirectory(QString::fromStdString(std::filesystem::current_path().string()));
            Edit->setText(Name);
            static_cast<QDialog*>(Dialog)->accept();
        }
    });
    Answer.start(10);
    const QPoint At(50, 40);
    QContextMenuEvent Event(QContextMenuEvent::Mouse, At, Grid.viewport()->mapToGlobal(At));
    QApplication::sendEvent(Grid.viewport(), &Event);
    return Choice;
}

} // namespace GridMenuDriver
