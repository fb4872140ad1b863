// The log writer on real log files: records committed in groups, in order, and kept whole when
// a commit fails.
#include "logging/logschema.h"
#include "logging/logwriter.h"
#include "tests/support/logfiles.h"
#include "tests/support/logprobe.h"
#include "tests/support/writelock.h"
#include "tests/support/writerjob.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <sqlite3.h>

namespace {
LogRecord record(qint64 serial)
{
    Readings readings;
    readings[Channel::ofScreenNumber(1)] = QString::number(serial % 256);
    return {QString::number(serial), QDateTime(QDate(2026, 12, 21), QTime(10, 0)), readings};
}

// The stored serials in the order of saving, as "1,2,3".
QString storedSerials(const QString &path)
{
    LogProbe reader(path);
    return reader
        .scalar(QStringLiteral("SELECT coalesce(group_concat(Serial), '') FROM (SELECT Serial FROM "
                               "daq ORDER BY rowid)"))
        .toString();
}

QString serials(qint64 first, qint64 last)
{
    QStringList list;
    for (qint64 serial = first; serial <= last; ++serial)
        list << QString::number(serial);
    return list.join(u',');
}

// A table that refuses the record with this serial, as a disk refuses a write: the insert
// fails in the middle of its group.
QString refuseSerial(qint64 serial)
{
    return QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON daq WHEN NEW.\"Serial\" = %1 "
                          "BEGIN SELECT RAISE(ABORT, 'refused'); END")
        .arg(serial);
}
// Keeps a row for each group of records it rides with, and refuses to, when told, as a full
// disk would.
class TallyCompanion : public CommitCompanion
{
public:
    bool opened(sqlite3 *log, QString *reason) override
    {
        return exec(log, "CREATE TABLE IF NOT EXISTS tally(first_rowid, records)", reason);
    }
    bool store(sqlite3 *log, std::span<const LogRecord> records, qint64 firstRowid,
               QString *reason) override
    {
        if (refuse) {
            *reason = QStringLiteral("refused");
            return false;
        }
        return exec(log,
                    QStringLiteral("INSERT INTO tally VALUES (%1, %2)")
                        .arg(firstRowid)
                        .arg(records.size())
                        .toUtf8(),
                    reason);
    }
    bool clear(sqlite3 *log, QString *reason) override
    {
        return exec(log, "DELETE FROM tally", reason);
    }
    void rolledBack() override { ++rollbacks; }

    std::atomic<bool> refuse = false;
    std::atomic<int> rollbacks = 0;

private:
    static bool exec(sqlite3 *log, const QByteArray &sql, QString *reason)
    {
        if (sqlite3_exec(log, sql.constData(), nullptr, nullptr, nullptr) == SQLITE_OK)
            return true;
        *reason = QString::fromUtf8(sqlite3_errmsg(log));
        return false;
    }
};
} // namespace

class TestLogWriter : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void shouldCommitInOrderAcrossManyGroups();
    void shouldStoreNothingOfAFailedGroupAndKeepItForTheNextCommit();
    void shouldDropWaitingRecordsWithTheStoredOnesOnClear();
    void shouldCommitWaitingRecordsBeforeLettingGoOfTheFile();
    void shouldAskToHoldBackAtTheBoundAndToGoOnOnceWorkedOff();
    void shouldWriteACompanionsTableInTheRecordsOwnTransactions();

private:
    std::unique_ptr<QTemporaryDir> dir_;
    QString path_;
    std::unique_ptr<LogWriter> writer_;
};

void TestLogWriter::init()
{
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    path_ = dir_->filePath(QStringLiteral("daq.mdb"));
    QString error;
    QVERIFY2(createLogFile(path_, &error), qPrintable(error));
    writer_ = std::make_unique<LogWriter>(path_);
    QVERIFY2(runWriterJob(*writer_, &LogWriter::requestOpen, LogWriter::Job::Open),
             qPrintable(writer_->lastError()));
}

void TestLogWriter::cleanup()
{
    writer_.reset();
    dir_.reset();
}

void TestLogWriter::shouldCommitInOrderAcrossManyGroups()
{
    QSignalSpy committed(writer_.get(), &LogWriter::committed);
    // Bursts of records, each committed before the next comes, and one burst larger than a
    // group the writer commits at once.
    constexpr qint64 bursts = 10;
    constexpr qint64 perBurst = 100;
    qint64 serial = 0;
    for (qint64 burst = 1; burst <= bursts; ++burst) {
        for (qint64 i = 0; i < perBurst; ++i)
            writer_->addRecs({record(++serial)});
        QTRY_COMPARE(writer_->committedCount(), serial);
    }
    for (qint64 i = 0; i < 3 * LogWriter::groupAtOnce; ++i)
        writer_->addRecs({record(++serial)});
    QTRY_COMPARE_WITH_TIMEOUT(writer_->committedCount(), serial, 30000);
    QCOMPARE(writer_->waitingCount(), 0);
    QCOMPARE(storedSerials(path_), serials(1, serial));

    // Each report follows the one before it: its records come next, their rowids too.
    const auto reported = [&committed] {
        return committed.isEmpty() ? 0 : committed.last().at(0).toLongLong();
    };
    QTRY_COMPARE(reported(), serial);
    QVERIFY(committed.size() > bursts);
    qint64 total = 0;
    for (const QList<QVariant> &report : committed) {
        const qint64 inGroup = report.at(2).toLongLong();
        QVERIFY(inGroup >= 1);
        QCOMPARE(report.at(1).toLongLong(), total + 1); // rowids from 1 in a new table
        total += inGroup;
        QCOMPARE(report.at(0).toLongLong(), total);
    }
}

void TestLogWriter::shouldStoreNothingOfAFailedGroupAndKeepItForTheNextCommit()
{
    QVERIFY(runSql(path_, {refuseSerial(5)}));
    QSignalSpy failed(writer_.get(), &LogWriter::commitFailed);
    for (qint64 serial = 1; serial <= 10; ++serial)
        writer_->addRecs({record(serial)});
    QTRY_COMPARE(failed.size(), 1);
    QVERIFY2(failed.first().first().toString().contains(QStringLiteral("refused")),
             qPrintable(failed.first().first().toString()));
    QVERIFY(writer_->hasFailed());

    // Whatever groups went before, the one with 5 left nothing of itself.
    const QString stored = storedSerials(path_);
    const qint64 storedCount = stored.isEmpty() ? 0 : stored.count(u',') + 1;
    QVERIFY2(storedCount < 5, qPrintable(stored));
    QCOMPARE(stored, serials(1, storedCount));
    QCOMPARE(writer_->committedCount(), storedCount);
    QCOMPARE(writer_->waitingCount(), 10 - storedCount);

    // Records handed over meanwhile wait behind the kept ones; the writer tries no more.
    writer_->addRecs({record(11)});
    // Runs after the record above.
    QVERIFY(runWriterJob(*writer_, &LogWriter::requestOpen, LogWriter::Job::Open));
    QCoreApplication::sendPostedEvents();
    QCOMPARE(failed.size(), 1);
    QCOMPARE(storedSerials(path_), stored);

    QVERIFY(runSql(path_, {QStringLiteral("DROP TRIGGER refuse")}));
    QVERIFY2(writer_->commitWaiting(), qPrintable(writer_->lastError()));
    QVERIFY(!writer_->hasFailed());
    QCOMPARE(writer_->waitingCount(), 0);
    QCOMPARE(storedSerials(path_), serials(1, 11));
    LogProbe reader(path_);
    QCOMPARE(reader.integrity(), QStringLiteral("ok"));
}

void TestLogWriter::shouldDropWaitingRecordsWithTheStoredOnesOnClear()
{
    for (qint64 serial = 1; serial <= 300; ++serial)
        writer_->addRecs({record(serial)});
    QVERIFY2(runWriterJob(*writer_, &LogWriter::requestClear, LogWriter::Job::Clear),
             qPrintable(writer_->lastError()));
    QCOMPARE(writer_->waitingCount(), 0);
    QCOMPARE(storedSerials(path_), QString());

    writer_->addRecs({record(1)});
    QVERIFY(writer_->commitWaiting());
    QCOMPARE(storedSerials(path_), QStringLiteral("1"));
}

void TestLogWriter::shouldCommitWaitingRecordsBeforeLettingGoOfTheFile()
{
    for (qint64 serial = 1; serial <= 50; ++serial)
        writer_->addRecs({record(serial)});
    QVERIFY2(writer_->closeLog(), qPrintable(writer_->lastError()));
    QCOMPARE(QDir(dir_->path()).entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("daq.mdb")});
    QCOMPARE(storedSerials(path_), serials(1, 50));
}

void TestLogWriter::shouldAskToHoldBackAtTheBoundAndToGoOnOnceWorkedOff()
{
    QSignalSpy full(writer_.get(), &LogWriter::backlogFull);
    QSignalSpy eased(writer_.get(), &LogWriter::backlogEased);
    qint64 serial = 0;
    {
        // Another program holds the log: every record handed over waits.
        WriteLock lock(path_);
        QVERIFY(lock.isHeld());
        while (serial < LogWriter::backlogBound - 1)
            writer_->addRecs({record(++serial)});
        QCOMPARE(full.size(), 0);
        writer_->addRecs({record(++serial)});
        QCOMPARE(full.size(), 1); // at once, before the next record is handed over
        // Records handed over past the bound are taken all the same, and told of once.
        for (int i = 0; i < 100; ++i)
            writer_->addRecs({record(++serial)});
        QCOMPARE(full.size(), 1);
        QCOMPARE(eased.size(), 0);
    }
    QTRY_COMPARE_WITH_TIMEOUT(eased.size(), 1, 30000);
    QVERIFY(writer_->waitingCount() < LogWriter::backlogLowWater);
    QTRY_COMPARE(writer_->committedCount(), serial);
    QCOMPARE(storedSerials(path_), serials(1, serial));

    // Told again each time the bound is met, and eased once the records are saved or dropped.
    {
        WriteLock lock(path_);
        QVERIFY(lock.isHeld());
        for (qint64 i = 0; i < LogWriter::backlogBound; ++i)
            writer_->addRecs({record(++serial)});
        QCOMPARE(full.size(), 2);
    }
    QVERIFY(runWriterJob(*writer_, &LogWriter::requestClear, LogWriter::Job::Clear));
    QTRY_COMPARE(eased.size(), 2);
    QCOMPARE(writer_->waitingCount(), 0);
}

void TestLogWriter::shouldWriteACompanionsTableInTheRecordsOwnTransactions()
{
    auto tally = std::make_shared<TallyCompanion>();
    writer_->addCompanion(tally);
    QVERIFY2(runWriterJob(*writer_, &LogWriter::requestOpen, LogWriter::Job::Open),
             qPrintable(writer_->lastError()));
    const auto tallied = [this] {
        return LogProbe(path_)
            .scalar(QStringLiteral("SELECT coalesce(sum(records), 0) || '/' || "
                                   "coalesce(min(first_rowid), 0) FROM tally"))
            .toString();
    };

    for (qint64 serial = 1; serial <= 300; ++serial)
        writer_->addRecs({record(serial)});
    QVERIFY(writer_->commitWaiting());
    QCOMPARE(tallied(), QStringLiteral("300/1"));

    // A companion that fails takes its group's records with it, and they are kept.
    tally->refuse = true;
    writer_->addRecs({record(301)});
    QVERIFY(!writer_->commitWaiting());
    QCOMPARE(writer_->lastError(), QStringLiteral("Cannot save a record in the log file \"%1\": "
                                                  "refused.")
                                       .arg(QDir::toNativeSeparators(path_)));
    QCOMPARE(tally->rollbacks.load(), 1);
    QCOMPARE(storedSerials(path_), serials(1, 300));
    tally->refuse = false;
    QVERIFY(writer_->commitWaiting());
    QCOMPARE(storedSerials(path_), serials(1, 301));
    QCOMPARE(tallied(), QStringLiteral("301/1"));

    QVERIFY(runWriterJob(*writer_, &LogWriter::requestClear, LogWriter::Job::Clear));
    QCOMPARE(tallied(), QStringLiteral("0/0"));
}

QTEST_GUILESS_MAIN(TestLogWriter)
#include "tst_logwriter.moc"
