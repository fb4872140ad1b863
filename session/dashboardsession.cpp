#include "session/dashboardsession.h"

#include "acquisition/channelreadings.h"
#include "acquisition/qserialportservice.h"
#include "acquisition/seriallink.h"
#include "logging/lognavigator.h"
#include "logging/logrecords.h"

#include <QDebug>

#include <utility>

DashboardSession::DashboardSession(DashboardOptions options, QObject *parent)
    : QObject(parent), options_(std::move(options)), writer_(options_.logPath), logger_(writer_)
{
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
}

DashboardSession::~DashboardSession()
{
    unload();
}

bool DashboardSession::load()
{
    if (isLoaded())
        return true;
    if (!openLog())
        return false;
    readings_ = std::make_unique<ChannelReadings>();
    records_ = std::make_unique<LogRecords>();
    // A count behind the open that finds fewer records than the fill is shown as soon as it
    // is in.
    connect(records_.get(), &LogRecords::recounted, this,
            [this] { setRecordCountText(QString::number(records_->count())); });

    service_ = std::make_unique<QSerialPortService>(options_.port1Device);
    link_ = std::make_unique<SerialLink>(*service_);
    connect(link_.get(), &SerialLink::bytesReceived, this, &DashboardSession::logBytes);
    connect(link_.get(), &SerialLink::portFailed, this, &DashboardSession::errorOccurred);
    connect(link_.get(), &SerialLink::stateChanged, this,
            [this](PortState state) { emit startAllowedChanged(state == PortState::Stopped); });
    connect(link_.get(), &SerialLink::lost, this, &DashboardSession::portLost);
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
    if (resumeLogging()) {
        decoder_.resync();
        link_->startUp();
    }

    navigator_ = std::make_unique<LogNavigator>(options_.logPath);
    if (navigator_->open())
        records_->bind(*navigator_);
    // No byte is taken before the load returns, so the writer is idle: the records hold every
    // committed one, and records kept after a failed commit come next, in their order.
    nextSerial_ = records_->count() + 1 + writer_.waitingCount();
    setRecordCountText(QString::number(records_->count()));
    logger_.attach(records_.get());
    emit loaded();
    return true;
}

void DashboardSession::unload()
{
    if (!isLoaded())
        return;
    link_->shutDown();
    // Records kept after a failed commit wait for Start, here or after the next load.
    if (!writer_.hasFailed() && !writer_.commitWaiting())
        emit errorOccurred(writer_.lastError());
    logger_.detach();
    link_.reset();
    service_.reset();
    records_.reset();
    navigator_.reset();
    readings_.reset();
}

void DashboardSession::closeLog()
{
    // The navigator first, so that the writer's is the last connection to the file: closing
    // that one folds the write-ahead log into the file and deletes it.
    if (navigator_)
        navigator_->close();
    if (!writer_.closeLog())
        emit errorOccurred(writer_.lastError());
}

void DashboardSession::start()
{
    if (!resumeLogging())
        return;
    decoder_.resync();
    link_->start();
}

void DashboardSession::stop()
{
    link_->stop();
    emit repaintRequested();
}

bool DashboardSession::isStartAllowed() const
{
    return link_ && link_->state() == PortState::Stopped;
}

bool DashboardSession::deleteAllRecords()
{
    // Every record received before the operator's answer goes, those still waiting included.
    if (!writer_.clearLog()) {
        emit errorOccurred(writer_.lastError());
        return false;
    }
    records_->clear();
    nextSerial_ = 1;
    setRecordCountText(QStringLiteral("0"));
    logger_.attach(records_.get());
    return openLog();
}

bool DashboardSession::openLog()
{
    if (writer_.openLog())
        return true;
    emit errorOccurred(writer_.lastError());
    return false;
}

void DashboardSession::logBytes(const QByteArray &bytes)
{
    // Each byte is a receipt of its own: a read that returns a selector together with its value
    // logs both, exactly as if they had arrived one at a time.
    const QDateTime readAt = options_.clock();
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const Receipt receipt = decoder_.take(bytes[i]);
        if (receipt.kind == Receipt::Value)
            readings_->showValue(receipt.channel, receipt.value);
        logger_.addRec({QString::number(nextSerial_++), receiveTime(readAt, bytes.size() - 1 - i),
                        readings_->readings()});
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

bool DashboardSession::resumeLogging()
{
    // Records kept after a failed commit are saved before reception goes on.
    if (writer_.commitWaiting())
        return true;
    stopAfterSaveFailure(writer_.lastError());
    return false;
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
