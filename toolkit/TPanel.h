#pragma once
// A raised panel that holds other controls placed in pixels inside it.
#include <QFrame>

class TPanel final : public QFrame {
    Q_OBJECT
public:
    TPanel(QWidget* Parent, int Left, int Top, int Width, int Height);
};
