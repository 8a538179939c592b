#pragma once
// Multi-line text box holding whole lines. Appending is cheap whatever the line count.
#include <string>
#include <vector>

#include <QPlainTextEdit>

class TMemo final : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit TMemo(QWidget* Parent);
    void AppendLine(const std::string& Line);
    void Clear();
    int LineCount() const;
    std::vector<std::string> Lines() const;
    void SetText(const std::string& Text);

private:
    // An empty document and a document of one empty line look alike to the text widget.
    bool fEmpty = true;
};
