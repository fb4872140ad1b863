#include "logging/datetimetext.h"
#include "logging/logreader.h"
#include "logging/logrecords.h"
#include "logging/logschema.h"
#include "logging/logwriter.h"
#include "logging/recordlogger.h"
#include "tests/support/readerwait.h"
#include "tests/support/writelock.h"
#include "tests/support/writerjob.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

// The record logger against a real log file: what one record stores, and the grid row that
// shows it once it is committed.
class TestRecordLogger : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void shouldShowOneRowAndStoreOneRecordPerReceiptOnceCommitted();
    void shouldPlaceEachChannelUnderItsNumberInGridAndStore();
    void shouldShowDateAloneAtMidnight();
    void shouldKeepRecordsAndRowsWhenCommitFails();
    void shouldNotShowAgainWhatTheNextGridReadFromTheStore();

private:
    // The record that comes next after those stored.
    LogRecord nextRecord(const Readings &readings = {}) const;
    // Logs one record and waits for its commit.
    void logAndWait(const LogRecord &record);
    void bindNewGrid();
    QStringList recordTexts(qint64 record) const;
    QVariantMap storedRecord(int serial) const;
    int storedCount() const;

    std::unique_ptr<QTemporaryDir> dir_;
    QString path_;
    std::unique_ptr<LogWriter> writer_;
    std::unique_ptr<LogReader> reader_;
    std::unique_ptr<LogRecords> records_;
    std::unique_ptr<RecordLogger> logger_;
    QDateTime now_;
};

void TestRecordLogger::init()
{
    dir_ = std::make_unique<QTemporaryDir>();
    path_ = dir_->filePath(QStringLiteral("daq.mdb"));
    QString error;
    QVERIFY2(createLogFile(path_, &error), qPrintable(error));
    writer_ = std::make_unique<LogWriter>(path_);
    QVERIFY2(runWriterJob(*writer_, &LogWriter::requestOpen, LogWriter::Job::Open),
             qPrintable(writer_->lastError()));
    now_ = QDateTime(QDate(2026, 12, 21), QTime(10, 11, 12, 345));
    logger_ = std::make_unique<RecordLogger>(*writer_);
    bindNewGrid();
}

void TestRecordLogger::cleanup()
{
    logger_.reset();
    records_.reset();
    reader_.reset();
    writer_.reset();
    dir_.reset();
}

void TestRecordLogger::bindNewGrid()
{
    // As each load of the dashboard does: the records filled from the store, then attached.
    logger_->detach();
    records_.reset();
    reader_ = std::make_unique<LogReader>(path_);
    const auto opening = openedReader(*reader_);
    QVERIFY(opening);
    records_ = std::make_unique<LogRecords>();
    records_->bind(*reader_, *opening);
    logger_->attach(records_.get());
}

void TestRecordLogger::logAndWait(const LogRecord &record)
{
    const qint64 records = records_->count();
    logger_->addRecs({record});
    QTRY_COMPARE(records_->count(), records + 1);
}

LogRecord TestRecordLogger::nextRecord(const Readings &readings) const
{
    return {QString::number(records_->count() + 1), now_, readings};
}

QStringList TestRecordLogger::recordTexts(qint64 record) const
{
    QStringList texts;
    for (int field = 0; field < LogRecords::fields; ++field)
        texts << readText(*records_, record, field);
    return texts;
}

QVariantMap TestRecordLogger::storedRecord(int serial) const
{
    QVariantMap fields;
    {
        QSqlDatabase db =
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("check"));
        db.setDatabaseName(path_);
        if (db.open()) {
            QSqlQuery query(db);
            query.prepare(QStringLiteral("SELECT * FROM daq WHERE Serial = ?"));
            query.addBindValue(serial);
            if (query.exec() && query.next()) {
                const QSqlRecord record = query.record();
                for (int i = 0; i < record.count(); ++i)
                    fields.insert(record.fieldName(i), record.value(i));
            }
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("check"));
    return fields;
}

int TestRecordLogger::storedCount() const
{
    int count = -1;
    {
        QSqlDatabase db =
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("count"));
        db.setDatabaseName(path_);
        QSqlQuery query(db);
        if (db.open() && query.exec(QStringLiteral("SELECT COUNT(*) FROM daq")) && query.next())
            count = query.value(0).toInt();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("count"));
    return count;
}

void TestRecordLogger::shouldShowOneRowAndStoreOneRecordPerReceiptOnceCommitted()
{
    // In an empty log the next record is the first.
    QSignalSpy counted(logger_.get(), &RecordLogger::recordStored);
    logger_->addRecs({nextRecord()});
    QCOMPARE(records_->count(), 0); // not before its commit is reported
    QTRY_COMPARE(records_->count(), 1);

    QCOMPARE(counted.count(), 1);
    QCOMPARE(counted.first().first().toInt(), 1);
    const QDateTime stamped(QDate(2026, 12, 21), QTime(10, 11, 12, 345));
    QCOMPARE(
        recordTexts(0),
        (QStringList{QStringLiteral("1"), dateTimeText(stamped), {}, {}, {}, {}, {}, {}, {}, {}}));
    QCOMPARE(recordTexts(1), QStringList(LogRecords::fields, QString()));

    // A record with no readings holds only its serial and its time, and the time is the one
    // the grid shows.
    const QVariantMap record = storedRecord(1);
    QCOMPARE(record.value(QStringLiteral("Serial")).toInt(), 1);
    QCOMPARE(record.value(QStringLiteral("Date/Time")).toString(), storedDateTime(stamped));
    for (const QString &sensor : LogFile::fieldNames().mid(2))
        QVERIFY2(record.value(sensor).isNull(), qPrintable(sensor));
}

void TestRecordLogger::shouldPlaceEachChannelUnderItsNumberInGridAndStore()
{
    // Channel index 0 is the channel labelled 8: last in the grid, and in Sensor8.
    Readings readings;
    for (Channel channel : Channel::all())
        readings[channel] = QString::number(channel.index() == 0 ? 17 : 40 + channel.index());
    readings[Channel::ofScreenNumber(2)] = QStringLiteral("0");
    logAndWait(nextRecord(readings));

    QCOMPARE(recordTexts(0).mid(2), (QStringList{"41", "0", "43", "44", "45", "46", "47", "17"}));
    const QVariantMap record = storedRecord(1);
    const QList<int> expected{41, 0, 43, 44, 45, 46, 47, 17};
    for (int i = 0; i < 8; ++i) {
        const QString field = LogFile::fieldNames().at(i + 2);
        QCOMPARE(record.value(field).toInt(), expected.at(i));
        QVERIFY2(!record.value(field).isNull(), qPrintable(field));
    }
}

void TestRecordLogger::shouldShowDateAloneAtMidnight()
{
    now_ = QDateTime(QDate(2026, 12, 22), QTime(0, 0));
    logAndWait(nextRecord());
    QCOMPARE(readText(*records_, 0, 1),
             QLocale().toString(QDate(2026, 12, 22), QLocale::ShortFormat));
    QCOMPARE(storedRecord(1).value(QStringLiteral("Date/Time")).toString(),
             QStringLiteral("2026-12-22 00:00:00.000"));
}

void TestRecordLogger::shouldKeepRecordsAndRowsWhenCommitFails()
{
    logAndWait(nextRecord());
    Readings readings;
    readings[Channel::ofScreenNumber(1)] = QStringLiteral("200");
    QSignalSpy counted(logger_.get(), &RecordLogger::recordStored);

    // Another writer holds the file past the busy timeout: the commit fails, once for both.
    {
        WriteLock lock(path_);
        QVERIFY(lock.isHeld());
        QSignalSpy failed(logger_.get(), &RecordLogger::saveFailed);
        logger_->addRecs({nextRecord(readings)});
        logger_->addRecs({{QStringLiteral("3"), now_, {}}});
        QTRY_COMPARE_WITH_TIMEOUT(failed.count(), 1, 30000);
        QVERIFY(failed.first().first().toString().contains(path_));
        QCOMPARE(records_->count(), 1);
        QCOMPARE(counted.count(), 0); // the count stays at 1
    }
    QCOMPARE(storedCount(), 1);

    // The kept records are saved in their order, under the rows that come next, and only once.
    QVERIFY(writer_->commitWaiting());
    QTRY_COMPARE(records_->count(), 3);
    QCOMPARE(counted.count(), 1);
    QCOMPARE(counted.first().first().toInt(), 3);
    QCOMPARE(storedRecord(2).value(QStringLiteral("Sensor 1")).toInt(), 200);
    QCOMPARE(readText(*records_, 1, 2), QStringLiteral("200"));
    QCOMPARE(readText(*records_, 2, 0), QStringLiteral("3"));
    QVERIFY(writer_->commitWaiting());
    QCOMPARE(storedCount(), 3);
}

void TestRecordLogger::shouldNotShowAgainWhatTheNextGridReadFromTheStore()
{
    logger_->addRecs({nextRecord()});
    QVERIFY(writer_->commitWaiting());
    // The dashboard was closed and opened again before the commit's report came: the new
    // grid has the record from the store already.
    bindNewGrid();
    QSignalSpy counted(logger_.get(), &RecordLogger::recordStored);
    QCoreApplication::sendPostedEvents();

    QCOMPARE(records_->count(), 1);
    QCOMPARE(readText(*records_, 0, 0), QStringLiteral("1"));
    QCOMPARE(counted.count(), 0);
    logAndWait(nextRecord());
    QCOMPARE(readText(*records_, 1, 0), QStringLiteral("2"));
}

QTEST_GUILESS_MAIN(TestRecordLogger)
#include "tst_recordlogger.moc"
