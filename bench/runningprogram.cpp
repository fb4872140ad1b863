#include "bench/runningprogram.h"

#include "bench/logfiles.h"
#include "bench/measures.h"
#include "windows/messagebox.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLabel>
#include <QTimer>

#include <algorithm>

namespace bench {

void useOffscreenUnlessSet()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

RunningProgram::RunningProgram(const QString &folder, const QString &startingLog,
                               const MqttSettings &mqtt)
    : dir_(QDir(folder).filePath(QStringLiteral("daq-bench-XXXXXX"))),
      logPath_(dir_.filePath(QStringLiteral("daq.mdb")))
{
    // A box would wait for a person; the benchmark reports its text and stops instead.
    Messages::setHandler([this](const Messages::Request &request) {
        error_ = request.prompt;
        return int(Messages::Ok);
    });
    QString why;
    if (!dir_.isValid())
        error_ = QStringLiteral("cannot make a folder in %1").arg(folder);
    else if (!makeLog(logPath_, startingLog, &why))
        error_ = why;
    else if (!line_.isValid())
        error_ = QStringLiteral("cannot open a pseudo-terminal");
    if (!error_.isEmpty())
        return;
    recordsBefore_ = startingLog.isEmpty() ? 0 : storedRecords(logPath_);

    DashboardOptions options;
    options.port1Device = line_.slavePath();
    options.logPath = logPath_;
    session_ = std::make_unique<DashboardSession>(options);
    QObject::connect(session_.get(), &DashboardSession::errorOccurred, [this](const QString &m) {
        error_ = m;
        if (waiting_)
            waiting_->quit();
    });
    publisher_ = std::make_unique<MqttPublisher>(logPath_);
    session_->recording().writer().addCompanion(publisher_->mark());
    QObject::connect(session_.get(), &DashboardSession::endBegun, publisher_.get(),
                     &MqttPublisher::stop);
    if (mqtt.enabled)
        publisher_->apply(mqtt);
    frame_ = std::make_unique<MainWindow>(*session_, publisher_.get());
    frame_->startUp();
    // The log opens on the writer's thread; the dashboard comes once it is open.
    const QDeadlineTimer loadDeadline(60000);
    while (session_->isLoading() && !loadDeadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    if (!session_->isLoaded()) {
        if (error_.isEmpty())
            error_ = QStringLiteral("the dashboard did not load");
        return;
    }

    if (!frame_->findChild<QAbstractItemView *>(QStringLiteral("fg")) || !recordCountLabel()) {
        error_ = QStringLiteral("the dashboard lacks its grid fg or its count Label13");
        return;
    }
    // Ticked as an operator ticks them, so every value shows on its label.
    for (Channel channel : Channel::all()) {
        auto *box =
            frame_->findChild<QCheckBox *>(QStringLiteral("Check1_%1").arg(channel.index()));
        if (!box || !readingLabel(channel)) {
            error_ =
                QStringLiteral("the dashboard lacks Check1_%1 or Label2_%1").arg(channel.index());
            return;
        }
        box->setChecked(true);
    }
    // A record counts as saved once the count caption counts it, as the operator sees it; one
    // change of the caption may count many records.
    QObject::connect(session_.get(), &DashboardSession::recordCountTextChanged,
                     [this](const QString &caption) { onCommitted(recordsOfCaption(caption)); });

    // The first show and paint are over before anything is measured.
    QElapsedTimer shown;
    shown.start();
    while (shown.elapsed() < 300)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
}

RunningProgram::~RunningProgram()
{
    frame_.reset();
    session_.reset();
    publisher_.reset();
    Messages::setHandler({});
}

QLabel *RunningProgram::readingLabel(Channel channel) const
{
    return frame_->findChild<QLabel *>(QStringLiteral("Label2_%1").arg(channel.index()));
}

QLabel *RunningProgram::recordCountLabel() const
{
    return frame_->findChild<QLabel *>(QStringLiteral("Label13"));
}

qint64 RunningProgram::recordsOfCaption(const QString &caption) const
{
    // The records in the log, those it held before the start included.
    return caption.toLongLong() - recordsBefore_;
}

void RunningProgram::onCommitted(qint64 records)
{
    if (records <= committed_)
        return;
    lastCommitNs_ = nowNs();
    if (keepCommits_)
        commits_.push_back({lastCommitNs_, records - committed_});
    committed_ = records;
    if (committed_ >= target_ && waiting_)
        waiting_->quit();
}

QWidget *RunningProgram::gridViewport() const
{
    return frame_->findChild<QAbstractItemView *>(QStringLiteral("fg"))->viewport();
}

bool RunningProgram::waitForCommitted(qint64 count, int stallSeconds)
{
    QEventLoop loop;
    const qint64 stallNs = qint64(stallSeconds) * 1000000000;
    const qint64 waitStartNs = nowNs();
    QTimer watchdog;
    QObject::connect(&watchdog, &QTimer::timeout, [&] {
        if (nowNs() - std::max(lastCommitNs_, waitStartNs) > stallNs) {
            error_ = QStringLiteral("no record saved for %1 s, after %2 of %3")
                         .arg(stallSeconds)
                         .arg(committed_)
                         .arg(count);
            loop.quit();
        }
    });
    watchdog.start(1000);
    target_ = count;
    waiting_ = &loop;
    if (committed_ < count && isRunning())
        loop.exec();
    waiting_ = nullptr;
    return committed_ >= count && isRunning();
}

} // namespace bench
