#pragma once

#include <QSqlDatabase>
#include <QString>

// One named QSqlDatabase connection, closed and removed from Qt's list when
// this goes: also when the constructor of the object that holds it throws,
// which runs no destructor of its own. Every QSqlDatabase copy of it must be
// gone by then (Qt warns of a connection still in use otherwise).
class ScopedDatabase {
public:
    explicit ScopedDatabase(QString name) : name_(std::move(name)) {}
    ~ScopedDatabase() {
        {
            QSqlDatabase db = QSqlDatabase::database(name_, false);
            if (db.isOpen())
                db.close();
        }
        QSqlDatabase::removeDatabase(name_);
    }
    ScopedDatabase(const ScopedDatabase&) = delete;
    ScopedDatabase& operator=(const ScopedDatabase&) = delete;

    // Adds the connection for Qt's driver `driver` (invalid when the driver
    // is not installed).
    QSqlDatabase Add(const QString& driver) const {
        return QSqlDatabase::addDatabase(driver, name_);
    }
    QSqlDatabase Get() const { return QSqlDatabase::database(name_, false); }

private:
    QString name_;
};
