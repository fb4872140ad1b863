// The block summaries beside daq on real log files: every block the log completes holds what
// its records hold, through the writer's own commits, a Delete All, rows another program
// appended and a log made before the summaries.
#include "logging/blocksummaries.h"
#include "logging/logfile.h"
#include "logging/logschema.h"
#include "logging/logwriter.h"
#include "tests/support/logfiles.h"
#include "tests/support/writerjob.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUuid>
#include <QtTest>

#include <map>
#include <memory>

namespace {
constexpr qint64 startMs = 1'798'794'000'000; // 2027-01-01 10:20 UTC

// Readings that reach both ends of the range, with empty ones among them, and a clock that
// goes back a minute once in a while.
LogRecord record(qint64 serial)
{
    Readings readings;
    for (Channel channel : Channel::all()) {
        const qint64 mixed =
            (serial * (channel.index() + 3) * 7919 + channel.index() * 104729) % 311;
        readings[channel] = mixed < 256 ? QString::number(mixed) : QString();
    }
    const qint64 back = serial % 1000 >= 700 ? 60'000 : 0;
    return {QString::number(serial),
            QDateTime::fromMSecsSinceEpoch(startMs + serial * 100 - back, Qt::UTC).toLocalTime(),
            readings};
}

// What each block of each level holds, worked out here from the rows of daq themselves, or
// read from the table of summaries: one text a block, by level and block.
using Blocks = std::map<std::pair<int, qint64>, QString>;

struct Row {
    qint64 rowid;
    QString time;
    PerChannel<std::optional<int>> readings;
};

QList<Row> rowsOf(QSqlDatabase &db)
{
    QStringList fields{QStringLiteral("rowid"), QStringLiteral("\"Date/Time\"")};
    for (Channel channel : Channel::all())
        fields << QStringLiteral("\"%1\"").arg(channel.fieldName());
    QSqlQuery query(db);
    query.setForwardOnly(true);
    query.exec(QStringLiteral("SELECT %1 FROM daq ORDER BY rowid").arg(fields.join(u", ")));
    QList<Row> rows;
    while (query.next()) {
        Row row{query.value(0).toLongLong(), query.value(1).toString(), {}};
        int column = 2;
        for (Channel channel : Channel::all()) {
            bool isNumber = false;
            const int reading = query.value(column++).toString().toInt(&isNumber);
            if (isNumber)
                row.readings[channel] = reading;
        }
        rows << row;
    }
    return rows;
}

Blocks expectedBlocks(const QList<Row> &rows)
{
    Blocks blocks;
    const qint64 lastRowid = rows.isEmpty() ? 0 : rows.back().rowid;
    for (int level = 0; level < BlockSummaries::levels; ++level) {
        const qint64 size = BlockSummaries::recordsAt(level);
        for (qsizetype at = 0; at < rows.size();) {
            const qint64 block = (rows[at].rowid - 1) / size;
            qsizetype end = at;
            while (end < rows.size() && (rows[end].rowid - 1) / size == block)
                ++end;
            if ((block + 1) * size <= lastRowid) {
                bool ordered = true;
                PerChannel<std::optional<int>> min;
                PerChannel<std::optional<int>> max;
                for (qsizetype i = at; i < end; ++i) {
                    ordered &= i == at || rows[i].time >= rows[i - 1].time;
                    for (Channel channel : Channel::all()) {
                        const std::optional<int> &reading = rows[i].readings[channel];
                        if (!reading)
                            continue;
                        min[channel] = std::min(min[channel].value_or(*reading), *reading);
                        max[channel] = std::max(max[channel].value_or(*reading), *reading);
                    }
                }
                QStringList told{QString::number(end - at),
                                 QString::number(rows[at].rowid),
                                 QString::number(rows[end - 1].rowid),
                                 rows[at].time,
                                 rows[end - 1].time,
                                 QString::number(ordered)};
                for (Channel channel : Channel::all()) {
                    told << (min[channel] ? QString::number(*min[channel]) : QStringLiteral("-"))
                         << (max[channel] ? QString::number(*max[channel]) : QStringLiteral("-"));
                }
                blocks[{level, block}] = told.join(u' ');
            }
            at = end;
        }
    }
    return blocks;
}

Blocks storedBlocks(QSqlDatabase &db)
{
    QStringList fields{QStringLiteral("level"),      QStringLiteral("block"),
                       QStringLiteral("records"),    QStringLiteral("first_rowid"),
                       QStringLiteral("last_rowid"), QStringLiteral("first_time"),
                       QStringLiteral("last_time"),  QStringLiteral("ordered")};
    for (Channel channel : Channel::all())
        fields << BlockSummaries::minField(channel) << BlockSummaries::maxField(channel);
    QSqlQuery query(db);
    query.setForwardOnly(true);
    query.exec(
        QStringLiteral("SELECT %1 FROM %2").arg(fields.join(u", "), BlockSummaries::tableName()));
    Blocks blocks;
    while (query.next()) {
        QStringList told;
        for (int field = 2; field < int(fields.size()); ++field)
            told << (query.value(field).isNull() ? QStringLiteral("-")
                                                 : query.value(field).toString());
        blocks[{query.value(0).toInt(), query.value(1).toLongLong()}] = told.join(u' ');
    }
    return blocks;
}

// The first block whose summary is not what its records hold, in words; empty when all are.
QString firstMismatch(const QString &path)
{
    const QString connection = QUuid::createUuid().toString();
    QString mismatch;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(path);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        db.open();
        const Blocks expected = expectedBlocks(rowsOf(db));
        const Blocks stored = storedBlocks(db);
        if (expected.empty())
            mismatch = QStringLiteral("no block to compare");
        for (const auto &[key, told] : expected) {
            const auto found = stored.find(key);
            if (mismatch.isEmpty() && (found == stored.end() || found->second != told))
                mismatch =
                    QStringLiteral("level %1 block %2: expected %3, stored %4")
                        .arg(key.first)
                        .arg(key.second)
                        .arg(told, found == stored.end() ? QStringLiteral("none") : found->second);
        }
        for (const auto &[key, told] : stored) {
            if (mismatch.isEmpty() && !expected.contains(key))
                mismatch = QStringLiteral("level %1 block %2 stored and not complete: %3")
                               .arg(key.first)
                               .arg(key.second)
                               .arg(told);
        }
    }
    QSqlDatabase::removeDatabase(connection);
    return mismatch;
}

bool hasSummaryTable(const QString &path)
{
    const QString connection = QUuid::createUuid().toString();
    bool has = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(path);
        has = db.open() && db.tables().contains(BlockSummaries::tableName());
    }
    QSqlDatabase::removeDatabase(connection);
    return has;
}

// Rows as another program appends them, in one statement: times on from `fromMs`, readings
// with NULLs and empty texts among them.
QString foreignRows(qint64 count, qint64 fromMs)
{
    QStringList readings;
    for (Channel channel : Channel::all()) {
        readings << QStringLiteral(
                        "CASE WHEN (n + %1) % 37 = 0 THEN NULL WHEN (n + %1) % 41 = 0 THEN '' "
                        "ELSE CAST((n * %2 + %1) % 256 AS TEXT) END")
                        .arg(channel.index())
                        .arg(channel.index() * 13 + 5);
    }
    QStringList fields{QStringLiteral("\"Serial\""), QStringLiteral("\"Date/Time\"")};
    for (Channel channel : Channel::all())
        fields << QStringLiteral("\"%1\"").arg(channel.fieldName());
    return QStringLiteral("WITH RECURSIVE c(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM c WHERE "
                          "n < %1) INSERT INTO daq (%2) SELECT n, strftime('%Y-%m-%d "
                          "%H:%M:%f', (%3 + n * 50) / 1000.0, 'unixepoch'), %4 FROM c")
        .arg(count)
        .arg(fields.join(u", "))
        .arg(fromMs)
        .arg(readings.join(u", "));
}
} // namespace

class TestBlockSummaries : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void shouldHoldWhatTheRecordsHoldAcrossADeleteAll();
    void shouldCatchUpOnRowsItDidNotWrite_data();
    void shouldCatchUpOnRowsItDidNotWrite();
    void shouldStartAgainWhenAnotherProgramEmptiesTheLog();

private:
    void openWriter();
    void log(qint64 from, qint64 to);

    std::unique_ptr<QTemporaryDir> dir_;
    QString path_;
    std::shared_ptr<BlockSummaries> summaries_;
    std::unique_ptr<LogWriter> writer_;
};

void TestBlockSummaries::init()
{
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    path_ = dir_->filePath(QStringLiteral("daq.mdb"));
    QString error;
    QVERIFY2(createLogFile(path_, &error), qPrintable(error));
}

void TestBlockSummaries::cleanup()
{
    writer_.reset();
    summaries_.reset();
    dir_.reset();
}

void TestBlockSummaries::openWriter()
{
    writer_ = std::make_unique<LogWriter>(path_);
    summaries_ = std::make_shared<BlockSummaries>();
    writer_->addCompanion(summaries_);
    QVERIFY2(runWriterJob(*writer_, &LogWriter::requestOpen, LogWriter::Job::Open),
             qPrintable(writer_->lastError()));
}

void TestBlockSummaries::log(qint64 from, qint64 to)
{
    for (qint64 serial = from; serial <= to; ++serial)
        writer_->addRecs({record(serial)});
    QVERIFY(writer_->commitWaiting());
}

void TestBlockSummaries::shouldHoldWhatTheRecordsHoldAcrossADeleteAll()
{
    openWriter();
    // A log too short for a block is left as it was.
    log(1, 255);
    QVERIFY(!hasSummaryTable(path_));
    log(256, 9000);
    QVERIFY(hasSummaryTable(path_));
    QCOMPARE(firstMismatch(path_), QString());
    // Emptied in the middle of a block: the blocks start again at the first rowid.
    QVERIFY(runWriterJob(*writer_, &LogWriter::requestClear, LogWriter::Job::Clear));
    QCOMPARE(summaries_->summarizedRecords(), 0);
    // Past a block of the coarsest level, in groups of every size the writer makes.
    log(1, 70'000);
    QTRY_VERIFY(!summaries_->isBehind());
    QCOMPARE(firstMismatch(path_), QString());
    QCOMPARE(summaries_->summarizedRecords(), 70'000 / 256 * 256);
    QCOMPARE(summaries_->loggedRecords(), 70'000);
    // A closed and opened log goes on where it stood.
    QVERIFY(writer_->closeLog());
    QVERIFY2(runWriterJob(*writer_, &LogWriter::requestOpen, LogWriter::Job::Open),
             qPrintable(writer_->lastError()));
    log(70'001, 70'300);
    QCOMPARE(firstMismatch(path_), QString());
}

void TestBlockSummaries::shouldCatchUpOnRowsItDidNotWrite_data()
{
    QTest::addColumn<bool>("before");
    // A log that another program wrote before the logger opened it, and rows that one appends
    // while the logger has it open.
    QTest::newRow("a log made before") << true;
    QTest::newRow("rows appended while open") << false;
}

void TestBlockSummaries::shouldCatchUpOnRowsItDidNotWrite()
{
    QFETCH(bool, before);
    // More than one step of building, so that it runs over several transactions.
    const qint64 foreign = 3 * BlockSummaries::recordsPerStep + 1234;
    if (before)
        QVERIFY(runSql(path_, {foreignRows(foreign, startMs)}));
    openWriter();
    if (!before) {
        log(1, 300);
        QVERIFY(runSql(path_, {foreignRows(foreign, startMs + 60'000)}));
    }
    // Records of its own after them complete the block the foreign rows began.
    log(foreign + 1, foreign + 900);
    QTRY_VERIFY_WITH_TIMEOUT(!summaries_->isBehind(), 30000);
    QCOMPARE(firstMismatch(path_), QString());
    QCOMPARE(summaries_->loggedRecords(), foreign + 900 + (before ? 0 : 300));
}

void TestBlockSummaries::shouldStartAgainWhenAnotherProgramEmptiesTheLog()
{
    openWriter();
    log(1, 3000);
    // While the logger has it open, and with it closed.
    QVERIFY(runSql(path_, {QStringLiteral("DELETE FROM daq")}));
    log(1, 600);
    QCOMPARE(firstMismatch(path_), QString());
    QVERIFY(writer_->closeLog());
    QVERIFY(runSql(path_, {QStringLiteral("DELETE FROM daq")}));
    QVERIFY2(runWriterJob(*writer_, &LogWriter::requestOpen, LogWriter::Job::Open),
             qPrintable(writer_->lastError()));
    log(1, 300);
    QCOMPARE(firstMismatch(path_), QString());
}

QTEST_GUILESS_MAIN(TestBlockSummaries)
#include "tst_blocksummaries.moc"
