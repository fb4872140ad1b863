// The disk budget kept in the setup file's section [budget] from one run to the next.
#include "session/rememberedbudget.h"

#include "logging/logschema.h"
#include "session/dashboardsession.h"
#include "session/setupfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <optional>

namespace {
// One run of the program as far as its budget goes.
struct Run {
    // The port path names no device, and these tests never load the session, so only its settings
    // come into play. Without a second argument there is no budget from the command line, and the
    // one in the setup file counts.
    Run(const QString &log, std::optional<DiskBudget> fromCommandLine = std::nullopt)
        : session(DashboardOptions{QStringLiteral("/nonexistent/port"), log}),
          remembered(session, file, fromCommandLine)
    {
    }
    // The order of these members matters: `remembered` is built from the other two, so they must
    // be declared before it, and it is destroyed before them.
    DashboardSession session;
    SetupFile file;
    RememberedBudget remembered;
};

// Gives an empty string when the file can't be opened, so a missing file and an empty one look the
// same to the caller.
QString fileText()
{
    QFile file(SetupFile::defaultPath());
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// A failed QVERIFY returns from this helper only, and the calling test runs on. The text is
// flushed when `file` closes on return, before a Run is built to read it.
void writeFile(const QByteArray &text)
{
    QVERIFY(QDir().mkpath(QFileInfo(SetupFile::defaultPath()).path()));
    QFile file(SetupFile::defaultPath());
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(text);
}
} // namespace

class TestRememberedBudget : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void shouldKeepTheBudgetInItsOwnSectionAcrossARestart();
    void shouldReadAFileMendedByHandSoundly_data();
    void shouldReadAFileMendedByHandSoundly();
    void shouldLetTheCommandLineWinWithoutWritingIt();

private:
    QTemporaryDir config_;
    std::unique_ptr<QTemporaryDir> dir_;
    QString logPath_;
};

void TestRememberedBudget::initTestCase()
{
    // A config folder of this test's own: never the user's, nor another test's, which runs
    // beside it.
    QVERIFY(config_.isValid());
    qputenv("XDG_CONFIG_HOME", config_.path().toUtf8());
}

void TestRememberedBudget::init()
{
    dir_ = std::make_unique<QTemporaryDir>();
    logPath_ = dir_->filePath(QStringLiteral("daq.mdb"));
    QString error;
    QVERIFY2(createLogFile(logPath_, &error), qPrintable(error));
    // The config folder is shared by all the tests here, unlike the log's folder, so a budget left
    // by one test would otherwise be read by the next.
    QFile::remove(SetupFile::defaultPath());
}

void TestRememberedBudget::cleanup()
{
    QFile::remove(SetupFile::defaultPath());
    dir_.reset();
}

void TestRememberedBudget::shouldKeepTheBudgetInItsOwnSectionAcrossARestart()
{
    {
        Run run(logPath_);
        QCOMPARE(run.session.settings().budget(), DiskBudget{});
        // The bytes are written as decimal gigabytes: 1'500'000'000 / 10^9 gives keep_gb=1.5. The
        // block ends the first run before the file is read.
        run.session.settings().setBudget({30, 1'500'000'000});
    }
    // A section of its own that a person can read and mend, beside the rest of the setup.
    QVERIFY2(fileText().contains(QStringLiteral("[budget]\nkeep_days=30\nkeep_gb=1.5\n")),
             qPrintable(fileText()));
    {
        Run run(logPath_);
        QCOMPARE(run.session.settings().budget(), (DiskBudget{30, 1'500'000'000}));
        // No bound leaves no line behind.
        run.session.settings().setBudget({0, 0});
    }
    // Holds for a file without the two keys and equally for no file at all.
    QVERIFY2(!fileText().contains(QStringLiteral("keep_")), qPrintable(fileText()));
}

void TestRememberedBudget::shouldReadAFileMendedByHandSoundly_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("keepDays");
    QTest::addColumn<qint64>("keepBytes");
    QTest::newRow("both") << QByteArray("[budget]\nkeep_days=7\nkeep_gb=0.25\n") << 7
                          << qint64(250'000'000);
    // A missing key reads as 0, which means no bound, just as text and negative numbers do in the
    // rows below.
    QTest::newRow("days only") << QByteArray("[budget]\nkeep_days=2\n") << 2 << qint64(0);
    QTest::newRow("no numbers") << QByteArray("[budget]\nkeep_days=week\nkeep_gb=lots\n") << 0
                                << qint64(0);
    QTest::newRow("below zero") << QByteArray("[budget]\nkeep_days=-3\nkeep_gb=-1\n") << 0
                                << qint64(0);
}

void TestRememberedBudget::shouldReadAFileMendedByHandSoundly()
{
    QFETCH(QByteArray, text);
    QFETCH(int, keepDays);
    QFETCH(qint64, keepBytes);
    writeFile(text);
    Run run(logPath_);
    QCOMPARE(run.session.settings().budget(), (DiskBudget{keepDays, keepBytes}));
}

void TestRememberedBudget::shouldLetTheCommandLineWinWithoutWritingIt()
{
    writeFile("[budget]\nkeep_days=30\n");
    {
        // The command line's budget replaces the file's as a whole: its 0 days win over the file's
        // 30 instead of being filled in from it.
        Run run(logPath_, DiskBudget{0, 4'000'000'000});
        QCOMPARE(run.session.settings().budget(), (DiskBudget{0, 4'000'000'000}));
    }
    // Compared exactly, after the run is destroyed, so a write at either its start or its end
    // would show.
    QCOMPARE(fileText(), QStringLiteral("[budget]\nkeep_days=30\n"));
}

QTEST_GUILESS_MAIN(TestRememberedBudget)
#include "tst_rememberedbudget.moc"
