#include "session/dashboardsession.h"

#include "acquisition/channelreadings.h"
#include "acquisition/qserialportservice.h"
#include "acquisition/seriallink.h"
#include "logging/loggridmodel.h"
#include "logging/lognavigator.h"

#include <utility>

namespace {
// Column widths of the log, in twips; column 9 keeps the grid's default.
constexpr int serialWidth = 700;
constexpr int dateTimeWidth = 2500;
constexpr int readingWidth = 900;
} // namespace

DashboardSession::DashboardSession(DashboardOptions options, QObject *parent)
    : QObject(parent),
      options_(std::move(options)),
      store_(options_.logPath),
      logger_(store_, options_.clock),
      decoder_([this] { return logger_.addRec(); })
{
    connect(&logger_, &RecordLogger::saveFailed, this, &DashboardSession::stopAfterSaveFailure);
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
    logger_.attach(readings_.get(), grid_.get());
    decoder_.attach(readings_.get());

    service_ = std::make_unique<QSerialPortService>(options_.port1Device);
    link_ = std::make_unique<SerialLink>(*service_);
    connect(link_.get(), &SerialLink::bytesReceived, this, &DashboardSession::onBytesReceived);
    connect(link_.get(), &SerialLink::portFailed, this, &DashboardSession::errorOccurred);
    connect(link_.get(), &SerialLink::repaintRequested, this, &DashboardSession::repaintRequested);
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
    decoder_.attach(nullptr);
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

void DashboardSession::deleteAllRecords()
{
    if (!store_.clearLog()) {
        emit errorOccurred(store_.lastError());
        return;
    }
    // The operator asked for an empty log: a record still waiting for its save goes with it.
    logger_.dropPending();
    unlogged_.clear();
    grid_->clear();
    grid_->setRows(2);
    if (!setFlex())
        emit errorOccurred(store_.lastError());
}

bool DashboardSession::setFlex()
{
    if (!store_.openLog())
        return false;
    grid_->setColWidth(0, serialWidth);
    grid_->setColWidth(1, dateTimeWidth);
    for (int column = 2; column <= 8; ++column)
        grid_->setColWidth(column, readingWidth);
    return true;
}

void DashboardSession::onBytesReceived(const QByteArray &bytes)
{
    const qsizetype taken = decoder_.decode(bytes);
    if (taken < bytes.size())
        unlogged_ = bytes.mid(taken);
}

bool DashboardSession::resumeLogging()
{
    if (!logger_.savePending())
        return false;
    const QByteArray waiting = std::exchange(unlogged_, {});
    onBytesReceived(waiting);
    return unlogged_.isEmpty() && !logger_.hasPending();
}

void DashboardSession::stopAfterSaveFailure(const QString &message)
{
    // Reception stops so that no further receipt meets a store that cannot take it; the record
    // and whatever arrived behind it are kept and logged first when reception starts again.
    if (link_)
        link_->stop();
    emit errorOccurred(message);
}
