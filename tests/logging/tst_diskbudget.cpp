// The disk budget on real log files: the oldest records go, in batches between the commits,
// and the newest stay unbroken, the file no larger than the budget.
#include "logging/logschema.h"
#include "logging/logwriter.h"
#include "tests/support/logprobe.h"
#include "tests/support/writerjob.h"

#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <sqlite3.h>

namespace {
const QDateTime firstTime(QDate(2026, 12, 21), QTime(10, 0));

// A receipt as the line brings them: eight readings, about 57 bytes in the file.
LogRecord record(qint64 serial, const QDateTime &at)
{
    Readings readings;
    for (Channel channel : Channel::all())
        readings[channel] = QString::number((serial + channel.index() * 31) % 256);
    return {QString::number(serial), at, readings};
}

// Tells the rowid below which its rows are to go, as the summaries of blocks of records will.
class PruneWatcher : public CommitCompanion
{
public:
    bool opened(sqlite3 *, QString *) override { return true; }
    bool store(sqlite3 *, std::span<const LogRecord>, qint64, QString *) override { return true; }
    bool clear(sqlite3 *, QString *) override { return true; }
    bool pruned(sqlite3 *, qint64 firstKeptRowid, QString *reason) override
    {
        if (refuse) {
            *reason = QStringLiteral("refused");
            return false;
        }
        firstKept = firstKeptRowid;
        return true;
    }
    void rolledBack() override { ++rollbacks; }

    std::atomic<bool> refuse = false;
    std::atomic<qint64> firstKept = 0;
    std::atomic<int> rollbacks = 0;
};
} // namespace

class TestDiskBudget : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void shouldStopTheFileAtItsBudgetKeepingTheNewestRecordsUnbroken();
    void shouldKeepTheRecordsOfTheLastDays_data();
    void shouldKeepTheRecordsOfTheLastDays();
    void shouldKeepEverythingWhenACompanionRefusesThePrune();

private:
    // Hands records over as fast as the writer takes them, stamped `step` apart.
    void feed(qint64 records, qint64 stepMs = 1);
    qint64 fileBytes() const { return QFileInfo(path_).size(); }

    std::unique_ptr<QTemporaryDir> dir_;
    QString path_;
    std::unique_ptr<LogWriter> writer_;
    std::shared_ptr<PruneWatcher> watcher_;
    qint64 fed_ = 0;
};

void TestDiskBudget::init()
{
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    path_ = dir_->filePath(QStringLiteral("daq.mdb"));
    QString error;
    QVERIFY2(createLogFile(path_, &error), qPrintable(error));
    writer_ = std::make_unique<LogWriter>(path_);
    watcher_ = std::make_shared<PruneWatcher>();
    writer_->addCompanion(watcher_);
    fed_ = 0;
    QVERIFY2(runWriterJob(*writer_, &LogWriter::requestOpen, LogWriter::Job::Open),
             qPrintable(writer_->lastError()));
}

void TestDiskBudget::cleanup()
{
    writer_.reset();
    watcher_.reset();
    dir_.reset();
}

void TestDiskBudget::feed(qint64 records, qint64 stepMs)
{
    for (qint64 i = 0; i < records; ++i) {
        ++fed_;
        writer_->addRecs({record(fed_, firstTime.addMSecs((fed_ - 1) * stepMs))});
        // Full speed, within the writer's bound: as a line faster than the disk would be
        // held back.
        if (writer_->waitingCount() >= LogWriter::backlogLowWater)
            QTRY_VERIFY_WITH_TIMEOUT(writer_->waitingCount() < LogWriter::groupAtOnce, 30000);
    }
}

void TestDiskBudget::shouldStopTheFileAtItsBudgetKeepingTheNewestRecordsUnbroken()
{
    constexpr qint64 budget = 3 * 1024 * 1024;
    writer_->setBudget({0, budget});
    QSignalSpy pruned(writer_.get(), &LogWriter::pruned);

    // Four times the budget, the file's size read as it goes: once it has reached the budget
    // it grows no further, since the records stored take the pages the oldest left.
    qint64 largest = 0;
    for (int round = 0; round < 16; ++round) {
        feed(15000);
        QVERIFY(writer_->commitWaiting());
        largest = std::max(largest, fileBytes());
    }
    QVERIFY2(largest <= budget * 105 / 100, qPrintable(QString::number(largest)));
    QVERIFY(writer_->closeLog());
    const qint64 size = fileBytes();
    QVERIFY2(size >= budget * 95 / 100 && size <= budget * 105 / 100,
             qPrintable(QString::number(size)));

    // The newest records, all of them, in their order and with their serials: nothing within
    // the budget was lost, and the oldest went whole.
    LogProbe reader(path_);
    const qint64 kept = reader.records();
    QVERIFY(kept > 0 && kept < fed_);
    QCOMPARE(reader.scalar(QStringLiteral("SELECT max(Serial) FROM daq")).toLongLong(), fed_);
    QCOMPARE(reader.scalar(QStringLiteral("SELECT min(Serial) FROM daq")).toLongLong(),
             fed_ - kept + 1);
    QCOMPARE(reader.scalar(QStringLiteral("SELECT count(*) FROM daq WHERE Serial != rowid"))
                 .toLongLong(),
             0);
    QCOMPARE(reader.integrity(), QStringLiteral("ok"));

    // Each batch was told, with the rowid the records kept start from.
    const auto told = [&pruned] {
        qint64 records = 0;
        for (const QList<QVariant> &batch : pruned)
            records += batch.at(1).toLongLong();
        return records;
    };
    QTRY_COMPARE(told(), fed_ - kept);
    // None larger than the largest commit it made room for.
    for (const QList<QVariant> &batch : pruned)
        QVERIFY(batch.at(1).toLongLong() <= LogWriter::backlogBound);
    QCOMPARE(pruned.last().at(0).toLongLong(), fed_ - kept + 1);
    QCOMPARE(watcher_->firstKept.load(), fed_ - kept + 1);
}

void TestDiskBudget::shouldKeepTheRecordsOfTheLastDays_data()
{
    QTest::addColumn<int>("keepDays");
    QTest::addColumn<qint64>("keepBytes");
    QTest::addColumn<qint64>("expectedKept");
    // 240 records an hour apart: ten days, the newest at 239 hours after the first.
    QTest::newRow("three days") << 3 << qint64(0) << qint64(3 * 24 + 1);
    QTest::newRow("more days than logged") << 30 << qint64(0) << qint64(240);
    // Whichever bound keeps fewer records wins; a roomy size bound leaves the days to decide.
    QTest::newRow("days within a roomy size") << 2 << qint64(64 << 20) << qint64(2 * 24 + 1);
}

void TestDiskBudget::shouldKeepTheRecordsOfTheLastDays()
{
    QFETCH(int, keepDays);
    QFETCH(qint64, keepBytes);
    QFETCH(qint64, expectedKept);
    feed(240, 3600 * 1000);
    QVERIFY(writer_->commitWaiting());
    writer_->setBudget({keepDays, keepBytes});
    // A prune runs with no record coming too.
    QTRY_COMPARE(LogProbe(path_).records(), expectedKept);
    QTest::qWait(3 * LogWriter::commitGapMs);
    LogProbe reader(path_);
    QCOMPARE(reader.records(), expectedKept);
    QCOMPARE(reader.scalar(QStringLiteral("SELECT min(Serial) FROM daq")).toLongLong(),
             240 - expectedKept + 1);
}

void TestDiskBudget::shouldKeepEverythingWhenACompanionRefusesThePrune()
{
    feed(3000);
    QVERIFY(writer_->commitWaiting());
    QSignalSpy failed(writer_.get(), &LogWriter::pruneFailed);
    watcher_->refuse = true;
    writer_->setBudget({0, 64 * 1024});
    QTRY_VERIFY(!failed.isEmpty());
    QVERIFY(failed.first().at(0).toString().endsWith(QStringLiteral("refused.")));
    QCOMPARE(LogProbe(path_).records(), fed_);
    QVERIFY(watcher_->rollbacks > 0);

    // The next commit tries again.
    watcher_->refuse = false;
    feed(1);
    QVERIFY(writer_->commitWaiting());
    QTRY_VERIFY(LogProbe(path_).records() < fed_);
}

QTEST_GUILESS_MAIN(TestDiskBudget)
#include "tst_diskbudget.moc"
