#pragma once
// A one-line text box. OnChange runs after every change of the text, typed or set by the
// program; a handler that must not see a change of its own detaches itself first.
#include <functional>
#include <string>

#include <QLineEdit>

class TEdit final : public QLineEdit {
    Q_OBJECT
public:
    TEdit(QWidget* Parent, const std::string& Text, int Left, int Top, int Width, int Height);
    std::string Text() const;
    void SetText(const std::string& Text);

    std::function<void(QObject* Sender)> OnChange;
};
