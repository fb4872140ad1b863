// A log made where the program is to keep one and none is there yet, and nothing else touched.
#include "logging/logplace.h"
#include "logging/logstore.h"
#include "tests/support/logfiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

class TestLogPlace : public QObject
{
    Q_OBJECT

private slots:
    void shouldMakeALogOnlyWhereNoneIs_data();
    void shouldMakeALogOnlyWhereNoneIs();
};

void TestLogPlace::shouldMakeALogOnlyWhereNoneIs_data()
{
    QTest::addColumn<QString>("log"); // under the test's folder, which holds "there/"
    QTest::addColumn<bool>("withFolders");
    QTest::addColumn<bool>("made");

    QTest::newRow("a missing file in a folder that is there") << "there/daq.mdb" << false << true;
    QTest::newRow("a missing folder, named by the operator") << "gone/daq.mdb" << false << false;
    QTest::newRow("a missing folder of the user's data") << "gone/daq/daq.mdb" << true << true;
    QTest::newRow("a file that is there") << "there/text.mdb" << false << false;
    QTest::newRow("a link that leads nowhere") << "there/link.mdb" << true << false;
}

void TestLogPlace::shouldMakeALogOnlyWhereNoneIs()
{
    QFETCH(QString, log);
    QFETCH(bool, withFolders);
    QFETCH(bool, made);
    QTemporaryDir dir;
    const QDir folder(dir.path());
    QVERIFY(folder.mkdir(QStringLiteral("there")));
    QVERIFY(writeFile(folder.filePath(QStringLiteral("there/text.mdb")), "not a log"));
    QVERIFY(QFile::link(folder.filePath(QStringLiteral("nowhere")),
                        folder.filePath(QStringLiteral("there/link.mdb"))));
    const QString path = folder.filePath(log);
    const QStringList before = QDir(folder.filePath(QStringLiteral("there"))).entryList();

    const QString told = LogPlace::makeWhenMissing(path, withFolders);

    if (made) {
        QCOMPARE(told, QStringLiteral("Made a new, empty log \"%1\".").arg(path));
        LogStore store(path);
        QVERIFY2(store.openLog(), qPrintable(store.lastError()));
    } else {
        QCOMPARE(told, QString());
        QCOMPARE(QDir(folder.filePath(QStringLiteral("there"))).entryList(), before);
        QVERIFY(!folder.exists(QStringLiteral("gone")));
        QCOMPARE(QFile(folder.filePath(QStringLiteral("there/text.mdb"))).size(), 9);
    }
}

QTEST_GUILESS_MAIN(TestLogPlace)
#include "tst_logplace.moc"
