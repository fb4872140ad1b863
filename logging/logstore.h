#pragma once

#include "logging/logfile.h"
#include "logging/logrecord.h"

#include <QHash>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>

#include <span>

// The permanent log: the table daq of daq.mdb beside the program. Opens an existing file only;
// it never creates the file, the table or a field.
class LogStore
{
public:
    explicit LogStore(const QString &path = defaultPath());
    ~LogStore();
    LogStore(const LogStore &) = delete;
    LogStore &operator=(const LogStore &) = delete;

    // The program's folder followed by "/daq.mdb".
    static QString defaultPath();

    // Each call replaces the handles of the one before. All return false on failure, with
    // lastError() naming the file and the engine's reason; nothing stored is touched then.
    bool openLog();
    bool clearLog();
    bool saveRec(const LogRecord &record) { return saveRecs({&record, 1}); }
    // Saves the records in one transaction, in their order: all of them or, on failure, none.
    // Their rowids then run on without a gap up to lastRowid(): the transaction holds the
    // write lock, so no other writer's record comes between them.
    bool saveRecs(std::span<const LogRecord> records);
    // Folds the write-ahead log into the file and lets go of it, so that the file alone holds
    // every record; the next openLog() opens it again. Nothing to do while closed.
    void closeLog();

    bool isOpen() const;
    qint64 lastRowid() const { return lastRowid_; }
    QString lastError() const { return lastError_; }
    QString path() const { return path_; }

    // The ten fields by name (the log file's, LogFile::fieldNames()); sensorField(i) is the
    // field that holds ChannelIndex i.
    static const QStringList &fieldNames() { return LogFile::fieldNames(); }
    static QString sensorField(ChannelIndex channel);

private:
    bool fail(const QString &what, const QString &reason);
    void releaseHandles();
    QSqlQuery *appendFor(unsigned filledChannels);
    bool append(const LogRecord &record);
    bool exec(const QString &statement);

    QString path_;
    // The system's logDb: the connection name of the open database, empty while closed.
    QString logDb_;
    // The system's logRs: the prepared append, one for each set of filled readings met so far
    // (bit i for ChannelIndex i), since an empty reading leaves its field out of the insert.
    QHash<unsigned, QSqlQuery> logRs_;
    qint64 lastRowid_ = 0;
    QString lastError_;
};
