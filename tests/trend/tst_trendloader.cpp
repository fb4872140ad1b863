// The trend's reader on its own thread: what it answers, and that only the latest request of
// columns is answered.

#include "trend/trendloader.h"
#include "trendrows.h"

#include <QSignalSpy>
#include <QtTest>

class TestTrendLoader : public QObject
{
    Q_OBJECT

private slots:
    void findsTheRecordAtEachPlace_data();
    void findsTheRecordAtEachPlace();
    void answersOnlyTheLatestRequestOfColumns();
};

namespace {
// Records 1..100 and 201..300: the rowids between were deleted, and 1.01 s passed there.
const QList<Row> sparseRows = steadyRows(1, 100) + steadyRows(201, 300);

bool polled(TrendLoader &loader)
{
    loader.poll();
    return QTest::qWaitFor([&] { return !loader.isBusy(); }, generousMs) && loader.isOpen();
}
} // namespace

void TestTrendLoader::findsTheRecordAtEachPlace_data()
{
    using Find = TrendLoader::Find;
    QTest::addColumn<Find>("find");
    // A rowid, or milliseconds after the first record's time.
    QTest::addColumn<qint64>("at");
    QTest::addColumn<qint64>("found"); // 0: none
    QTest::newRow("from a rowid of the log") << Find::FromRowid << qint64(50) << qint64(50);
    QTest::newRow("from a deleted rowid") << Find::FromRowid << qint64(150) << qint64(201);
    QTest::newRow("from past the end") << Find::FromRowid << qint64(301) << qint64(0);
    QTest::newRow("up to a deleted rowid") << Find::UpToRowid << qint64(150) << qint64(100);
    QTest::newRow("up to before the start") << Find::UpToRowid << qint64(0) << qint64(0);
    QTest::newRow("from a time between two") << Find::FromTime << qint64(25) << qint64(4);
    QTest::newRow("from a time in the gap") << Find::FromTime << qint64(1000) << qint64(201);
    QTest::newRow("up to a time between two") << Find::UpToTime << qint64(25) << qint64(3);
    QTest::newRow("up to a record's own time") << Find::UpToTime << qint64(30) << qint64(4);
    QTest::newRow("up to a time in the gap") << Find::UpToTime << qint64(1500) << qint64(100);
    QTest::newRow("up to before the start") << Find::UpToTime << qint64(-1) << qint64(0);
    QTest::newRow("from after the end") << Find::FromTime << qint64(10'000) << qint64(0);
}

void TestTrendLoader::findsTheRecordAtEachPlace()
{
    QFETCH(TrendLoader::Find, find);
    QFETCH(qint64, at);
    QFETCH(qint64, found);
    const Log log(sparseRows);
    TrendLoader loader(log.path);
    QVERIFY(polled(loader));
    const bool byTime = find == TrendLoader::Find::FromTime || find == TrendLoader::Find::UpToTime;
    const qint64 place = byTime ? *loader.extent().firstMsecs + at : at;

    std::optional<TrendLoader::Found> answer;
    QObject context;
    loader.findRecords({{find, place}, {TrendLoader::Find::FromRowid, 1}}, &context,
                       [&](const TrendLoader::Found &records) { answer = records; });
    QTRY_VERIFY_WITH_TIMEOUT(answer, generousMs);
    QCOMPARE(answer->size(), 2);
    QCOMPARE(answer->at(0) ? answer->at(0)->rowid : 0, found);
    if (found > 0) {
        const Row &row = *std::find_if(sparseRows.cbegin(), sparseRows.cend(),
                                       [&](const Row &each) { return each.rowid == found; });
        QCOMPARE(answer->at(0)->dateTime, row.time);
        QCOMPARE(QStringList(answer->at(0)->readings.cbegin(), answer->at(0)->readings.cend()),
                 row.readings);
    }
    // The places come back in the order asked.
    QCOMPARE(answer->at(1) ? answer->at(1)->rowid : 0, qint64(1));
}

void TestTrendLoader::answersOnlyTheLatestRequestOfColumns()
{
    const Log log(steadyRows(1, 5000));
    TrendLoader loader(log.path);
    QVERIFY(polled(loader));
    const double first = double(*loader.extent().firstMsecs);
    const double last = double(*loader.extent().lastMsecs);
    QSignalSpy answers(&loader, &TrendLoader::columnsRead);

    // The first is read while this thread takes no events, and its answer waits for them; the
    // second supersedes it before it is taken: only the second is answered.
    loader.readColumns({first, last, 800, false});
    QThread::msleep(500);
    const quint64 latest = loader.readColumns({first, first + 1000, 800, false});
    QVERIFY(loader.isBusy());
    QTRY_VERIFY_WITH_TIMEOUT(!loader.isBusy(), generousMs);
    QTest::qWait(50);
    QCOMPARE(answers.size(), 1);
    const auto columns = answers.front().front().value<TrendPlotColumns>();
    QCOMPARE(columns.generation, latest);
    QCOMPARE(columns.toMsecs, first + 1000);
    // 14:00:00.010 to 14:00:01.010: records 1 to 101, one point each.
    QCOMPARE(columns.shownFrom, qint64(1));
    QCOMPARE(columns.shownTo, qint64(101));
    QVERIFY(columns.pointsVisible);
    QCOMPARE(columns.strokes.size(), qsizetype(101));
}

QTEST_GUILESS_MAIN(TestTrendLoader)
#include "tst_trendloader.moc"
