#pragma once

#include "acquisition/qserialportservice.h"
#include "config.h"
#include "logging/alarmtable.h"
#include "logging/channelsettings.h"
#include "logging/diskbudget.h"
#include "logging/localclock.h"
#include "logging/logreader.h"
#include "logging/logstore.h"
#include "session/alarmmonitor.h"
#include "session/operatorsettings.h"
#include "session/programend.h"
#include "session/reception.h"
#include "session/recording.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <memory>
#include <vector>

class ChannelReadings;
class LogRecords;
class LogReader;
class SerialLink;

// Where the session stands. Whether the port receives is the link's own state (PortState), and
// whether a delete runs the recording's (Recording::isDeleting()): a delete goes on under an
// unload, a load and the end alike.
enum class SessionState {
    Unloaded, // nothing of a load is there
    Loading,  // the log is being opened for a load
    Ready,    // loaded: port, readings, records; the port stopped or receiving
    Ending,   // the end has begun: nothing loads again
    Ended,    // every record received is in the log, where the operator chose, or given up
};

// Where the dashboard finds port 1 and the log, and how it reads the time; tests and the demo
// hand it others.
struct DashboardOptions {
    QString port1Device = QStringLiteral(DAQ_PORT1_DEVICE);
    QString logPath = LogStore::defaultPath();
    std::function<QDateTime()> clock = LocalClock();
    // A port that hangs up or cannot be opened is tried again every second, without a message
    // box; Reception::portLost() and portBack() tell each loss and return instead.
    bool reconnectPort = false;
    // The line settings of port 1.
    PortSettings portSettings = {};
    // How much of the log is kept at first; by default every record.
    DiskBudget budget = {};
    // Less free room than this on the log's disk is told once (diskSpaceLow()).
    qint64 lowFreeSpaceBytes = DiskBudget::lineRateDayBytes;
    // Who logs into the log, when another process does (LoggerLock::holder()): the session
    // then only views it. It opens neither the port nor the log for writing, follows the
    // records the other one stores, and refuses Start and Delete.
    QString loggedBy = {};
    // How long a lock that another program holds on the log is waited out before the save, the
    // delete or the open that meets it fails.
    int busyTimeoutMs = LogFile::busyTimeoutMs;
    // A wait for the disk that lasts longer than this shows the operator what it waits for.
    int progressDelayMs = 500;
};

// The dashboard object, a coordinator over its parts: port 1 (Reception), the records' way into
// the log (Recording) and the program's end (ProgramEnd), with what lives with each load (the
// readings, the grid's records and their reader) and one state for all. It takes every
// received byte through the decoder into the readings and logs one record for it. The window
// DashboardWindow shows it and forwards the operator's commands to it.
class DashboardSession : public QObject
{
    Q_OBJECT
public:
    explicit DashboardSession(DashboardOptions options = {}, QObject *parent = nullptr);
    ~DashboardSession() override;

    // The dashboard's Load, without waiting for the disk: the log is opened (and records kept
    // after a failed commit are committed) on the writer's thread, and the load is done once
    // that has run. loaded() tells that it is done; when the log cannot be opened,
    // errorOccurred says why (logHeld when another program holds it), nothing is loaded and the
    // port is not touched. Nothing to do while loaded, while a load is under way, or once the
    // end has begun.
    void load();
    // The dashboard's Unload: the port shutdown, the records still waiting committed on the
    // writer's thread (unless a failed commit keeps them for Start), then everything of the
    // load is released. It does not wait for the commit: whatever is asked of the writer after
    // it, the next load's open among them, runs after it. A failed commit is told through
    // errorOccurred.
    void unload();
    SessionState state() const { return state_; }
    bool isLoaded() const { return state_ == SessionState::Ready; }
    // A load waits for its open of the log.
    bool isLoading() const { return state_ == SessionState::Loading; }

    // The session's end, which every way out comes to through ProgramEnd. Reception stops and the
    // port is released with its lock files at once; then, on the writer's thread, every record
    // received is committed (those kept after a failed commit too) and the log let go of, its -wal
    // folded in. ended() tells when that is done; ProgramEnd::stalled() when the records could not
    // be saved, and the end then waits for the operator's word, given to ProgramEnd. Once begun
    // nothing loads again; a second call does nothing.
    void end();
    // Ending or ended.
    bool isEnding() const { return state_ >= SessionState::Ending; }
    bool hasEnded() const { return state_ == SessionState::Ended; }
    // The end for a process that exit() ends from under its event loop (ProgramEnd runs it):
    // waiting for the disk, since no window is left to answer; records that cannot be saved go
    // to the rescue log (RescueLog), and standard error tells where and how many.
    void endWithoutEventLoop();

    // The parts: port 1 (its device, settings and link), the records' way into the log (the
    // writer, the records received and those not yet saved), the operator's other choices
    // (channels, alarm sound, disk budget: each applies at once, the oldest records beyond the
    // budget going on the writer's thread) and the owner of the program's end, that every way
    // out asks.
    Reception &reception() { return reception_; }
    const Reception &reception() const { return reception_; }
    Recording &recording() { return recording_; }
    const Recording &recording() const { return recording_; }
    OperatorSettings &settings() { return settings_; }
    const OperatorSettings &settings() const { return settings_; }
    ProgramEnd &programEnd() { return programEnd_; }

    // The commands of the dashboard's buttons. Start with records still waiting for the disk
    // (kept after a failed commit, or not yet committed) has them committed on the writer's
    // thread first and receives again once they are saved; with none, at once.
    void start();
    void stop();
    // delRec, after the operator confirmed it, without waiting for the disk: every record
    // received before goes, on the writer's thread. Records received meanwhile wait here and
    // are handed over once the delete has run: numbered from 1 when it emptied the log, on
    // from the records kept when it failed (errorOccurred says why). recordsDeleted() tells
    // the success, with the grid emptied and the count at 0; deleteSettled() that no delete
    // runs any more (Recording::isDeleting()). A delete asked for while one runs follows it,
    // and takes the records received up to its own answer with it.
    void deleteAllRecords();

    // Valid while loaded; the link too (reception().link()).
    ChannelReadings *readings() const { return readings_.get(); }
    LogRecords *records() const { return records_.get(); }

    // "Start" is for a port that is stopped; while it receives or is tried again, it is not;
    // nor ever for a viewer.
    bool isStartAllowed() const;
    bool isViewer() const { return !options_.loggedBy.isEmpty(); }
    // For a viewer: the line that says who logs.
    QString viewerNote() const;
    // A viewer reads the log again this often for the records stored meanwhile.
    static constexpr int followMs = 250;

    // The operator's channel settings with each channel's `ticked` telling whether its text is
    // a reading (ChannelReadings::isReading()): what the dashboard shows and the log keeps,
    // stored with the first record received under them, in the same commit.
    const ChannelSettingsSet &shownSettings() const { return *shownSettings_; }

    // The alarms of the channels and the port. Each start and end is written in the commit of
    // the record that brings it; a step that no record brings (the port's loss, an
    // acknowledgement, an end at a stop) at once, under the serial of the last record before it.
    const AlarmMonitor &alarms() const { return alarms_; }
    // The operator's acknowledgement, at the session's clock.
    void acknowledgeAlarm(const Alarm &alarm);

    // How long the windows let a wait for the disk last before they show a progress box.
    int progressDelayMs() const { return options_.progressDelayMs; }
    // The log that the dashboard writes, loaded or not.
    const QString &logPath() const { return options_.logPath; }
    // The caption of the count label: the records in the log, from the load on, after each
    // commit and after the reset.
    const QString &recordCountText() const { return recordCountText_; }

signals:
    // One message for the operator: a port or store failure, always with its reason.
    void errorOccurred(const QString &message);
    // Once a run, at the first load that finds it so: the disk that holds the log has less
    // free room than a day of records at the line rate.
    void diskSpaceLow(const QString &message);
    // A load's open met another program's lock, held past the busy timeout: message names the
    // log and, where the system tells, the holder. Nothing is loaded; load() tries anew.
    void logHeld(const QString &message);
    // The whole dashboard is to be repainted at once (Stop).
    void repaintRequested();
    void startAllowedChanged(bool allowed);
    // A load has finished: readings(), records() and the link are there.
    void loaded();
    // An unload has finished: nothing of the load is there any more.
    void unloaded();
    void recordCountTextChanged(const QString &text);
    // A Start that waited for its commit has received again, failed, or been called off.
    void startSettled();
    // A delete emptied the log and the grid.
    void recordsDeleted();
    // The deletes asked for have run, each one done or failed.
    void deleteSettled();
    // The end is done: every record received is in the log or where the operator chose, or
    // the operator gave them up. A warning, when there is one, is for the operator's eyes
    // before the program goes: the log file is whole only with its -wal beside it.
    void ended(const QString &warning);
    // The end has begun: whatever reads the log lets go of it now, before the log is folded.
    void endBegun();

private:
    void finishLoad(bool opened);
    // The load's reader opens on its own thread; the load goes on in `then` once it has.
    void openReader(void (DashboardSession::*then)(const std::optional<LogReader::Opening> &));
    void completeLoad(const std::optional<LogReader::Opening> &opening);
    // Takes in a change of the operator's settings or of what a reading is; the next record
    // carries them to the log.
    void updateShownSettings();
    void applyChannelSettings();
    void finishViewerLoad(const std::optional<LogReader::Opening> &opening);
    // A viewer's poll: the records the logger stored and pruned since the last one.
    void followLogger();
    void followExtent(const std::optional<RecordQueries::Extent> &extent);
    void checkFreeSpace();
    // The link's signals, for a load that receives.
    void connectLink(SerialLink &link);
    void logBytes(const QByteArray &bytes);
    void setRecordCountText(const QString &text);
    // The alarm events since the record before, for the next record to carry to the log.
    std::shared_ptr<const std::vector<AlarmEvent>> takeAlarmEvents();
    AlarmMonitor::Ticks ticks() const;
    void stopAfterSaveFailure(const QString &message);
    void receiveAgain();
    void closeForEnd();
    void writerJobFinished(LogWriter::Job job, bool done);
    void finishStart(bool committed);
    void finishDelete(bool deleted);
    void finishEnd(const QString &warning);

    DashboardOptions options_;
    SessionState state_ = SessionState::Unloaded;
    Reception reception_;
    Recording recording_;
    OperatorSettings settings_;
    std::shared_ptr<const ChannelSettingsSet> shownSettings_;
    AlarmMonitor alarms_;
    std::shared_ptr<AlarmTable::Companion> alarmTable_;
    // The alarm steps of the receipt being taken, for its record.
    std::vector<AlarmEvent> alarmEventsToLog_;
    bool takingReceipt_ = false;
    QString recordCountText_;
    bool diskSpaceTold_ = false;

    // A viewer's poll, and the rowids of the oldest and newest record it has shown.
    QTimer follow_;
    qint64 followedFirst_ = 0;
    qint64 followedLast_ = 0;

    std::unique_ptr<ChannelReadings> readings_;
    std::unique_ptr<LogReader> reader_;
    std::unique_ptr<LogRecords> records_;
    // Last: it hears of the load and the end from the parts above.
    ProgramEnd programEnd_;
};
