#pragma once

#include "logging/logfile.h"
#include "logging/recordqueries.h"

#include <QSqlDatabase>
#include <QString>

#include <optional>

// A read-only connection of the test's own to the log, with the statements over it, on the
// test's thread: to check what the statements answer without the reader's thread between.
class OwnQueries
{
public:
    explicit OwnQueries(const QString &path)
    {
        QSqlDatabase db = LogFile::addReadOnlyConnection(name_, path);
        opened_ = db.open();
        queries_.emplace(db);
    }
    ~OwnQueries()
    {
        queries_.reset();
        QSqlDatabase::removeDatabase(name_);
    }
    OwnQueries(const OwnQueries &) = delete;
    OwnQueries &operator=(const OwnQueries &) = delete;

    bool isOpen() const { return opened_; }
    RecordQueries &operator*() { return *queries_; }
    RecordQueries *operator->() { return &*queries_; }

private:
    const QString name_ = LogFile::connectionName("test");
    bool opened_ = false;
    std::optional<RecordQueries> queries_;
};
