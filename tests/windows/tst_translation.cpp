/*
 * Checks that the texts an operator sees can be translated, from extraction to display. Two tests
 * search the extracted translation file through textsOf: one for texts that must be there, the
 * other for machine-read names that must not. The others build a German file with
 * makeGermanTranslation, install it or let a copied tool find it, and compare what the menu, the
 * log store and the tools then say. Windows and log stores are made after the installation whose
 * effect they show. The translator is shared by the whole process, so cleanup removes it between
 * tests.
 */
#include "session/translation.h"

#include "config.h"
#include "logging/logschema.h"
#include "logging/logstore.h"
#include "session/dashboardsession.h"
#include "tests/support/ptypair.h"
#include "windows/mainwindow.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMenuBar>
#include <QProcess>
#include <QTemporaryDir>
#include <QTranslator>
#include <QXmlStreamReader>
#include <QtTest>

#include <memory>

namespace {
// The texts of a translation file by their context: context and source, one text.
QSet<QString> textsOf(const QString &tsPath)
{
    // An unreadable file gives an empty set, the same as a file without texts, so callers check
    // for emptiness before they trust a lookup.
    QFile file(tsPath);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QSet<QString> texts;
    QXmlStreamReader xml(&file);
    QString context;
    // The reader also reports the end after a parse error, so a malformed file ends the loop with
    // the texts found up to that point.
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        // A context's name stands before its messages, so the name last read belongs to each
        // source that follows. Source "Exit" under the name "MainWindow" is stored as
        // "MainWindow\nExit", which keeps equal sources of different contexts apart.
        if (xml.name() == u"name")
            context = xml.readElementText();
        else if (xml.name() == u"source")
            texts << context + u'\n' + xml.readElementText();
    }
    return texts;
}

// A translation to German of two texts, built with lrelease as a translator's file would be.
bool makeGermanTranslation(const QString &folder)
{
    const QString ts = folder + QStringLiteral("/daq_de.ts");
    QFile file(ts);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // Contexts and sources must match the program's own character for character, or the lookup
    // falls back to the source text. MainWindow deliberately has no entry for "Dash Board", which
    // the menu test relies on.
    file.write(R"(<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>MainWindow</name>
    <message><source>Schematic</source><translation>Schaltplan</translation></message>
</context>
<context>
    <name>DashboardWindow</name>
    <message><source>Delete All Records</source><translation>Alles löschen</translation></message>
</context>
<context>
    <name>LogStore</name>
    <message><source>Cannot open the log file "%1": %2.</source><translation>Die Logdatei "%1" lässt sich nicht öffnen: %2.</translation></message>
</context>
<context>
    <name>LogFile</name>
    <message><source>it does not exist</source><translation>es gibt sie nicht</translation></message>
</context>
<context>
    <name>daq-initdb</name>
    <message><source>Give the PATH of the log to create.</source><translation>Nennen Sie den PATH des neuen Logs.</translation></message>
</context>
<context>
    <name>daq-sim</name>
    <message><source>Either --rate or --fast.</source><translation>Entweder --rate oder --fast.</translation></message>
</context>
<context>
    <name>daq-trend</name>
    <message><source>--size goes with --image.</source><translation>--size gehört zu --image.</translation></message>
</context>
</TS>
)");
    // Closing flushes the buffered text to disk; lrelease, a separate process, could otherwise
    // read an incomplete file.
    file.close();
    QProcess lrelease;
    lrelease.start(QStringLiteral(DAQ_LRELEASE),
                   {QStringLiteral("-silent"), ts, QStringLiteral("-qm"),
                    folder + QStringLiteral("/daq_de.qm")});
    // A tool that cannot start, runs longer than 60 seconds or exits with an error makes this
    // false, and so does a missing result file.
    return lrelease.waitForFinished(60000) && lrelease.exitCode() == 0 &&
           QFile::exists(folder + QStringLiteral("/daq_de.qm"));
}
} // namespace

// The operator's texts for translators, and a translation installed at the start.
class TestTranslation : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void shouldExtractTheOperatorsTexts_data();
    void shouldExtractTheOperatorsTexts();
    void shouldExtractNoNameMeantForMachines_data();
    void shouldExtractNoNameMeantForMachines();
    void shouldShowTheMenuInTheLanguageOfTheLocale();
    void shouldTellTheLogsTroubleInTheLanguageOfTheLocale();
    void shouldRefuseAToolsCommandLineInTheLanguageOfTheLocale_data();
    void shouldRefuseAToolsCommandLineInTheLanguageOfTheLocale();
    void shouldKeepTheTextsAsWrittenInALanguageNotTranslated_data();
    void shouldKeepTheTextsAsWrittenInALanguageNotTranslated();

private:
    bool openMainWindow();
    QString menuText(const char *name) const;

    // Members are destroyed in reverse order, so the frame goes before the session it was built
    // on, then the pseudo-terminal, and last the folder that holds the log.
    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<PtyPair> pty_;
    std::unique_ptr<DashboardSession> session_;
    std::unique_ptr<MainWindow> frame_;
};

// Qt Test calls this before each test function and again for each data row, so every run starts
// with a new folder and an empty log.
void TestTranslation::init()
{
    dir_ = std::make_unique<QTemporaryDir>();
    QString error;
    QVERIFY2(createLogFile(dir_->filePath(QStringLiteral("daq.mdb")), &error), qPrintable(error));
}

void TestTranslation::cleanup()
{
    // The same order as the members' destruction, spelled out because the object outlives each
    // test: the window goes first, while its session still exists, and the folder goes once
    // nothing uses the log.
    frame_.reset();
    session_.reset();
    pty_.reset();
    dir_.reset();
    // Deleting a QTranslator also takes it out of the application. One left here would carry
    // German into the next test, such as the one that expects "Schematic".
    qDeleteAll(QCoreApplication::instance()->findChildren<QTranslator *>());
    QCOMPARE(QApplication::topLevelWidgets().size(), 0);
}

// The program's frame on a log of its own, loaded; false when it did not load.
bool TestTranslation::openMainWindow()
{
    // A second call within a test needs frame_ and session_ reset first: the assignments below
    // would otherwise destroy the old session while the old frame still stood on it.
    pty_ = std::make_unique<PtyPair>();
    session_ = std::make_unique<DashboardSession>(
        DashboardOptions{pty_->slavePath(), dir_->filePath(QStringLiteral("daq.mdb"))});
    frame_ = std::make_unique<MainWindow>(*session_);
    frame_->startUp();
    // The log loads while the event loop runs, so both waits keep processing events; the load gets
    // up to 30 seconds.
    return QTest::qWaitForWindowExposed(frame_.get()) &&
           QTest::qWaitFor([this] { return session_->isLoaded(); }, 30000);
}

QString TestTranslation::menuText(const char *name) const
{
    const auto *item = frame_->findChild<QAction *>(QLatin1String(name));
    // An unknown object name gives an empty text, so the caller's comparison fails with a message
    // instead of dereferencing null.
    return item ? item->text() : QString();
}

void TestTranslation::shouldExtractTheOperatorsTexts_data()
{
    QTest::addColumn<QString>("context");
    QTest::addColumn<QString>("source");
    QTest::newRow("a button") << "DashboardWindow"
                              << "Delete All Records";
    QTest::newRow("the delete's confirmation")
        << "DashboardWindow"
        << "U will lose all previous records..Do u want to continue??";
    QTest::newRow("the exit's confirmation") << "DashboardWindow"
                                             << "Do u really want to quit ???";
    QTest::newRow("a menu item from a table") << "MainWindow"
                                              << "Dash Board";
    QTest::newRow("the last menu item") << "MainWindow"
                                        << "Exit";
    QTest::newRow("a text kept for later") << "SettingsWindow"
                                           << "Other device:";
    QTest::newRow("the trend's menu") << "TrendWindow"
                                      << "&Export CSV...";
    QTest::newRow("a text of no window") << "AlarmText"
                                         << "Serial port 1 lost";
    QTest::newRow("the command line") << "daq"
                                      << "Unexpected argument '%1'.";
    QTest::newRow("the log's trouble, a whole sentence")
        << "LogStore"
        << "Cannot delete the oldest records of the log file \"%1\": %2.";
    QTest::newRow("the reason of the log's trouble") << "LogFile"
                                                     << "it is held by another program";
    QTest::newRow("a tool's refusal") << "daq-initdb"
                                      << "Give the PATH of the log to create.";
    QTest::newRow("a tool's help") << "daq-sim"
                                   << "As fast as the reader takes them.";
}

void TestTranslation::shouldExtractTheOperatorsTexts()
{
    QFETCH(QString, context);
    QFETCH(QString, source);
    const QSet<QString> texts = textsOf(QStringLiteral(DAQ_EXTRACTED_TEXTS));
    QVERIFY2(!texts.isEmpty(), DAQ_EXTRACTED_TEXTS);
    // The whole entry must match, context included: "Exit" found under another window would not
    // satisfy the row for MainWindow.
    QVERIFY2(texts.contains(context + u'\n' + source), qPrintable(context + u' ' + source));
}

void TestTranslation::shouldExtractNoNameMeantForMachines_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("a menu item's object name") << "mnu_dash";
    QTest::newRow("a window's object name") << "Form1";
    QTest::newRow("a default file name") << "daq.csv";
    QTest::newRow("a settings key") << "recentLogs";
    QTest::newRow("an option's name") << "no-window";
    QTest::newRow("a statement") << "BEGIN IMMEDIATE";
    QTest::newRow("the simulator's tally, read by scripts") << "sent %lld bytes, %lld pairs\n";
}

void TestTranslation::shouldExtractNoNameMeantForMachines()
{
    QFETCH(QString, name);
    const QSet<QString> texts = textsOf(QStringLiteral(DAQ_EXTRACTED_TEXTS));
    // With an empty set the loop below would check nothing and the test would pass.
    QVERIFY2(!texts.isEmpty(), DAQ_EXTRACTED_TEXTS);
    for (const QString &text : texts)
        QVERIFY2(!text.endsWith(u'\n' + name), qPrintable(text));
}

void TestTranslation::shouldShowTheMenuInTheLanguageOfTheLocale()
{
    QVERIFY(openMainWindow());
    // Taken before any translator is installed, as the picture to compare the German menu bar
    // with.
    const QImage asWritten = frame_->menuBar()->grab().toImage();
    frame_.reset();
    session_.reset();

    QVERIFY(makeGermanTranslation(dir_->path()));
    QVERIFY(Translation::install(QLocale(QLocale::German, QLocale::Germany), dir_->path()));
    QVERIFY(openMainWindow());
    QCOMPARE(menuText("mnu_scheme"), QStringLiteral("Schaltplan"));
    // A text the translation lacks stays as written.
    QCOMPARE(menuText("mnu_dash"), QStringLiteral("Dash Board"));
    // An action can carry the new text while the bar still paints the old one, so the painted
    // pictures are compared as well.
    QVERIFY(frame_->menuBar()->grab().toImage() != asWritten);
    // Triggering the item brings up the dashboard inside the frame, whose button takes its text
    // from another context, DashboardWindow.
    frame_->findChild<QAction *>(QStringLiteral("mnu_dash"))->trigger();
    const auto *deleteAll = frame_->findChild<QAbstractButton *>(QStringLiteral("Command3"));
    QVERIFY(deleteAll);
    QCOMPARE(deleteAll->text(), QStringLiteral("Alles löschen"));
}

// Translated when told, in whole sentences: a text made when the program starts would miss the
// translation installed after it.
void TestTranslation::shouldTellTheLogsTroubleInTheLanguageOfTheLocale()
{
    const QString missing = dir_->filePath(QStringLiteral("missing.mdb"));
    LogStore asWritten(missing);
    // The folder exists but this file was never made, so opening fails for the reason "it does not
    // exist".
    QVERIFY(!asWritten.openLog());
    QCOMPARE(asWritten.lastError(),
             QStringLiteral("Cannot open the log file \"%1\": it does not exist.")
                 .arg(QDir::toNativeSeparators(missing)));

    QVERIFY(makeGermanTranslation(dir_->path()));
    QVERIFY(Translation::install(QLocale(QLocale::German, QLocale::Germany), dir_->path()));
    LogStore translated(missing);
    QVERIFY(!translated.openLog());
    // The sentence joins two translated parts: LogStore's supplies the frame with %1 and %2, and
    // LogFile's reason fills %2. Only the path is left to fill in here.
    QCOMPARE(translated.lastError(),
             QStringLiteral("Die Logdatei \"%1\" lässt sich nicht öffnen: es gibt sie nicht.")
                 .arg(QDir::toNativeSeparators(missing)));
}

void TestTranslation::shouldRefuseAToolsCommandLineInTheLanguageOfTheLocale_data()
{
    QTest::addColumn<QString>("tool");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("refusal");
    // No arguments at all, so the required PATH is what is missing.
    QTest::newRow("daq-initdb") << "daq-initdb" << QStringList()
                                << "Nennen Sie den PATH des neuen Logs.";
    QTest::newRow("daq-sim") << "daq-sim"
                             << QStringList{QStringLiteral("--rate"), QStringLiteral("10"),
                                            QStringLiteral("--fast")}
                             << "Entweder --rate oder --fast.";
    // It reads its command line before it has any application with a display.
    QTest::newRow("daq-trend") << "daq-trend"
                               << QStringList{QStringLiteral("--size"), QStringLiteral("800x600")}
                               << "--size gehört zu --image.";
}

// A tool finds its translation beside it, as an installed one does, and speaks the language of
// the locale in its environment.
void TestTranslation::shouldRefuseAToolsCommandLineInTheLanguageOfTheLocale()
{
    QFETCH(QString, tool);
    QFETCH(QStringList, arguments);
    QFETCH(QString, refusal);
    const QDir installed(dir_->path());
    QVERIFY(installed.mkpath(QStringLiteral("bin")));
    // The path from the program to its translations is relative to the program's folder, so it is
    // resolved from bin; cleanPath folds any ".." in it before the folder is made.
    const QString translations = QDir::cleanPath(
        installed.filePath(QStringLiteral("bin/") + QStringLiteral(DAQ_TRANSLATIONS_FROM_PROGRAM)));
    QVERIFY(installed.mkpath(translations));
    QVERIFY(makeGermanTranslation(translations));
    const QString program = installed.filePath(QStringLiteral("bin/") + tool);
    // The copy keeps the file's permissions, so it can be run. It must run from the new folder,
    // since a tool looks for translations relative to its own place. QFile::copy does not
    // overwrite, which the new folder of each row allows for.
    QVERIFY(QFile::copy(QCoreApplication::applicationDirPath() + u'/' + tool, program));

    QProcess run;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // LC_ALL overrides the other two, and LANGUAGE can override the message language, so all are
    // set lest a value inherited from the machine running the test choose another language.
    for (const char *name : {"LC_ALL", "LC_MESSAGES", "LANG"})
        environment.insert(QLatin1String(name), QStringLiteral("de_DE.UTF-8"));
    environment.insert(QStringLiteral("LANGUAGE"), QStringLiteral("de_DE"));
    run.setProcessEnvironment(environment);
    run.start(program, arguments);
    QVERIFY(run.waitForFinished(60000));
    QCOMPARE(run.exitCode(), 2);
    const QString told = QString::fromUtf8(run.readAllStandardError());
    // Only the beginning is compared, so more lines may follow. For daq-sim it is "daq-sim:
    // Entweder --rate oder --fast." and a line break.
    QVERIFY2(told.startsWith(tool + QStringLiteral(": ") + refusal + u'\n'), qPrintable(told));
}

void TestTranslation::shouldKeepTheTextsAsWrittenInALanguageNotTranslated_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::newRow("French") << QLocale(QLocale::French, QLocale::France);
    QTest::newRow("English") << QLocale(QLocale::English, QLocale::UnitedStates);
    QTest::newRow("the C locale") << QLocale::c();
}

void TestTranslation::shouldKeepTheTextsAsWrittenInALanguageNotTranslated()
{
    QFETCH(QLocale, locale);
    // With a German file in the folder, the refusal below comes from the locale and not from an
    // empty folder.
    QVERIFY(makeGermanTranslation(dir_->path()));
    QVERIFY(!Translation::install(locale, dir_->path()));
    // A failed installation must leave no translator behind as a child of the application.
    QVERIFY(QCoreApplication::instance()->findChildren<QTranslator *>().isEmpty());
    QVERIFY(openMainWindow());
    QCOMPARE(menuText("mnu_scheme"), QStringLiteral("Schematic"));
}

QTEST_MAIN(TestTranslation)
#include "tst_translation.moc"
