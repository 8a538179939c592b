/*
 * Stores each window's Qt geometry bytes in an INI file under fenetres/ and its name, and hands
 * them back to Qt on restore. Saving and restoring must use the same name to meet on one key.
 */
#include "app/CorvaneLayoutMemory.h"

#include <QSettings>
#include <QWidget>

namespace CorvaneLayoutMemory {

namespace {
QString Key(const QString& Name) { return QStringLiteral("fenetres/") + Name; }
} // namespace

QString FileName() { return QStringLiteral("corvane-affichage.ini"); }

bool RestoreWindow(QWidget* Window, const QString& Name)
{
    const QSettings Settings(FileName(), QSettings::IniFormat);
    // A missing key yields an empty byte array, which the next test takes as nothing saved.
    const QByteArray Saved = Settings.value(Key(Name)).toByteArray();
    return !Saved.isEmpty() && Window->restoreGeometry(Saved);
}

void SaveWindow(const QWidget* Window, const QString& Name)
{
    QSettings Settings(FileName(), QSettings::IniFormat);
    Settings.setValue(Key(Name), Window->saveGeometry());
}

} // namespace CorvaneLayoutMemory
