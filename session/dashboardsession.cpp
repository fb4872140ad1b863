#include "session/dashboardsession.h"

#include "acquisition/channelreadings.h"
#include "acquisition/qserialportservice.h"
#include "acquisition/seriallink.h"
#include "logging/blocksummaries.h"
#include "logging/logfile.h"
#include "logging/logreader.h"
#include "logging/logrecords.h"
#include "logging/rescuelog.h"

#include <QDebug>
#include <QFileInfo>
#include <QLocale>
#include <QStorageInfo>

#include <algorithm>
#include <cstdio>
#include <utility>

DashboardSession::DashboardSession(DashboardOptions options, QObject *parent)
    : QObject(parent), options_(std::move(options)),
      reception_(options_.port1Device, options_.portSettings),
      recording_(options_.logPath, options_.busyTimeoutMs), settings_(options_.budget),
      shownSettings_(std::make_shared<const ChannelSettingsSet>(settings_.channelSettings())),
      programEnd_(*this)
{
    LogWriter &writer = recording_.writer();
    RecordLogger &logger = recording_.logger();
    // The trend draws a long log from these, whatever its length.
    writer.addCompanion(std::make_shared<BlockSummaries>());
    connect(&logger, &RecordLogger::saveFailed, this, &DashboardSession::stopAfterSaveFailure);
    connect(&logger, &RecordLogger::recordStored, this,
            [this](qint64 records) { setRecordCountText(QString::number(records)); });
    // Input faster than the disk: the port is left unread while the writer works off its
    // backlog, so memory stays bounded and no record read is ever dropped.
    connect(&writer, &LogWriter::backlogFull, this, [this] {
        if (SerialLink *link = reception_.link())
            link->holdReading();
    });
    connect(&writer, &LogWriter::backlogEased, this, [this] {
        if (SerialLink *link = reception_.link())
            link->resumeReading();
    });
    connect(&writer, &LogWriter::finished, this, &DashboardSession::writerJobFinished);
    alarmTable_ = std::make_shared<AlarmTable::Companion>();
    writer.addCompanion(alarmTable_);
    connect(&alarms_, &AlarmMonitor::alarmChanged, this, [this](const AlarmEvent &event) {
        if (takingReceipt_) {
            alarmEventsToLog_.push_back(event);
            return;
        }
        // No record comes with it (the port's loss, an acknowledgement, an end at a stop): it
        // goes into the log at once, after the last record.
        alarmTable_->handOver(event, recording_.lastSerial());
        recording_.writer().commitCompanions();
    });
    connect(&logger, &RecordLogger::recordsPruned, this,
            [this](qint64 records) { setRecordCountText(QString::number(records)); });
    connect(&writer, &LogWriter::pruneFailed, this,
            [](const QString &message) { qWarning().noquote() << message; });
    // A lost port is an alarm of its own, until the link receives again (connectLink()).
    connect(&reception_, &Reception::portLost, this,
            [this] { alarms_.portLost(options_.clock()); });
    writer.setBudget(settings_.budget());
    connect(&settings_, &OperatorSettings::budgetChanged, this,
            [this] { recording_.writer().setBudget(settings_.budget()); });
    connect(&settings_, &OperatorSettings::channelSettingsChanged, this,
            &DashboardSession::applyChannelSettings);
    follow_.setInterval(followMs);
    connect(&follow_, &QTimer::timeout, this, &DashboardSession::followLogger);
}

QString DashboardSession::viewerNote() const
{
    return isViewer() ? tr("Viewing only: %1 logs into this log.").arg(options_.loggedBy)
                      : QString();
}

void DashboardSession::openReader(
    void (DashboardSession::*then)(const std::optional<LogReader::Opening> &))
{
    reader_ = std::make_unique<LogReader>(options_.logPath, options_.busyTimeoutMs);
    connect(
        reader_.get(), &LogReader::opened, this,
        [this, then](const std::optional<LogReader::Opening> &opening) {
            // An end begun meanwhile has called the load off.
            if (state_ == SessionState::Loading)
                (this->*then)(opening);
        },
        Qt::SingleShotConnection);
    connect(reader_.get(), &LogReader::extentRead, this, &DashboardSession::followExtent);
    // The end lets go of the log once the reader has: the writer's is then the last
    // connection to the file, and closing it folds the write-ahead log in.
    connect(reader_.get(), &LogReader::closed, this, [this] {
        if (state_ == SessionState::Ending)
            recording_.writer().requestClose();
    });
    reader_->open();
}

void DashboardSession::finishViewerLoad(const std::optional<LogReader::Opening> &opening)
{
    state_ = SessionState::Ready;
    readings_ = std::make_unique<ChannelReadings>();
    records_ = std::make_unique<LogRecords>();
    // The port stays closed: the link is there only for what the window shows of it.
    reception_.make();
    if (opening)
        records_->bind(*reader_, *opening);
    followedFirst_ = opening ? opening->extent.first : 0;
    followedLast_ = opening ? opening->extent.last : 0;
    setRecordCountText(QString::number(records_->count()));
    followLogger();
    follow_.start();
    emit loaded();
}

void DashboardSession::followLogger()
{
    if (reader_)
        reader_->readExtent();
}

void DashboardSession::followExtent(const std::optional<RecordQueries::Extent> &extent)
{
    if (!extent || !records_)
        return; // read again at the next poll
    const qint64 first = extent->first;
    const qint64 last = extent->last;
    if (last < followedLast_) {
        // The logger's delete emptied the log: what it stores since starts anew.
        records_->clear();
        followedFirst_ = followedLast_ = 0;
    }
    if (followedLast_ > 0 && first > followedFirst_)
        records_->dropBefore(first, first - followedFirst_);
    if (last > followedLast_) {
        const qint64 from = std::max(followedLast_ + 1, first);
        records_->appendStored(from, last - from + 1);
    }
    if (last != followedLast_ && last > 0) {
        // The dashboard's readings are those of the newest record.
        const QStringList fields = records_->fieldNames();
        for (Channel channel : Channel::all()) {
            const auto field = fields.indexOf(channel.fieldName());
            if (field >= 0 && !extent->newest.isEmpty())
                readings_->setReadingText(channel, extent->newest.value(field));
        }
    }
    followedFirst_ = first;
    followedLast_ = last;
    setRecordCountText(QString::number(records_->count()));
}

void DashboardSession::checkFreeSpace()
{
    if (diskSpaceTold_)
        return;
    const QStorageInfo disk(QFileInfo(options_.logPath).absolutePath());
    if (!disk.isValid() || disk.bytesAvailable() >= options_.lowFreeSpaceBytes)
        return;
    diskSpaceTold_ = true;
    const QLocale locale = QLocale::c();
    emit diskSpaceLow(
        tr("The disk that holds the log \"%1\" has %2 free, less than a day of "
           "records at the line rate (%3); set a disk budget in the Settings or free "
           "some room.")
            .arg(QFileInfo(options_.logPath).absoluteFilePath(),
                 locale.formattedDataSize(disk.bytesAvailable(), 2, QLocale::DataSizeSIFormat),
                 locale.formattedDataSize(DiskBudget::lineRateDayBytes, 2,
                                          QLocale::DataSizeSIFormat)));
}

DashboardSession::~DashboardSession()
{
    // Whatever was not committed by an end goes with the writer; the port and its lock files
    // are let go of at once.
    follow_.stop();
    reception_.release();
}

void DashboardSession::endWithoutEventLoop()
{
    if (state_ == SessionState::Ended)
        return;
    state_ = SessionState::Ending;
    reception_.release();
    reader_.reset();
    recording_.handOverHeldWithoutEventLoop();
    LogWriter &writer = recording_.writer();
    if (writer.closeLog())
        return;
    std::fprintf(stderr, "daq: %s\n", qUtf8Printable(writer.lastError()));
    // No window is left to ask which way: the records go to the rescue log.
    if (const QString told = RescueLog::save(writer).message(); !told.isEmpty())
        std::fprintf(stderr, "daq: %s\n", qUtf8Printable(told));
}

void DashboardSession::load()
{
    if (state_ != SessionState::Unloaded)
        return;
    state_ = SessionState::Loading;
    if (isViewer()) {
        // Nothing waits for the writer: the viewer's own connection only reads.
        openReader(&DashboardSession::finishViewerLoad);
        return;
    }
    // A delete begun under the load before hands the records received meanwhile over first,
    // and then opens the log for this one (finishDelete()).
    if (!recording_.isDeleting())
        recording_.writer().requestOpen();
}

void DashboardSession::finishLoad(bool opened)
{
    LogWriter &writer = recording_.writer();
    if (!opened) {
        state_ = SessionState::Unloaded;
        if (writer.lastFailureWasHeld())
            emit logHeld(writer.lastError());
        else
            emit errorOccurred(writer.lastError());
        return;
    }
    openReader(&DashboardSession::completeLoad);
}

void DashboardSession::completeLoad(const std::optional<LogReader::Opening> &opening)
{
    state_ = SessionState::Ready;
    LogWriter &writer = recording_.writer();
    readings_ = std::make_unique<ChannelReadings>();
    records_ = std::make_unique<LogRecords>();
    alarms_.recall(alarmTable_->takeRecalled());
    // A count behind the open that finds fewer records than the fill is shown as soon as it
    // is in.
    connect(records_.get(), &LogRecords::recounted, this,
            [this] { setRecordCountText(QString::number(records_->count())); });

    SerialLink &link = reception_.make();
    connectLink(link);
    link.setReconnecting(options_.reconnectPort);
    // Records kept after a failed commit are saved before reception goes on: the open's job
    // tried them.
    const bool receiving = !writer.hasFailed();
    if (!receiving)
        stopAfterSaveFailure(writer.lastError());

    if (opening)
        records_->bind(*reader_, *opening);
    // No byte is taken before the port opens below, and the open's job has committed what
    // waited or kept it after a failure, so the writer is idle: the records hold every
    // committed one, and records kept after a failed commit come next, in their order.
    // Serials go on from the newest record: after the oldest went for the budget there are
    // fewer records than the last serial, and a serial is never given twice.
    recording_.numberFrom(std::max(records_->count(), opening ? opening->lastSerial() : 0) + 1 +
                          writer.waitingCount());
    setRecordCountText(QString::number(records_->count()));
    recording_.logger().attach(records_.get());
    updateShownSettings();
    checkFreeSpace();
    // The port opens last, once the log and the grid are ready, so that from the moment it is
    // open it is read: a UART whose port is open and unread drops what overflows its buffer.
    if (receiving) {
        reception_.resync();
        link.startUp();
    }
    emit loaded();
}

void DashboardSession::connectLink(SerialLink &link)
{
    connect(&link, &SerialLink::bytesReceived, this, &DashboardSession::logBytes);
    connect(&link, &SerialLink::portFailed, this, [this](const QString &message) {
        alarms_.portLost(options_.clock());
        emit errorOccurred(message);
    });
    connect(&link, &SerialLink::stateChanged, this, [this](PortState state) {
        // A port that receives is not lost, and its channels' stale times count from now.
        if (state == PortState::Receiving)
            alarms_.portBack(options_.clock());
        else if (state == PortState::Stopped)
            alarms_.receptionStopped(options_.clock());
        emit startAllowedChanged(state == PortState::Stopped);
    });
    // On the standard error, not in a message box: a hold ends by itself a fraction of a second
    // later, and a sender that is set too fast trips it again and again; whoever mends the
    // sender reads it there (or in the system's journal).
    connect(&link, &SerialLink::readingHeldBack, this,
            [](const QString &message) { qWarning().noquote() << message; });
}

void DashboardSession::unload()
{
    if (!isLoaded())
        return;
    state_ = SessionState::Unloaded;
    reception_.release();
    follow_.stop();
    // Records kept after a failed commit wait for Start, here or after the next load. The
    // next load's open runs after this commit, and the load fills its grid once it has: the
    // grid counts each record once, whether the commit's report comes before or after.
    LogWriter &writer = recording_.writer();
    if (!writer.hasFailed())
        writer.requestCommit();
    recording_.logger().detach();
    records_.reset();
    reader_.reset();
    readings_.reset();
    emit unloaded();
}

void DashboardSession::end()
{
    if (isEnding())
        return;
    state_ = SessionState::Ending;
    follow_.stop();
    emit endBegun();
    // The port first: no receipt comes after this, and no other program waits for the device.
    reception_.release();
    // A delete under way hands the records received meanwhile over first, and then closes
    // (finishDelete()).
    if (!recording_.isDeleting())
        closeForEnd();
}

void DashboardSession::closeForEnd()
{
    // The reader first, so that the writer's is the last connection to the file: closing
    // that one folds the write-ahead log into the file and deletes it. The writer is asked
    // once the reader has let go.
    if (reader_)
        reader_->close();
    else
        recording_.writer().requestClose();
}

void DashboardSession::writerJobFinished(LogWriter::Job job, bool done)
{
    const LogWriter &writer = recording_.writer();
    switch (job) {
    case LogWriter::Job::Clear:
        finishDelete(done);
        return;
    case LogWriter::Job::Open:
        // An end begun meanwhile has called the load off.
        if (state_ == SessionState::Loading)
            finishLoad(done);
        return;
    case LogWriter::Job::Commit:
        if (recording_.takeStartWaiting() && isLoaded())
            finishStart(done);
        else if (!done && !isLoaded() && !isEnding())
            // The unload's commit: the records are kept for Start after the next load.
            emit errorOccurred(writer.lastError());
        return;
    case LogWriter::Job::SaveElsewhere:
    case LogWriter::Job::DropWaiting:
        return; // the end's questions are ProgramEnd's
    case LogWriter::Job::Close:
        // One that kept records stalls the end, until ProgramEnd has the operator's word.
        if (state_ != SessionState::Ending)
            return;
        if (done)
            finishEnd({});
        else if (writer.waitingCount() == 0) // every record is saved; only the fold failed
            finishEnd(writer.lastError());
        return;
    }
}

void DashboardSession::finishStart(bool committed)
{
    if (committed)
        receiveAgain();
    else
        stopAfterSaveFailure(recording_.writer().lastError());
    emit startSettled();
}

void DashboardSession::finishEnd(const QString &warning)
{
    state_ = SessionState::Ended;
    emit ended(warning);
}

void DashboardSession::start()
{
    if (!isLoaded() || recording_.isStartWaiting() || isViewer())
        return;
    reception_.applyWaitingChange();
    if (recording_.writer().waitingCount() == 0) {
        receiveAgain();
        return;
    }
    // Records kept after a failed commit are saved before reception goes on.
    recording_.commitBeforeStart();
}

void DashboardSession::receiveAgain()
{
    reception_.resync();
    reception_.link()->start();
}

void DashboardSession::stop()
{
    // A Start still waiting for its commit is called off too.
    if (recording_.takeStartWaiting())
        emit startSettled();
    if (!isLoaded())
        return;
    reception_.link()->stop();
    emit repaintRequested();
    reception_.applyWaitingChange();
}

bool DashboardSession::isStartAllowed() const
{
    const SerialLink *link = reception_.link();
    return !isViewer() && link && link->state() == PortState::Stopped;
}

void DashboardSession::deleteAllRecords()
{
    if (!isLoaded() || isViewer())
        return;
    // The delete takes the settings stored in the log with it: the first record after it
    // carries them again.
    recording_.carrySettings();
    recording_.requestDelete();
}

void DashboardSession::finishDelete(bool deleted)
{
    if (!recording_.isDeleting())
        return;
    // The count and the grid change only now, so that they never show a log emptied that a
    // failed delete left as it was.
    if (deleted) {
        alarms_.recall({});
        if (records_) {
            records_->clear();
            recording_.logger().attach(records_.get());
        }
        setRecordCountText(QStringLiteral("0"));
    } else {
        emit errorOccurred(recording_.writer().lastError());
    }
    bool readingWasHeld = false;
    const bool another = recording_.finishDelete(deleted, &readingWasHeld);
    // Unless the records handed over have met the writer's own bound: its backlogEased() then
    // lets the port go.
    if (readingWasHeld && reception_.link() &&
        recording_.writer().waitingCount() < LogWriter::backlogBound)
        reception_.link()->resumeReading();
    if (deleted)
        emit recordsDeleted();
    if (another)
        return;
    emit deleteSettled();
    if (state_ == SessionState::Ending)
        closeForEnd();
    else if (state_ == SessionState::Loading)
        recording_.writer().requestOpen();
}

void DashboardSession::applyChannelSettings()
{
    updateShownSettings();
    const bool wasWatching = alarms_.isWatching();
    alarms_.setChannelSettings(settings_.channelSettings());
    // A channel's stale time counts from when it is first watched.
    if (!wasWatching && alarms_.isWatching())
        alarms_.receptionStarted(options_.clock());
}

void DashboardSession::updateShownSettings()
{
    // Records handed over before keep the settings they were received under.
    auto shown = std::make_shared<ChannelSettingsSet>(settings_.channelSettings());
    for (Channel channel : Channel::all())
        (*shown)[channel].ticked = !readings_ || readings_->isReading(channel);
    shownSettings_ = std::move(shown);
    recording_.carrySettings();
}

void DashboardSession::logBytes(const QByteArray &bytes)
{
    // Each byte is a receipt of its own: a read that returns a selector together with its value
    // logs both, exactly as if they had arrived one at a time. The read's records go to the
    // writer together, to be committed together.
    const QDateTime readAt = options_.clock();
    std::vector<LogRecord> read;
    read.reserve(std::size_t(bytes.size()));
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const Receipt receipt = reception_.take(bytes[i]);
        if (receipt.kind == Receipt::Value) {
            readings_->showValue(receipt.channel, receipt.value);
            // From this record on, the channel's field holds a reading, or the 0 of an
            // unticked channel, which is none.
            if (readings_->isReading(receipt.channel) != (*shownSettings_)[receipt.channel].ticked)
                updateShownSettings();
        }
        const QDateTime at = reception_.receiveTime(readAt, bytes.size() - 1 - i);
        // What the receipt starts or ends rides on its record.
        takingReceipt_ = true;
        alarms_.take(at, readings_->readings(),
                     receipt.kind == Receipt::Value ? std::optional(receipt.channel) : std::nullopt,
                     ticks());
        takingReceipt_ = false;
        read.push_back({{},
                        at,
                        readings_->readings(),
                        recording_.takeSettingsDue() ? shownSettings_ : nullptr,
                        takeAlarmEvents()});
    }
    recording_.add(std::move(read));
    // A delete that takes long keeps memory within the writer's bound too.
    if (recording_.holdReadingAtBound())
        reception_.link()->holdReading();
}

void DashboardSession::acknowledgeAlarm(const Alarm &alarm)
{
    alarms_.acknowledge(alarm, options_.clock());
}

std::shared_ptr<const std::vector<AlarmEvent>> DashboardSession::takeAlarmEvents()
{
    if (alarmEventsToLog_.empty())
        return nullptr;
    return std::make_shared<const std::vector<AlarmEvent>>(std::exchange(alarmEventsToLog_, {}));
}

AlarmMonitor::Ticks DashboardSession::ticks() const
{
    AlarmMonitor::Ticks ticked{};
    for (Channel channel : Channel::all())
        ticked[channel] = readings_->isWorking(channel);
    return ticked;
}

void DashboardSession::setRecordCountText(const QString &text)
{
    if (recordCountText_ == text)
        return;
    recordCountText_ = text;
    emit recordCountTextChanged(text);
}

void DashboardSession::stopAfterSaveFailure(const QString &message)
{
    // Reception stops so that no further receipt meets a store that cannot take it; the
    // records not committed are kept, in their order, and saved first when reception starts
    // again.
    if (reception_.link())
        stop();
    emit errorOccurred(message);
}
