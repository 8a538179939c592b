#pragma once
// A window's menu bar, its menus and their items. OnClick runs when an item is chosen.
#include <functional>
#include <string>

#include <QAction>
#include <QMenuBar>

class TMenuItem final : public QAction {
    Q_OBJECT
public:
    TMenuItem(QObject* Parent, const std::string& Caption);
    std::string Caption() const;
    std::function<void(QObject* Sender)> OnClick;
};

class TMainMenu final : public QMenuBar {
    Q_OBJECT
public:
    explicit TMainMenu(QWidget* Parent);
    // A top-level menu of the bar; owned by the bar.
    QMenu* AddMenu(const std::string& Caption);
    // An item of Menu; owned by the menu.
    TMenuItem* AddItem(QMenu* Menu, const std::string& Caption);
};
