// The session's one state and the one owner of the program's end, over a real log and a
// pseudo-terminal: from each state each command leads where the table says, and the process
// goes only when, and as, the end was asked of the owner.
#include "session/dashboardsession.h"
#include "session/programend.h"

#include "logging/logschema.h"
#include "logging/logwriter.h"
#include "tests/support/loaddashboard.h"
#include "tests/support/ptypair.h"

#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <csignal>
#include <memory>
#include <utility>

namespace {
enum class Command { Load, Unload, Start, Stop, Delete, End };
// What is under way when the command comes, beside the state: nothing; a load's second step, the
// writer's open answered while the load's reader has been asked to open and has not answered
// yet; or a delete, asked for before and not yet answered.
enum class Pending { Nothing, ReaderOpen, Delete };
// What an event loop returns when nothing ended it.
constexpr int loopTimedOut = 99;
} // namespace

Q_DECLARE_METATYPE(SessionState)
Q_DECLARE_METATYPE(Command)
Q_DECLARE_METATYPE(Pending)

class TestProgramEnd : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void shouldMoveBetweenItsStatesAsTheTableSays_data();
    void shouldMoveBetweenItsStatesAsTheTableSays();
    void shouldLeaveTheProcessOnlyWhenAskedAndByTheFirstWay_data();
    void shouldLeaveTheProcessOnlyWhenAskedAndByTheFirstWay();

private:
    // Brings the fresh session to `state` by the operator's own commands, with a delete under
    // way when `deleting`.
    void bringTo(SessionState state, bool deleting);
    // Waits until nothing runs on the writer's thread for the session any more.
    bool settle();
    // The status that a QCoreApplication::exit() gives the application's loop run now, or
    // loopTimedOut.
    static int statusOfTheNextLoop(int waitMs);

    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<PtyPair> pty_;
    std::unique_ptr<DashboardSession> session_;
};

void TestProgramEnd::init()
{
    dir_ = std::make_unique<QTemporaryDir>();
    const QString log = dir_->filePath(QStringLiteral("daq.mdb"));
    QString error;
    QVERIFY2(createLogFile(log, &error), qPrintable(error));
    pty_ = std::make_unique<PtyPair>();
    QVERIFY(pty_->isValid());
    session_ = std::make_unique<DashboardSession>(DashboardOptions{pty_->slavePath(), log});
}

void TestProgramEnd::cleanup()
{
    if (session_ && session_->isLoaded()) {
        session_->end();
        QTRY_VERIFY_WITH_TIMEOUT(session_->hasEnded(), 30000);
    }
    session_.reset();
    pty_.reset();
    dir_.reset();
}

bool TestProgramEnd::settle()
{
    return QTest::qWaitFor(
        [this] {
            const SessionState state = session_->state();
            return state != SessionState::Loading && state != SessionState::Ending &&
                   !session_->recording().isDeleting();
        },
        30000);
}

void TestProgramEnd::bringTo(SessionState state, bool deleting)
{
    if (deleting) {
        // Asked of a loaded session; its answer comes through the event loop, after the test's
        // command.
        QVERIFY(loadDashboard(*session_));
        session_->deleteAllRecords();
        QVERIFY(session_->recording().isDeleting());
        if (state == SessionState::Unloaded)
            session_->unload();
        return;
    }
    switch (state) {
    case SessionState::Unloaded:
        return;
    case SessionState::Loading:
        session_->load();
        return;
    case SessionState::Ready:
        QVERIFY(loadDashboard(*session_));
        return;
    case SessionState::Ending:
    case SessionState::Ended:
        QVERIFY(loadDashboard(*session_));
        session_->end();
        if (state == SessionState::Ended)
            QTRY_VERIFY_WITH_TIMEOUT(session_->hasEnded(), 30000);
        return;
    }
}

void TestProgramEnd::shouldMoveBetweenItsStatesAsTheTableSays_data()
{
    QTest::addColumn<SessionState>("from");
    QTest::addColumn<Command>("command");
    // At once after the command, and once the writer has answered.
    QTest::addColumn<SessionState>("next");
    QTest::addColumn<SessionState>("settled");
    // Whether Start may be pressed once settled, and how many deletes emptied the log.
    QTest::addColumn<bool>("startAllowed");
    QTest::addColumn<int>("deletes");
    QTest::addColumn<Pending>("pending");

    using S = SessionState;
    using C = Command;
    using P = Pending;
    const struct {
        const char *name;
        S from;
        C command;
        S next;
        S settled;
        bool startAllowed;
        int deletes;
        P pending = P::Nothing;
    } table[] = {
        {"unloaded, load", S::Unloaded, C::Load, S::Loading, S::Ready, false, 0},
        {"unloaded, unload", S::Unloaded, C::Unload, S::Unloaded, S::Unloaded, false, 0},
        {"unloaded, start", S::Unloaded, C::Start, S::Unloaded, S::Unloaded, false, 0},
        {"unloaded, stop", S::Unloaded, C::Stop, S::Unloaded, S::Unloaded, false, 0},
        {"unloaded, delete", S::Unloaded, C::Delete, S::Unloaded, S::Unloaded, false, 0},
        {"unloaded, end", S::Unloaded, C::End, S::Ending, S::Ended, false, 0},
        {"loading, load", S::Loading, C::Load, S::Loading, S::Ready, false, 0},
        {"loading, unload", S::Loading, C::Unload, S::Loading, S::Ready, false, 0},
        {"loading, start", S::Loading, C::Start, S::Loading, S::Ready, false, 0},
        {"loading, stop", S::Loading, C::Stop, S::Loading, S::Ready, false, 0},
        {"loading, delete", S::Loading, C::Delete, S::Loading, S::Ready, false, 0},
        {"loading, end", S::Loading, C::End, S::Ending, S::Ended, false, 0},
        {"loading at the reader, load", S::Loading, C::Load, S::Loading, S::Ready, false, 0,
         P::ReaderOpen},
        {"loading at the reader, unload", S::Loading, C::Unload, S::Loading, S::Ready, false, 0,
         P::ReaderOpen},
        {"loading at the reader, start", S::Loading, C::Start, S::Loading, S::Ready, false, 0,
         P::ReaderOpen},
        {"loading at the reader, stop", S::Loading, C::Stop, S::Loading, S::Ready, false, 0,
         P::ReaderOpen},
        {"loading at the reader, delete", S::Loading, C::Delete, S::Loading, S::Ready, false, 0,
         P::ReaderOpen},
        {"loading at the reader, end", S::Loading, C::End, S::Ending, S::Ended, false, 0,
         P::ReaderOpen},
        {"ready, load", S::Ready, C::Load, S::Ready, S::Ready, false, 0},
        {"ready, unload", S::Ready, C::Unload, S::Unloaded, S::Unloaded, false, 0},
        {"ready, start", S::Ready, C::Start, S::Ready, S::Ready, false, 0},
        {"ready, stop", S::Ready, C::Stop, S::Ready, S::Ready, true, 0},
        {"ready, delete", S::Ready, C::Delete, S::Ready, S::Ready, false, 1},
        {"ready, end", S::Ready, C::End, S::Ending, S::Ended, false, 0},
        // The delete runs on under an unload, and a load or an end waits for it.
        {"ready under a delete, load", S::Ready, C::Load, S::Ready, S::Ready, false, 1, P::Delete},
        {"ready under a delete, unload", S::Ready, C::Unload, S::Unloaded, S::Unloaded, false, 1,
         P::Delete},
        {"ready under a delete, start", S::Ready, C::Start, S::Ready, S::Ready, false, 1,
         P::Delete},
        {"ready under a delete, stop", S::Ready, C::Stop, S::Ready, S::Ready, true, 1, P::Delete},
        {"ready under a delete, delete", S::Ready, C::Delete, S::Ready, S::Ready, false, 2,
         P::Delete},
        {"ready under a delete, end", S::Ready, C::End, S::Ending, S::Ended, false, 1, P::Delete},
        {"unloaded under a delete, load", S::Unloaded, C::Load, S::Loading, S::Ready, false, 1,
         P::Delete},
        {"unloaded under a delete, end", S::Unloaded, C::End, S::Ending, S::Ended, false, 1,
         P::Delete},
        {"ending, load", S::Ending, C::Load, S::Ending, S::Ended, false, 0},
        {"ending, unload", S::Ending, C::Unload, S::Ending, S::Ended, false, 0},
        {"ending, start", S::Ending, C::Start, S::Ending, S::Ended, false, 0},
        {"ending, stop", S::Ending, C::Stop, S::Ending, S::Ended, false, 0},
        {"ending, delete", S::Ending, C::Delete, S::Ending, S::Ended, false, 0},
        {"ending, end", S::Ending, C::End, S::Ending, S::Ended, false, 0},
        {"ended, load", S::Ended, C::Load, S::Ended, S::Ended, false, 0},
        {"ended, unload", S::Ended, C::Unload, S::Ended, S::Ended, false, 0},
        {"ended, start", S::Ended, C::Start, S::Ended, S::Ended, false, 0},
        {"ended, stop", S::Ended, C::Stop, S::Ended, S::Ended, false, 0},
        {"ended, delete", S::Ended, C::Delete, S::Ended, S::Ended, false, 0},
        {"ended, end", S::Ended, C::End, S::Ended, S::Ended, false, 0},
    };
    for (const auto &row : table)
        QTest::newRow(row.name) << row.from << row.command << row.next << row.settled
                                << row.startAllowed << row.deletes << row.pending;
}

void TestProgramEnd::shouldMoveBetweenItsStatesAsTheTableSays()
{
    QFETCH(SessionState, from);
    QFETCH(Command, command);
    QFETCH(SessionState, next);
    QFETCH(SessionState, settled);
    QFETCH(bool, startAllowed);
    QFETCH(int, deletes);
    QFETCH(Pending, pending);

    bringTo(from, pending == Pending::Delete);
    QCOMPARE(session_->state(), from);
    QSignalSpy deleted(session_.get(), &DashboardSession::recordsDeleted);
    QSignalSpy ends(session_.get(), &DashboardSession::ended);
    const bool endedBefore = session_->hasEnded();
    SessionState given = from;
    bool readerAnswered = false;
    bool deleteWaiting = false;
    SessionState after = from;
    const auto giveCommand = [&] {
        given = session_->state();
        readerAnswered = session_->records() != nullptr;
        switch (command) {
        case Command::Load:
            session_->load();
            break;
        case Command::Unload:
            session_->unload();
            break;
        case Command::Start:
            session_->start();
            break;
        case Command::Stop:
            session_->stop();
            break;
        case Command::Delete:
            session_->deleteAllRecords();
            deleteWaiting = session_->recording().isDeleting();
            break;
        case Command::End:
            session_->end();
            break;
        }
        after = session_->state();
    };
    if (pending == Pending::ReaderOpen) {
        // Heard after the session's own answer to the open, which asks the reader; the
        // reader's answer comes through the event loop, after this returns.
        QObject betweenTheSteps;
        bool opened = false;
        connect(&session_->recording().writer(), &LogWriter::finished, &betweenTheSteps,
                [&](LogWriter::Job job) {
                    if (job == LogWriter::Job::Open && !std::exchange(opened, true))
                        giveCommand();
                });
        QVERIFY(QTest::qWaitFor([&] { return opened; }, 30000));
        QVERIFY(!readerAnswered);
    } else {
        giveCommand();
    }
    QCOMPARE(given, from);
    if (command == Command::Delete)
        QCOMPARE(deleteWaiting, deletes > 0);
    QCOMPARE(after, next);
    QVERIFY(settle());
    QCOMPARE(session_->state(), settled);
    QCOMPARE(session_->isLoaded(), settled == SessionState::Ready);
    QCOMPARE(session_->isStartAllowed(), startAllowed);
    QTRY_COMPARE(deleted.size(), deletes);
    // The end is told once, whichever commands follow it.
    QCOMPARE(ends.size(), settled == SessionState::Ended && !endedBefore ? 1 : 0);
}

int TestProgramEnd::statusOfTheNextLoop(int waitMs)
{
    // The application's own loop, as the program runs it: an exit() ends every loop that runs
    // then and each one begun after it, until the application's loop begins anew.
    QTimer timeout;
    timeout.setSingleShot(true);
    connect(&timeout, &QTimer::timeout, [] { QCoreApplication::exit(loopTimedOut); });
    timeout.start(waitMs);
    return QCoreApplication::exec();
}

void TestProgramEnd::shouldLeaveTheProcessOnlyWhenAskedAndByTheFirstWay_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("signalled");

    QTest::newRow("close box") << "close" << 0 << 0;
    QTest::newRow("a failed run") << "fail" << 1 << 0;
    // Were the second request to count, the process would go by _Exit with status 1, and this
    // test with it.
    QTest::newRow("close, then Exit") << "close then exit" << 1 << 0;
    QTest::newRow("SIGTERM") << "sigterm" << 0 << 1;
    QTest::newRow("the session's own end") << "session" << loopTimedOut << 0;
}

void TestProgramEnd::shouldLeaveTheProcessOnlyWhenAskedAndByTheFirstWay()
{
    QFETCH(QString, how);
    QFETCH(int, status);
    QFETCH(int, signalled);

    QVERIFY(loadDashboard(*session_));
    QVERIFY(pty_->write(QByteArray("1234")));
    ProgramEnd &end = session_->programEnd();
    end.watchSignals();
    QSignalSpy signals_(&end, &ProgramEnd::signalled);
    QSignalSpy leaving(&end, &ProgramEnd::leaving);
    QSignalSpy done(&end, &ProgramEnd::done);
    if (how == u"close") {
        end.request(ProgramEnd::Way::Close);
    } else if (how == u"close then exit") {
        end.fail();
        end.request(ProgramEnd::Way::Close);
        end.request(ProgramEnd::Way::Exit);
    } else if (how == u"fail") {
        end.fail();
        end.request(ProgramEnd::Way::Close);
    } else if (how == u"sigterm") {
        QVERIFY(std::raise(SIGTERM) == 0);
    } else {
        session_->end();
    }
    QCOMPARE(end.way(), ProgramEnd::Way::Close);
    // The process goes from the event loop only once the session's end is done.
    QCOMPARE(statusOfTheNextLoop(status == loopTimedOut ? 3000 : 30000), status);
    QVERIFY(session_->hasEnded());
    QCOMPARE(leaving.size(), status == loopTimedOut ? 0 : 1);
    // The run's last word comes however the end came, and once.
    QCOMPARE(done.size(), 1);
    QCOMPARE(signals_.size(), signalled);
    if (signalled)
        QCOMPARE(signals_.first().first().toInt(), SIGTERM);
    QCOMPARE(end.isRequested(), status != loopTimedOut);
    QCOMPARE(end.way(), ProgramEnd::Way::Close);
    // Every record received is in the log, its -wal folded in.
    QCOMPARE(session_->recording().unsavedCount(), 0);
    QVERIFY(!QFile::exists(dir_->filePath(QStringLiteral("daq.mdb-wal"))));
}

QTEST_GUILESS_MAIN(TestProgramEnd)
#include "tst_programend.moc"
