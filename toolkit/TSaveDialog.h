#pragma once
// Save-file dialog with the settings window layouts give it: a filter written as
// "Description|pattern|Description|pattern", a default extension added to a name typed
// without one, and an initial directory. An existing file is chosen without asking for
// confirmation. Texts are UTF-8.
#include <string>

#include <QObject>
#include <QWidget>

class TSaveDialog final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TSaveDialog)
public:
    explicit TSaveDialog(QWidget* Owner);

    // Shows the dialog modally over its owner. True when the user chose a file, whose
    // full path is then in FileName; false when the dialog was cancelled.
    bool Execute();

    std::string Filter;
    std::string DefaultExt; // without the dot
    std::string InitialDir;
    // The name proposed in the name box when the dialog opens; empty proposes none.
    std::string SuggestedName;
    std::string FileName;

private:
    QWidget* fOwner;
};
