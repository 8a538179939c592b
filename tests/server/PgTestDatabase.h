#pragma once
// A fresh PostgreSQL database for one test, dropped afterwards, on the instance that the
// test command starts (scripts/pg-test-instance.sh) and names in CORVANE_TEST_PG_URL.
#include <atomic>
#include <string>
#include <unistd.h>

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>

class TPgTestDatabase final {
public:
    // Empty when the tests run without a PostgreSQL instance.
    static QString BaseUrl() { return qEnvironmentVariable("CORVANE_TEST_PG_URL"); }
    static constexpr const char* Missing =
        "PostgreSQL tests skipped: CORVANE_TEST_PG_URL is not set (scripts/test.sh starts an instance and sets it)";

    TPgTestDatabase() = default;
    ~TPgTestDatabase() { Drop(); }
    TPgTestDatabase(const TPgTestDatabase&) = delete;
    TPgTestDatabase& operator=(const TPgTestDatabase&) = delete;

    // Creates an empty database; its URL, or an empty text (Error says why).
    QString Create(std::string* Error)
    {
        static std::atomic<int> Counter{0};
        Drop();
        fName = QStringLiteral("corvane_t%1_%2").arg(::getpid()).arg(++Counter);
        if (!Admin(QStringLiteral("CREATE DATABASE ") + fName, Error)) {
            fName.clear();
            return {};
        }
        QUrl Url(BaseUrl());
        Url.setPath(QLatin1Char('/') + fName);
        return Url.toString();
    }

    void Drop()
    {
        if (fName.isEmpty())
            return;
        std::string Ignored;
        Admin(QStringLiteral("DROP DATABASE IF EXISTS ") + fName + QStringLiteral(" WITH (FORCE)"), &Ignored);
        fName.clear();
    }

    // The name of the database made by Create.
    const QString& Name() const { return fName; }

    // Runs Sql on the instance's own database; the first value of its first row in Value.
    static bool Admin(const QString& Sql, std::string* Error, std::string* Value = nullptr)
    {
        const QString Connection = QStringLiteral("corvane-pg-test-admin");
        bool Ok = false;
        {
            const QUrl Url(BaseUrl());
            QSqlDatabase Db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), Connection);
            Db.setHostName(Url.host());
            Db.setPort(Url.port(5432));
            Db.setUserName(Url.userName());
            Db.setDatabaseName(Url.path().mid(1));
            if (!Db.open()) {
                *Error = "cannot reach " + Url.toString().toStdString() + ": " + Db.lastError().text().toStdString();
            } else {
                QSqlQuery Query(Db);
                Ok = Query.exec(Sql);
                if (!Ok)
                    *Error = Query.lastError().text().toStdString();
                else if (Value && Query.next())
                    *Value = Query.value(0).toString().toStdString();
            }
            Db.close();
        }
        QSqlDatabase::removeDatabase(Connection);
        return Ok;
    }

private:
    QString fName;
};
