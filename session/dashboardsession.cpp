#include "session/dashboardsession.h"

#include "acquisition/channelreadings.h"
#include "acquisition/qserialportservice.h"
#include "acquisition/seriallink.h"
#include "logging/loggridmodel.h"
#include "logging/lognavigator.h"

#include <utility>

DashboardSession::DashboardSession(DashboardOptions options, QObject *parent)
    : QObject(parent), options_(std::move(options)), store_(options_.logPath), logger_(store_)
{
    connect(&logger_, &RecordLogger::saveFailed, this, &DashboardSession::stopAfterSaveFailure);
    connect(&logger_, &RecordLogger::recordStored, this,
            [this](int rows) { setRecordCountText(QString::number(rows)); });
}

DashboardSession::~DashboardSession()
{
    unload();
}

bool DashboardSession::load()
{
    if (isLoaded())
        return true;
    readings_ = std::make_unique<ChannelReadings>();
    grid_ = std::make_unique<LogGridModel>();
    if (!setFlex() || !store_.openLog()) {
        grid_.reset();
        readings_.reset();
        emit errorOccurred(store_.lastError());
        return false;
    }
    logger_.attach(grid_.get());
    setRecordCountText({});

    service_ = std::make_unique<QSerialPortService>(options_.port1Device);
    link_ = std::make_unique<SerialLink>(*service_);
    connect(link_.get(), &SerialLink::bytesReceived, this, &DashboardSession::logBytes);
    connect(link_.get(), &SerialLink::portFailed, this, &DashboardSession::errorOccurred);
    connect(link_.get(), &SerialLink::repaintRequested, this, &DashboardSession::repaintRequested);
    connect(link_.get(), &SerialLink::lost, this, &DashboardSession::portLost);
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
        grid_->bind(*navigator_);
    emit loaded();
    return true;
}

void DashboardSession::unload()
{
    if (!isLoaded())
        return;
    link_->shutDown();
    logger_.detach();
    link_.reset();
    service_.reset();
    grid_.reset();
    navigator_.reset();
    readings_.reset();
}

void DashboardSession::closeLog()
{
    // The navigator first, so that the store's is the last connection to the file: closing
    // that one folds the write-ahead log into the file and deletes it.
    if (navigator_)
        navigator_->close();
    store_.closeLog();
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
}

bool DashboardSession::deleteAllRecords()
{
    if (!store_.clearLog()) {
        emit errorOccurred(store_.lastError());
        return false;
    }
    // The operator asked for an empty log: a record still waiting for its save goes with it.
    logger_.dropPending();
    unlogged_.clear();
    grid_->clear();
    grid_->setRows(2);
    if (!setFlex()) {
        emit errorOccurred(store_.lastError());
        return false;
    }
    return true;
}

bool DashboardSession::setFlex()
{
    // The log's column widths are its view's: set when the view is made and after a reset.
    return store_.openLog();
}

bool DashboardSession::logBytes(const QByteArray &bytes)
{
    // Each byte is a receipt of its own: a read that returns a selector together with its value
    // logs both, exactly as if they had arrived one at a time.
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const Receipt receipt = decoder_.take(bytes[i]);
        if (receipt.kind == Receipt::Value)
            readings_->showValue(receipt.channel, receipt.value);
        // The serial is the grid's row the record goes to, its last and blank one.
        const LogRecord record{QString::number(grid_->rows() - 1), options_.clock(),
                               readings_->readings()};
        if (!logger_.addRec(record)) {
            unlogged_ = bytes.mid(i + 1);
            return false;
        }
    }
    return true;
}

bool DashboardSession::resumeLogging()
{
    return logger_.savePending() && logBytes(std::exchange(unlogged_, {}));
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
    // Reception stops so that no further receipt meets a store that cannot take it; the record
    // and whatever arrived behind it are kept and logged first when reception starts again.
    if (link_)
        link_->stop();
    emit errorOccurred(message);
}
