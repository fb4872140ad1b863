#pragma once

#include "logging/alarmevent.h"
#include "logging/channelsettings.h"
#include "publish/mqttsettings.h"
#include "publish/outboxmark.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QThread>

#include <memory>

// The log published to an MQTT broker, with the log as the outbox: on a thread of its own it
// reads the committed records after the last one the broker acknowledged, sends them in serial
// order (QoS 1) at a bounded rate until it follows the log live, and hands each acknowledgement
// to the log's OutboxMark, which keeps it with the writer's next commit. While the broker is away
// it reads nothing, so nothing grows; the client library reconnects with a back-off and resends
// what it had in flight, and the rest follows from the log.
//
// Topics under the prefix: records (one message for each read of the log, holding its
// records), channel/<n> (retained, the latest value, once a second at most), status ("online"
// retained, "offline" as the last will) and alarms.
class MqttPublisher : public QObject
{
    Q_OBJECT
public:
    // While it follows the log, the log is read this often; each read is one records message.
    static constexpr int liveReadMs = 250;
    // The retained latest value of each channel is brought up to date this often at most: the
    // records message carries every value, this one is for a dashboard's glance.
    static constexpr int channelUpdateMs = 1000;
    // While it catches up, a read takes this many records, one read each catchUpReadMs: at most
    // about 83,000 records a second, so that a broker back after an hour away gets the hour in
    // about a minute without being flooded.
    static constexpr int batchRecords = 1000;
    static constexpr int catchUpReadMs = 12;
    // Records messages sent and not yet acknowledged, at most: the memory that a slow broker
    // can take.
    static constexpr int maxInFlight = 8;
    // Alarm steps kept while the broker is away, at most; beyond them the oldest go.
    static constexpr int keptAlarms = 256;

    struct State {
        enum class Kind { Off, Connecting, Connected, CatchingUp, Away, Problem };
        Kind kind = Kind::Off;
        qint64 behind = 0;   // CatchingUp: records the broker has not acknowledged yet
        QDateTime awaySince; // Away
        QString problem;     // Problem: a refusal or a log that cannot be read, in words
        bool operator==(const State &) const = default;

        static State of(Kind kind) { return {kind, 0, {}, {}}; }
        static State catchingUp(qint64 behind) { return {Kind::CatchingUp, behind, {}, {}}; }
        static State away(const QDateTime &since) { return {Kind::Away, 0, since, {}}; }
        static State failed(const QString &problem) { return {Kind::Problem, 0, {}, problem}; }
    };

    explicit MqttPublisher(const QString &logPath, QObject *parent = nullptr);
    // Says "offline" to the broker and lets go of it and of the log.
    ~MqttPublisher() override;

    // To be added to the log's writer before it opens the log (LogWriter::addCompanion()).
    std::shared_ptr<OutboxMark> mark() const { return mark_; }

    // Publishes under these settings from now on: the connection of the settings before is
    // ended and one made for these. Returns at once.
    void apply(const MqttSettings &settings);
    const MqttSettings &settings() const { return settings_; }
    // An alarm's start or end, on the topic alarms, with the channel's name and unit under
    // `settings`; sent at once while connected, else once the broker is back.
    void publishAlarm(const AlarmEvent &event, const ChannelSettingsSet &settings);
    // Lets go of the log and the broker now, before the log's end folds its write-ahead log;
    // blocks for as long as that takes. A later apply() starts again.
    void stop();

    const State &state() const { return state_; }
    // "MQTT: connected", "MQTT: catching up (120 behind)", "MQTT: away since 07:45:01", ...;
    // empty while off.
    static QString stateText(const State &state);

signals:
    void stateChanged(const MqttPublisher::State &state);
    void settingsApplied(const MqttSettings &settings);

private:
    class Worker;
    void setState(const State &state);

    std::shared_ptr<OutboxMark> mark_ = std::make_shared<OutboxMark>();
    MqttSettings settings_;
    State state_;
    QThread thread_;
    Worker *worker_ = nullptr; // lives on thread_
};

Q_DECLARE_METATYPE(MqttPublisher::State)
