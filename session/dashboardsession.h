#pragma once

#include "acquisition/receivedecoder.h"
#include "config.h"
#include "logging/localclock.h"
#include "logging/logstore.h"
#include "logging/logwriter.h"
#include "logging/recordlogger.h"

#include <QDateTime>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class ChannelReadings;
class LogRecords;
class LogNavigator;
class QSerialPortService;
class SerialLink;

// Where the dashboard finds port 1 and the log, and how it reads the time; tests and the demo
// hand it others.
struct DashboardOptions {
    QString port1Device = QStringLiteral(DAQ_PORT1_DEVICE);
    QString logPath = LogStore::defaultPath();
    std::function<QDateTime()> clock = LocalClock();
    // A port that hangs up or cannot be opened is tried again every second, without a message
    // box; portLost() and portBack() tell each loss and return instead.
    bool reconnectPort = false;
};

// The dashboard object: what outlives the dashboard window (the selected channel, the log
// writer with the records that wait for their commit, the next serial, the record count
// caption) and what lives with each load of it (port, readings, records, navigator). It takes
// every received byte through the decoder into the readings and logs one record for it. The
// window DashboardWindow shows it and forwards the operator's commands to it.
class DashboardSession : public QObject
{
    Q_OBJECT
public:
    explicit DashboardSession(DashboardOptions options = {}, QObject *parent = nullptr);
    ~DashboardSession() override;

    // The dashboard's Load. False when the log cannot be opened: errorOccurred has said why,
    // nothing is loaded and the port is not touched.
    bool load();
    // The dashboard's Unload: the port shutdown, the records still waiting committed (unless a
    // failed commit keeps them for Start), then everything of the load is released.
    void unload();
    bool isLoaded() const { return link_ != nullptr; }
    // At the end of the program, by any way out: every record received is committed, and the
    // log file alone then holds them all. Only the store and the navigator let go of the file;
    // the port is left as it is.
    void closeLog();

    // The commands of the dashboard's buttons.
    void start();
    void stop();
    // delRec, after the operator confirmed it. False when the log could not be emptied and
    // opened again; errorOccurred has said why.
    bool deleteAllRecords();

    // Valid while loaded.
    ChannelReadings *readings() const { return readings_.get(); }
    LogRecords *records() const { return records_.get(); }
    SerialLink *link() const { return link_.get(); }
    const LogWriter &writer() const { return writer_; }

    // "Start" is for a port that is stopped; while it receives or is tried again, it is not.
    bool isStartAllowed() const;

    const ReceiveDecoder &decoder() const { return decoder_; }
    // The caption of the count label: the records in the log, from the load on, after each
    // commit and after the reset.
    const QString &recordCountText() const { return recordCountText_; }

signals:
    // One message for the operator: a port or store failure, always with its reason.
    void errorOccurred(const QString &message);
    // The whole dashboard is to be repainted at once (Stop).
    void repaintRequested();
    void startAllowedChanged(bool allowed);
    // A load has finished: readings(), records() and link() are there.
    void loaded();
    void recordCountTextChanged(const QString &text);
    // With reconnectPort only: port 1 was lost and why; it receives again.
    void portLost(const QString &message);
    void portBack(const QString &message);

private:
    // The one open of the log for each load and each reset; says why when it fails.
    bool openLog();
    void logBytes(const QByteArray &bytes);
    QDateTime receiveTime(const QDateTime &readAt, qsizetype bytesBehind);
    bool resumeLogging();
    void setRecordCountText(const QString &text);
    void stopAfterSaveFailure(const QString &message);

    DashboardOptions options_;
    LogWriter writer_;
    RecordLogger logger_;
    ReceiveDecoder decoder_;
    qint64 nextSerial_ = 1;
    QDateTime lastReceiveTime_;
    QString recordCountText_;

    std::unique_ptr<ChannelReadings> readings_;
    std::unique_ptr<LogNavigator> navigator_;
    std::unique_ptr<LogRecords> records_;
    std::unique_ptr<QSerialPortService> service_;
    std::unique_ptr<SerialLink> link_;
};
