#include "session/dashboardsession.h"

#include "acquisition/channelreadings.h"
#include "acquisition/qserialportservice.h"
#include "acquisition/seriallink.h"
#include "logging/logfile.h"
#include "logging/blocksummaries.h"
#include "logging/lognavigator.h"
#include "logging/logrecords.h"
#include "logging/rescuelog.h"

#include <QDebug>
#include <QFileInfo>
#include <QLocale>
#include <QStorageInfo>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <utility>

namespace {
// The session that endAtProcessExit() chose, until it is destroyed or ends.
DashboardSession *sessionToEndAtExit = nullptr;
} // namespace

DashboardSession::DashboardSession(DashboardOptions options, QObject *parent)
    : QObject(parent), options_(std::move(options)),
      writer_(options_.logPath, options_.busyTimeoutMs), logger_(writer_),
      channelSettings_(std::make_shared<const ChannelSettingsSet>(defaultChannelSettings())),
      shownSettings_(channelSettings_)
{
    // The trend draws a long log from these, whatever its length.
    writer_.addCompanion(std::make_shared<BlockSummaries>());
    connect(&logger_, &RecordLogger::saveFailed, this, &DashboardSession::stopAfterSaveFailure);
    connect(&logger_, &RecordLogger::recordStored, this,
            [this](qint64 records) { setRecordCountText(QString::number(records)); });
    // Input faster than the disk: the port is left unread while the writer works off its
    // backlog, so memory stays bounded and no record read is ever dropped.
    connect(&writer_, &LogWriter::backlogFull, this, [this] {
        if (link_)
            link_->holdReading();
    });
    connect(&writer_, &LogWriter::backlogEased, this, [this] {
        if (link_)
            link_->resumeReading();
    });
    connect(&writer_, &LogWriter::finished, this, &DashboardSession::writerJobFinished);
    alarmTable_ = std::make_shared<AlarmTable::Companion>();
    writer_.addCompanion(alarmTable_);
    connect(&alarms_, &AlarmMonitor::alarmChanged, this, [this](const AlarmEvent &event) {
        if (takingReceipt_) {
            alarmEventsToLog_.push_back(event);
            return;
        }
        // No record comes with it (the port's loss, an acknowledgement, an end at a stop): it
        // goes into the log at once, after the last record.
        alarmTable_->handOver(event, nextSerial_ - 1);
        writer_.commitCompanions();
    });
    connect(&logger_, &RecordLogger::recordsPruned, this,
            [this](qint64 records) { setRecordCountText(QString::number(records)); });
    connect(&writer_, &LogWriter::pruneFailed, this,
            [](const QString &message) { qWarning().noquote() << message; });
    writer_.setBudget(options_.budget);
    follow_.setInterval(followMs);
    connect(&follow_, &QTimer::timeout, this, &DashboardSession::followLogger);
}

QString DashboardSession::viewerNote() const
{
    return isViewer()
               ? QStringLiteral("Viewing only: %1 logs into this log.").arg(options_.loggedBy)
               : QString();
}

void DashboardSession::finishViewerLoad()
{
    if (!std::exchange(loading_, false) || ending_)
        return;
    readings_ = std::make_unique<ChannelReadings>();
    records_ = std::make_unique<LogRecords>();
    // The port stays closed: the link is there only for what the window shows of it.
    service_ = std::make_unique<QSerialPortService>(options_.port1Device);
    link_ = std::make_unique<SerialLink>(*service_);
    navigator_ = std::make_unique<LogNavigator>(options_.logPath, options_.busyTimeoutMs);
    if (navigator_->open())
        records_->bind(*navigator_);
    followedFirst_ = navigator_->firstRowid();
    followedLast_ =
        navigator_->recordCount() > 0 ? followedFirst_ + navigator_->recordCount() - 1 : 0;
    setRecordCountText(QString::number(records_->count()));
    followLogger();
    follow_.start();
    emit loaded();
}

void DashboardSession::followLogger()
{
    if (!navigator_)
        return;
    const auto extent = navigator_->currentExtent();
    if (!extent)
        return; // read again at the next poll
    const auto [first, last] = *extent;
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
        const QStringList fields = navigator_->fieldNames();
        const std::vector<QStringList> newest = navigator_->fetchFromRowid(last, 1);
        for (ChannelIndex channel = 0; channel < channelCount && !newest.empty(); ++channel) {
            const auto field = fields.indexOf(LogFile::sensorField(channel));
            if (field >= 0)
                readings_->setReadingText(channel, newest.front().value(field));
        }
    }
    followedFirst_ = first;
    followedLast_ = last;
    setRecordCountText(QString::number(records_->count()));
}

void DashboardSession::setBudget(const DiskBudget &budget)
{
    if (budget == options_.budget)
        return;
    options_.budget = budget;
    writer_.setBudget(budget);
    emit budgetChanged();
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
        QStringLiteral("The disk that holds the log \"%1\" has %2 free, less than a day of "
                       "records at the line rate (%3); set a disk budget in the Settings or free "
                       "some room.")
            .arg(QFileInfo(options_.logPath).absoluteFilePath(),
                 locale.formattedDataSize(disk.bytesAvailable(), 2, QLocale::DataSizeSIFormat),
                 locale.formattedDataSize(DiskBudget::lineRateDayBytes, 2,
                                          QLocale::DataSizeSIFormat)));
}

DashboardSession::~DashboardSession()
{
    if (sessionToEndAtExit == this)
        sessionToEndAtExit = nullptr;
    unload();
    handOverHeldWithoutEventLoop();
    // The writer lets go of what waits when it goes: the unload's commit is waited for here.
    if (!writer_.hasFailed())
        writer_.commitWaiting();
}

void DashboardSession::endAtProcessExit()
{
    static const bool registered = std::atexit(&DashboardSession::endAtExit) == 0;
    if (registered)
        sessionToEndAtExit = this;
}

void DashboardSession::endAtExit()
{
    DashboardSession *session = std::exchange(sessionToEndAtExit, nullptr);
    if (!session || session->ended_)
        return;
    session->ending_ = true;
    session->releasePort();
    if (session->navigator_)
        session->navigator_->close();
    session->handOverHeldWithoutEventLoop();
    if (session->writer_.closeLog())
        return;
    std::fprintf(stderr, "daq: %s\n", qUtf8Printable(session->writer_.lastError()));
    // No window is left to ask which way: the records go to the rescue log.
    if (const QString told = RescueLog::save(session->writer_).message(); !told.isEmpty())
        std::fprintf(stderr, "daq: %s\n", qUtf8Printable(told));
}

void DashboardSession::load()
{
    if (isLoaded() || loading_ || ending_)
        return;
    loading_ = true;
    if (isViewer()) {
        // Nothing waits for the disk: the viewer's own connection only reads.
        QMetaObject::invokeMethod(this, &DashboardSession::finishViewerLoad, Qt::QueuedConnection);
        return;
    }
    // A delete begun under the load before hands the records received meanwhile over first,
    // and then opens the log for this one (finishDelete()).
    if (!deleting_)
        writer_.requestOpen();
}

void DashboardSession::finishLoad(bool opened)
{
    if (!opened) {
        if (writer_.lastFailureWasHeld())
            emit logHeld(writer_.lastError());
        else
            emit errorOccurred(writer_.lastError());
        return;
    }
    readings_ = std::make_unique<ChannelReadings>();
    records_ = std::make_unique<LogRecords>();
    alarms_.recall(alarmTable_->takeRecalled());
    // A count behind the open that finds fewer records than the fill is shown as soon as it
    // is in.
    connect(records_.get(), &LogRecords::recounted, this,
            [this] { setRecordCountText(QString::number(records_->count())); });

    service_ = std::make_unique<QSerialPortService>(options_.port1Device);
    link_ = std::make_unique<SerialLink>(*service_);
    link_->setPortSettings(options_.portSettings);
    portChangeWaiting_ = false;
    connect(link_.get(), &SerialLink::bytesReceived, this, &DashboardSession::logBytes);
    connect(link_.get(), &SerialLink::portFailed, this, [this](const QString &message) {
        alarms_.portLost(options_.clock());
        emit errorOccurred(message);
    });
    connect(link_.get(), &SerialLink::stateChanged, this, [this](PortState state) {
        // A port that receives is not lost, and its channels' stale times count from now.
        if (state == PortState::Receiving)
            alarms_.portBack(options_.clock());
        else if (state == PortState::Stopped)
            alarms_.receptionStopped(options_.clock());
        emit startAllowedChanged(state == PortState::Stopped);
    });
    connect(link_.get(), &SerialLink::lost, this, [this](const QString &message) {
        alarms_.portLost(options_.clock());
        emit portLost(message);
    });
    // On the standard error, not in a message box: a hold ends by itself a fraction of a second
    // later, and a sender that is set too fast trips it again and again; whoever mends the
    // sender reads it there (or in the system's journal).
    connect(link_.get(), &SerialLink::readingHeldBack, this,
            [](const QString &message) { qWarning().noquote() << message; });
    connect(link_.get(), &SerialLink::back, this, [this](const QString &message) {
        // The line was away, perhaps in the middle of a pair: the next byte is a selector.
        decoder_.resync();
        emit portBack(message);
    });
    link_->setReconnecting(options_.reconnectPort);
    // Records kept after a failed commit are saved before reception goes on: the open's job
    // tried them.
    const bool receiving = !writer_.hasFailed();
    if (!receiving)
        stopAfterSaveFailure(writer_.lastError());

    navigator_ = std::make_unique<LogNavigator>(options_.logPath, options_.busyTimeoutMs);
    if (navigator_->open())
        records_->bind(*navigator_);
    // No byte is taken before the port opens below, and the open's job has committed what
    // waited or kept it after a failure, so the writer is idle: the records hold every
    // committed one, and records kept after a failed commit come next, in their order.
    // Serials go on from the newest record: after the oldest went for the budget there are
    // fewer records than the last serial, and a serial is never given twice.
    nextSerial_ = std::max(records_->count(), navigator_->isOpen() ? navigator_->lastSerial() : 0) +
                  1 + writer_.waitingCount();
    setRecordCountText(QString::number(records_->count()));
    logger_.attach(records_.get());
    updateShownSettings();
    checkFreeSpace();
    // The port opens last, once the log and the grid are ready, so that from the moment it is
    // open it is read: a UART whose port is open and unread drops what overflows its buffer.
    if (receiving) {
        decoder_.resync();
        link_->startUp();
    }
    emit loaded();
}

void DashboardSession::unload()
{
    if (!isLoaded())
        return;
    releasePort();
    follow_.stop();
    // Records kept after a failed commit wait for Start, here or after the next load. The
    // next load's open runs after this commit, and the load fills its grid once it has: the
    // grid counts each record once, whether the commit's report comes before or after.
    if (!writer_.hasFailed())
        writer_.requestCommit();
    logger_.detach();
    records_.reset();
    navigator_.reset();
    readings_.reset();
    emit unloaded();
}

void DashboardSession::end()
{
    if (ending_)
        return;
    ending_ = true;
    follow_.stop();
    emit endBegun();
    // The port first: no receipt comes after this, and no other program waits for the device.
    releasePort();
    // A delete under way hands the records received meanwhile over first, and then closes
    // (finishDelete()).
    if (!deleting_)
        closeForEnd();
}

void DashboardSession::retryEnd()
{
    if (ending_ && !ended_)
        closeForEnd();
}

void DashboardSession::saveKeptElsewhere(const QString &path)
{
    if (ending_ && !ended_)
        writer_.requestSaveElsewhere(path);
}

void DashboardSession::endLosingKept()
{
    if (ending_ && !ended_)
        writer_.requestDropWaiting();
}

RescueLog::Outcome DashboardSession::endRescuingKept()
{
    if (!ending_ || ended_)
        return {};
    const RescueLog::Outcome outcome = RescueLog::save(writer_);
    if (outcome.records > 0 && outcome.place.isEmpty())
        endLosingKept();
    else
        closeForEnd();
    return outcome;
}

void DashboardSession::closeForEnd()
{
    // The navigator first, so that the writer's is the last connection to the file: closing
    // that one folds the write-ahead log into the file and deletes it.
    if (navigator_)
        navigator_->close();
    writer_.requestClose();
}

void DashboardSession::writerJobFinished(LogWriter::Job job, bool done)
{
    if (job == LogWriter::Job::Clear) {
        finishDelete(done);
        return;
    }
    if (job == LogWriter::Job::Open) {
        // An end begun meanwhile has called the load off.
        if (std::exchange(loading_, false) && !ending_)
            finishLoad(done);
        return;
    }
    if (job == LogWriter::Job::Commit && std::exchange(startWaiting_, false) && isLoaded() &&
        !ending_) {
        if (done)
            receiveAgain();
        else
            stopAfterSaveFailure(writer_.lastError());
        emit startSettled();
        return;
    }
    if (job == LogWriter::Job::Commit && !done && !isLoaded() && !ending_) {
        // The unload's commit: the records are kept for Start after the next load.
        emit errorOccurred(writer_.lastError());
        return;
    }
    if (!ending_ || ended_)
        return;
    if (job == LogWriter::Job::SaveElsewhere || job == LogWriter::Job::DropWaiting) {
        // Saved elsewhere or given up, the log has nothing more to take: letting go of it,
        // its -wal folded in, ends the end.
        if (done)
            closeForEnd();
        else
            emit endStalled(writer_.waitingCount(), writer_.lastError());
        return;
    }
    if (job != LogWriter::Job::Close)
        return;
    if (done)
        finishEnd({});
    else if (writer_.waitingCount() > 0)
        emit endStalled(writer_.waitingCount(), writer_.lastError());
    else // every record is saved; only the fold failed
        finishEnd(writer_.lastError());
}

void DashboardSession::finishEnd(const QString &warning)
{
    ended_ = true;
    if (sessionToEndAtExit == this)
        sessionToEndAtExit = nullptr;
    emit ended(warning);
}

void DashboardSession::releasePort()
{
    if (!link_)
        return;
    link_->shutDown();
    link_.reset();
    service_.reset();
}

void DashboardSession::start()
{
    if (!isLoaded() || startWaiting_ || isViewer())
        return;
    if (applyWaitingPortChange())
        emit portChosen();
    if (writer_.waitingCount() == 0) {
        receiveAgain();
        return;
    }
    // Records kept after a failed commit are saved before reception goes on.
    startWaiting_ = true;
    writer_.requestCommit();
}

void DashboardSession::receiveAgain()
{
    decoder_.resync();
    link_->start();
}

void DashboardSession::stop()
{
    // A Start still waiting for its commit is called off too.
    if (std::exchange(startWaiting_, false))
        emit startSettled();
    if (!isLoaded())
        return;
    link_->stop();
    emit repaintRequested();
    if (applyWaitingPortChange())
        emit portChosen();
}

bool DashboardSession::isStartAllowed() const
{
    return !isViewer() && link_ && link_->state() == PortState::Stopped;
}

void DashboardSession::setPort(const QString &device, const PortSettings &settings)
{
    options_.port1Device = device;
    options_.portSettings = settings;
    // Unloaded, the next load opens the port chosen.
    portChangeWaiting_ = isLoaded();
    applyWaitingPortChange();
    emit portChosen();
}

bool DashboardSession::applyWaitingPortChange()
{
    if (!portChangeWaiting_ || !link_ || link_->isOpen())
        return false;
    service_->setDevice(options_.port1Device);
    link_->setPortSettings(options_.portSettings);
    service_->applySettings(options_.portSettings);
    portChangeWaiting_ = false;
    return true;
}

void DashboardSession::deleteAllRecords()
{
    if (!isLoaded() || ending_ || isViewer())
        return;
    // The delete takes the settings stored in the log with it: the first record after it
    // carries them again.
    settingsToLog_ = true;
    if (deleting_) {
        heldBeforeNextDelete_ = heldWhileDeleting_.size();
        return;
    }
    deleting_ = true;
    // Every record received before the operator's answer goes, those still waiting included;
    // none is handed over until the writer has done it.
    writer_.requestClear();
}

void DashboardSession::finishDelete(bool deleted)
{
    if (!deleting_)
        return;
    // The count and the grid change only now, so that they never show a log emptied that a
    // failed delete left as it was.
    if (deleted) {
        nextSerial_ = 1;
        alarms_.recall({});
        if (records_) {
            records_->clear();
            logger_.attach(records_.get());
        }
        setRecordCountText(QStringLiteral("0"));
    } else {
        emit errorOccurred(writer_.lastError());
    }
    if (heldBeforeNextDelete_) {
        handOverHeld(*std::exchange(heldBeforeNextDelete_, std::nullopt));
        if (deleted)
            emit recordsDeleted();
        writer_.requestClear();
        endReadingHold();
        return;
    }
    handOverHeld(heldWhileDeleting_.size());
    deleting_ = false;
    endReadingHold();
    if (deleted)
        emit recordsDeleted();
    emit deleteSettled();
    if (ending_) {
        loading_ = false;
        closeForEnd();
    } else if (loading_) {
        writer_.requestOpen();
    }
}

void DashboardSession::handOverHeld(std::size_t count)
{
    const auto first = heldWhileDeleting_.begin();
    std::vector<LogRecord> handed;
    handed.reserve(count);
    for (auto record = first; record != first + qsizetype(count); ++record) {
        record->serial = QString::number(nextSerial_++);
        handed.push_back(std::move(*record));
    }
    heldWhileDeleting_.erase(first, first + qsizetype(count));
    logger_.addRecs(std::move(handed));
}

void DashboardSession::endReadingHold()
{
    // Unless the records handed over have met the writer's own bound: its backlogEased() then
    // lets the port go.
    if (std::exchange(heldReadingForDelete_, false) && link_ &&
        writer_.waitingCount() < LogWriter::backlogBound)
        link_->resumeReading();
}

void DashboardSession::handOverHeldWithoutEventLoop()
{
    if (!std::exchange(deleting_, false))
        return;
    // Waits for the delete to have run, so that it cannot take the records handed over here.
    writer_.commitWaiting();
    // Its outcome is not heard without the event loop: the records go in numbered on from
    // those before, so that none is lost whatever the delete did.
    heldBeforeNextDelete_.reset();
    handOverHeld(heldWhileDeleting_.size());
}

void DashboardSession::setChannelSettings(const ChannelSettingsSet &settings)
{
    ChannelSettingsSet operatorSettings = settings;
    for (ChannelSettings &one : operatorSettings)
        one.ticked = true;
    if (operatorSettings == *channelSettings_)
        return;
    channelSettings_ = std::make_shared<const ChannelSettingsSet>(std::move(operatorSettings));
    updateShownSettings();
    const bool wasWatching = alarms_.isWatching();
    alarms_.setChannelSettings(*channelSettings_);
    // A channel's stale time counts from when it is first watched.
    if (!wasWatching && alarms_.isWatching())
        alarms_.receptionStarted(options_.clock());
    emit channelSettingsChanged();
}

void DashboardSession::updateShownSettings()
{
    // Records handed over before keep the settings they were received under.
    auto shown = std::make_shared<ChannelSettingsSet>(*channelSettings_);
    for (ChannelIndex channel = 0; channel < channelCount; ++channel)
        (*shown)[channel].ticked = !readings_ || readings_->isReading(channel);
    shownSettings_ = std::move(shown);
    settingsToLog_ = true;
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
        const Receipt receipt = decoder_.take(bytes[i]);
        if (receipt.kind == Receipt::Value) {
            readings_->showValue(receipt.channel, receipt.value);
            // From this record on, the channel's field holds a reading, or the 0 of an
            // unticked channel, which is none.
            if (readings_->isReading(receipt.channel) != (*shownSettings_)[receipt.channel].ticked)
                updateShownSettings();
        }
        const QDateTime at = receiveTime(readAt, bytes.size() - 1 - i);
        // What the receipt starts or ends rides on its record.
        takingReceipt_ = true;
        alarms_.take(at, readings_->readings(),
                     receipt.kind == Receipt::Value ? std::optional(receipt.channel) : std::nullopt,
                     ticks());
        takingReceipt_ = false;
        LogRecord record{{},
                         at,
                         readings_->readings(),
                         std::exchange(settingsToLog_, false) ? shownSettings_ : nullptr,
                         takeAlarmEvents()};
        if (deleting_) {
            heldWhileDeleting_.push_back(std::move(record));
            continue;
        }
        record.serial = QString::number(nextSerial_++);
        read.push_back(std::move(record));
    }
    logger_.addRecs(std::move(read));
    receivedCount_ += bytes.size();
    // A delete that takes long keeps memory within the writer's bound too.
    if (deleting_ && qint64(heldWhileDeleting_.size()) >= LogWriter::backlogBound) {
        heldReadingForDelete_ = true;
        link_->holdReading();
    }
}

QDateTime DashboardSession::receiveTime(const QDateTime &readAt, qsizetype bytesBehind)
{
    // The port is read at a pace, not at each byte, so one read holds the bytes of several
    // milliseconds; each still gets the time it came in, reckoned back from the read's time.
    QDateTime at = readAt.addMSecs(-service_->lineTimeMs(bytesBehind));
    // Never before the byte ahead of it, unless the clock itself was set back.
    if (lastReceiveTime_.isValid() && at < lastReceiveTime_ && lastReceiveTime_ <= readAt)
        at = lastReceiveTime_;
    lastReceiveTime_ = at;
    return at;
}

void DashboardSession::acknowledgeAlarm(const Alarm &alarm)
{
    alarms_.acknowledge(alarm, options_.clock());
}

void DashboardSession::setAlarmSound(bool on)
{
    if (std::exchange(alarmSound_, on) != on)
        emit alarmSoundChanged();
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
    for (ChannelIndex channel = 0; channel < channelCount; ++channel)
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
    if (link_)
        stop();
    emit errorOccurred(message);
}
