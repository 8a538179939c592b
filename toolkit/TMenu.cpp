/*
 * Wraps Qt's menu bar, menus and actions so that a chosen item calls its OnClick with itself as
 * the sender.
 */
#include "toolkit/TMenu.h"

#include <QMenu>

#include "toolkit/TControls.h"

TMenuItem::TMenuItem(QObject* Parent, const std::string& Caption) : QAction(ToQString(Caption), Parent)
{
    connect(this, &QAction::triggered, this, [this] {
        // The copy stays alive while it runs, even when the handler assigns OnClick anew.
        if (auto Handler = OnClick)
            Handler(this);
    });
}

std::string TMenuItem::Caption() const { return FromQString(text()); }

TMainMenu::TMainMenu(QWidget* Parent) : QMenuBar(Parent) { setNativeMenuBar(false); }

QMenu* TMainMenu::AddMenu(const std::string& Caption) { return addMenu(ToQString(Caption)); }

TMenuItem* TMainMenu::AddItem(QMenu* Menu, const std::string& Caption)
{
    auto* Item = new TMenuItem(Menu, Caption);
    Menu->addAction(Item);
    return Item;
}
