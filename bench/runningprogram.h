#pragma once

#include "acquisition/channelreadings.h"
#include "publish/mqttpublisher.h"
#include "session/dashboardsession.h"
#include "tests/support/ptypair.h"
#include "windows/mainwindow.h"

#include <QString>
#include <QTemporaryDir>

#include <memory>
#include <vector>

class QEventLoop;
class QLabel;
class QWidget;

namespace bench {

// Before the QApplication: the benchmarks run the program without a display unless told
// otherwise.
void useOffscreenUnlessSet();

// The program as the operator runs it, offscreen or on the X server of DISPLAY: the main window
// with the dashboard open, port 1 on a pseudo-terminal, a log file in a temporary folder (new,
// or a copy of `startingLog`), every channel ticked; with `mqtt`, publishing under it as the
// program does.
class RunningProgram
{
public:
    explicit RunningProgram(const QString &folder, const QString &startingLog = {},
                            const MqttSettings &mqtt = {});
    ~RunningProgram();

    // False when the program could not start; error() says why.
    bool isRunning() const { return error_.isEmpty(); }
    QString error() const { return error_; }

    PtyPair &line() { return line_; }
    QString logPath() const { return logPath_; }
    DashboardSession &session() { return *session_; }
    // Made whether publishing is on or not, as in the program.
    MqttPublisher &publisher() { return *publisher_; }
    QLabel *readingLabel(Channel channel) const;
    // Where the log grid paints its rows.
    QWidget *gridViewport() const;

    // The count label Label13, as the operator reads it.
    QLabel *recordCountLabel() const;
    // Records saved in this run by the count caption: the caption is the grid's rows, the
    // records in the log and the blank last row.
    qint64 recordsOfCaption(const QString &caption) const;

    // Records saved so far, by the record count, and when the last of them was saved.
    qint64 committed() const { return committed_; }
    qint64 lastCommitNs() const { return lastCommitNs_; }
    // Each change of the count caption, as the program's commits seen from outside: when it
    // came and how many records it added. Kept only once asked for, so that a long run's
    // memory does not grow with them.
    struct Commit {
        qint64 ns = 0;
        qint64 records = 0;
    };
    void keepCommits() { keepCommits_ = true; }
    const std::vector<Commit> &commits() const { return commits_; }
    // Runs the program until `count` records are saved. False when it fails or goes
    // `stallSeconds` without saving a record.
    bool waitForCommitted(qint64 count, int stallSeconds = 30);

private:
    void onCommitted(qint64 records);

    QTemporaryDir dir_;
    QString logPath_;
    PtyPair line_;
    std::unique_ptr<DashboardSession> session_;
    std::unique_ptr<MqttPublisher> publisher_;
    std::unique_ptr<MainWindow> frame_;
    qint64 recordsBefore_ = 0;
    qint64 committed_ = 0;
    bool keepCommits_ = false;
    std::vector<Commit> commits_;
    qint64 lastCommitNs_ = 0;
    qint64 target_ = 0;
    QEventLoop *waiting_ = nullptr;
    QString error_;
};

} // namespace bench
