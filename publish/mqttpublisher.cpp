/*
 * Moves committed log records to the broker through a worker on its own thread, with the log's
 * mark as the memory of what arrived. The public methods post calls to the worker, and the worker
 * posts its state back, so neither side touches the other's fields. The client library's thread
 * likewise only posts to the worker. There a timer-driven tick reads a batch after the last record
 * sent, publishes it and queues it as in flight; acknowledgements then advance the mark. Settings
 * must be applied before anything is sent, and the worker must be shut down before its thread
 * ends.
 */
#include "publish/mqttpublisher.h"

#include "publish/outboxreader.h"
#include "publish/recordmessages.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLocale>
#include <QTimer>

#include <mosquitto.h>

#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>

namespace {
constexpr int keepAliveSeconds = 30;
// The library waits 1 second before it first tries again, and longer after each further failure,
// up to 30 seconds.
constexpr int firstRetrySeconds = 1;
constexpr int lastRetrySeconds = 30;

// The library's setup is global to the process, so it runs once however many publishers are made.
// Its cleanup waits for the process to exit, since one publisher's end must not take the library
// from another.
void initLibrary()
{
    static std::once_flag once;
    std::call_once(once, [] {
        mosquitto_lib_init();
        std::atexit([] { mosquitto_lib_cleanup(); });
    });
}

// The words for a CONNACK code other than 0. Codes without a case of their own, such as 3 for a
// broker that is unavailable, carry the library's text in the brackets.
QString refusalOf(int connackCode)
{
    switch (connackCode) {
    // Brokers answer a wrong password with either.
    case 4:
    case 5:
        return QCoreApplication::translate("MqttPublisher",
                                           "the broker refused the user name or password");
    case 2:
        return QCoreApplication::translate("MqttPublisher", "the broker refused the client id");
    default:
        return QCoreApplication::translate("MqttPublisher",
                                           "the broker refused the connection (%1)")
            .arg(QString::fromUtf8(mosquitto_connack_string(connackCode)));
    }
}
} // namespace

// Apart from its construction, it runs on the publisher's thread: the owner's calls, the library's
// callbacks and the timer all arrive through that thread's event loop, one after another. That is
// why its fields need no lock.
class MqttPublisher::Worker : public QObject
{
public:
    Worker(MqttPublisher *owner, const QString &logPath, std::shared_ptr<OutboxMark> mark)
        : owner_(owner), reader_(logPath), mark_(std::move(mark))
    {
    }
    ~Worker() override { shutdown(); }

    void apply(const MqttSettings &settings)
    {
        // The old client goes before settings_ changes, because stopClient() builds the status
        // topic from settings_: the "offline" has to go under the prefix where "online" was said.
        shutdown();
        settings_ = settings;
        if (!settings.enabled) {
            report({});
            return;
        }
        startClient();
    }

    void shutdown()
    {
        stopClient();
        reader_.close();
        if (tick_)
            tick_->stop();
    }

private:
    // What the library's thread hands over: its callbacks only post these.
    struct Callback {
        Worker *worker;
        int client; // the client it is of: a late one of a client ended since is dropped
    };
    struct InFlight {
        int mid;
        OutboxMark::Position upTo;
        bool acknowledged = false;
    };

    // Makes a client and starts its loop. A bad address or password file ends it with client_
    // still null, and the problem stays shown until the next apply(). The will, the login, TLS and
    // the callbacks are set before the connection is begun, since they have to be in place when
    // the loop's thread starts to use them.
    void startClient()
    {
        // Made here rather than in the constructor, which runs on the owner's thread before the
        // worker is moved; a timer has to be started and stopped on the thread it lives on.
        if (!tick_) {
            tick_ = new QTimer(this);
            connect(tick_, &QTimer::timeout, this, &Worker::tick);
        }
        BrokerAddress address;
        QString problem;
        QByteArray password;
        if (!parseBrokerUrl(settings_.brokerUrl, &address, &problem) ||
            (!settings_.passwordFile.isEmpty() &&
             !readPasswordFile(settings_.passwordFile, &password, &problem))) {
            refuse(problem);
            return;
        }
        // The new number tells this client's callbacks from those of the one before. The library
        // is given the address of callback_, so both fields are set before the client exists.
        callback_.client += 1;
        callback_.worker = this;
        // The session is a clean one (true): the broker need not remember this client, because the
        // log's mark says where a new client starts.
        client_ =
            mosquitto_new(settings_.clientIdOrDefault().toUtf8().constData(), true, &callback_);
        if (!client_) {
            refuse(QCoreApplication::translate("MqttPublisher", "cannot make an MQTT client"));
            return;
        }
        // No queue of the library's own: what is sent is bounded by maxInFlight here.
        mosquitto_max_inflight_messages_set(client_, 0);
        mosquitto_reconnect_delay_set(client_, firstRetrySeconds, lastRetrySeconds, true);
        const QByteArray statusTopic = topic("status");
        // The broker sends the will by itself when the connection is lost without a proper
        // goodbye. It is retained, so it replaces the retained "online". The 7 is the length of
        // the text without its terminator.
        mosquitto_will_set(client_, statusTopic.constData(), 7, "offline", 1, true);
        if (!settings_.userName.isEmpty())
            mosquitto_username_pw_set(client_, settings_.userName.toUtf8().constData(),
                                      settings_.passwordFile.isEmpty() ? nullptr
                                                                       : password.constData());
        // The library keeps its own copy; none is left here.
        password.fill('\0');
        if (address.tls) {
            const QByteArray ca = settings_.caFile.toLocal8Bit();
            const QByteArray cert = settings_.certFile.toLocal8Bit();
            const QByteArray key = settings_.keyFile.toLocal8Bit();
            if (ca.isEmpty())
                mosquitto_int_option(client_, MOSQ_OPT_TLS_USE_OS_CERTS, 1);
            const int set = mosquitto_tls_set(client_, ca.isEmpty() ? nullptr : ca.constData(),
                                              nullptr, cert.isEmpty() ? nullptr : cert.constData(),
                                              key.isEmpty() ? nullptr : key.constData(), nullptr);
            if (set != MOSQ_ERR_SUCCESS) {
                refuse(QCoreApplication::translate(
                           "MqttPublisher", "cannot use the CA file or client certificate: %1")
                           .arg(QString::fromUtf8(mosquitto_strerror(set))));
                // Releases the client made above and sets client_ to null again. It reports no
                // state of its own, so the problem just told stays shown.
                stopClient();
                return;
            }
        }
        mosquitto_connect_callback_set(client_, [](mosquitto *, void *data, int code) {
            hand(data, [code](Worker &worker) { worker.connected(code); });
        });
        mosquitto_disconnect_callback_set(client_, [](mosquitto *, void *data, int code) {
            hand(data, [code](Worker &worker) { worker.disconnected(code); });
        });
        mosquitto_publish_callback_set(client_, [](mosquitto *, void *data, int mid) {
            hand(data, [mid](Worker &worker) { worker.acknowledged(mid); });
        });
        // A TLS handshake that fails ends the library's loop and is told only in its log.
        mosquitto_log_callback_set(client_, [](mosquitto *, void *data, int level,
                                               const char *text) {
            if (level != MOSQ_LOG_ERR || std::strncmp(text, "OpenSSL Error", 13) != 0)
                return;
            // The text is copied into a QString here, because the library's buffer need not
            // outlive the callback while the step runs later on the worker's thread.
            hand(data,
                 [reason = QString::fromUtf8(text)](Worker &worker) { worker.tlsFailed(reason); });
        });
        report(State::of(State::Kind::Connecting));
        // A broker away now is tried again by the library's loop, with its back-off.
        if (mosquitto_connect_async(client_, address.host.toUtf8().constData(), address.port,
                                    keepAliveSeconds) != MOSQ_ERR_SUCCESS)
            report(State::away(QDateTime::currentDateTime()));
        // Started last, since from here on the library's thread may call the callbacks.
        mosquitto_loop_start(client_);
    }

    // Called on the library's thread, it copies the callback's data and queues the step for the
    // worker. The number is compared only when the step runs. For example, client 1 posts an
    // acknowledgement and is then stopped, which makes the number 2: the step still carries 1 and
    // is dropped.
    template <typename Step> static void hand(void *data, Step step)
    {
        const Callback callback = *static_cast<Callback *>(data);
        QMetaObject::invokeMethod(
            callback.worker,
            [callback, step] {
                if (callback.client == callback.worker->callback_.client)
                    step(*callback.worker);
            },
            Qt::QueuedConnection);
    }

    void stopClient()
    {
        if (!client_)
            return;
        // After a proper disconnect the broker does not send the will, so "offline" is published
        // first. The loop then ends by itself and is waited for. Without a connection there is no
        // such end to wait for, so the loop's thread is forced to stop. Either way it has ended
        // before the client is destroyed.
        if (connected_) {
            const QByteArray statusTopic = topic("status");
            mosquitto_publish(client_, nullptr, statusTopic.constData(), 7, "offline", 1, true);
            mosquitto_disconnect(client_);
            mosquitto_loop_stop(client_, false);
        } else {
            mosquitto_loop_stop(client_, true);
        }
        mosquitto_destroy(client_);
        client_ = nullptr;
        connected_ = false;
        // Nothing of this client is acknowledged any more: the next one starts again from what
        // the log says the broker has.
        callback_.client += 1;
        inFlight_.clear();
        synced_ = false;
    }

    void connected(int code)
    {
        if (code != 0) {
            refuse(refusalOf(code));
            return;
        }
        // This runs after each reconnection too. synced_ is left as it was, so reading goes on
        // after sent_ and the batches still in flight are not read again: the library resends
        // those itself.
        connected_ = true;
        const QByteArray statusTopic = topic("status");
        mosquitto_publish(client_, nullptr, statusTopic.constData(), 6, "online", 1, true);
        report(State::of(State::Kind::Connected));
        sendAlarms();
        tick();
    }

    void disconnected(int code)
    {
        connected_ = false;
        tick_->stop();
        // The library's loop ends for good on these: nothing to try again until the settings
        // change.
        if (code == MOSQ_ERR_TLS) {
            tlsFailed(QString());
            return;
        }
        // A state of Away is kept so that its time stays that of the first loss, not of the latest
        // failed try. A Problem is kept because it says more than being away does.
        if (state_.kind != State::Kind::Away && state_.kind != State::Kind::Problem)
            report(State::away(QDateTime::currentDateTime()));
    }

public:
    void publishAlarm(const QByteArray &message)
    {
        if (!client_)
            return;
        alarms_.push_back(message);
        if (alarms_.size() > std::size_t(keptAlarms))
            alarms_.pop_front();
        sendAlarms();
    }

private:
    // Sends the waiting alarms oldest first. One leaves the queue only once the library has taken
    // it; when the library refuses, it and those after it wait for the next connection or the next
    // alarm.
    void sendAlarms()
    {
        const QByteArray alarmsTopic = topic("alarms");
        while (connected_ && !alarms_.empty()) {
            const QByteArray &message = alarms_.front();
            if (mosquitto_publish(client_, nullptr, alarmsTopic.constData(), int(message.size()),
                                  message.constData(), 1, false) != MOSQ_ERR_SUCCESS)
                return;
            alarms_.pop_front();
        }
    }

    void tlsFailed(const QString &reason)
    {
        connected_ = false;
        tick_->stop();
        // The first of the library's lines on it is the cause; those after it repeat it.
        if (state_.kind == State::Kind::Problem)
            return;
        QString problem = QCoreApplication::translate(
                              "MqttPublisher", "the broker's certificate is not trusted (CA file "
                                               "\"%1\") or the TLS handshake failed")
                              .arg(settings_.caFile);
        // Only the part after the last colon is added, the most specific one: "a:b:c" adds ":c".
        // An empty reason, as disconnected() gives, adds nothing.
        if (const qsizetype cause = reason.lastIndexOf(u':'); cause >= 0)
            problem += QStringLiteral(":") + reason.mid(cause + 1);
        refuse(problem);
    }

    // Acknowledgements may come out of order, but the mark may only move over an unbroken run from
    // the front. With messages 5, 6 and 7 in flight, 6 alone moves nothing; when 5 follows, both
    // are removed and the mark takes the position of 6. Ids of status, alarm and channel messages
    // are not in inFlight_ and match nothing.
    void acknowledged(int mid)
    {
        for (InFlight &sent : inFlight_) {
            if (sent.mid == mid)
                sent.acknowledged = true;
        }
        std::optional<OutboxMark::Position> upTo;
        while (!inFlight_.empty() && inFlight_.front().acknowledged) {
            upTo = inFlight_.front().upTo;
            inFlight_.pop_front();
        }
        if (upTo) {
            acknowledged_ = *upTo;
            mark_->acknowledge(*upTo);
        }
        // An idle timer means that tick() stopped at maxInFlight, so this restarts the reading.
        // While the timer runs, its pace is kept.
        if (connected_ && !tick_->isActive())
            tick();
    }

    // One step of publishing. It sets the timer for the next step except where another event
    // resumes it: connected() after a lost connection, acknowledged() when too much is in flight.
    void tick()
    {
        if (!connected_)
            return;
        const std::optional<OutboxMark::Position> kept = mark_->position();
        if (!kept) {
            // The log is not open, or was never published from: its first commit says where
            // publishing starts.
            schedule(liveReadMs);
            return;
        }
        if (!synced_ || kept->generation != acknowledged_.generation) {
            // A new client, or the log was emptied: from what the log says the broker has.
            inFlight_.clear();
            acknowledged_ = *kept;
            sent_ = *kept;
            synced_ = true;
        }
        const qint64 lastRowid = reader_.lastRowid();
        if (lastRowid < 0) {
            refuse(reader_.lastError());
            schedule(liveReadMs);
            return;
        }
        if (int(inFlight_.size()) >= maxInFlight) {
            // Sent on by acknowledged() once the broker takes them.
            reportProgress(lastRowid);
            return;
        }
        QElapsedTimer readStarted;
        readStarted.start();
        OutboxReader::Batch batch;
        if (!reader_.read(sent_.rowid, batchRecords, sent_.generation, &batch)) {
            refuse(reader_.lastError());
            schedule(liveReadMs);
            return;
        }
        if (batch.records > 0 && !send(batch))
            return;
        sendLatestOfChannels();
        reportProgress(lastRowid);
        // The pace is from read to read, the read's own time within it.
        const int spent = int(readStarted.elapsed());
        // More to read means the short pace. A catch-up read that took 5 ms waits 7 more, and one
        // that took 20 ms waits 0, which still lets queued callbacks run in between.
        schedule(std::max(0, (lastRowid > sent_.rowid ? catchUpReadMs : liveReadMs) - spent));
    }

    bool send(const OutboxReader::Batch &batch)
    {
        const QByteArray message =
            RecordMessages::recordsMessage(sent_.generation, batch.joinedRecords);
        int mid = 0;
        const QByteArray recordsTopic = topic("records");
        if (mosquitto_publish(client_, &mid, recordsTopic.constData(), int(message.size()),
                              message.constData(), 1, false) != MOSQ_ERR_SUCCESS) {
            // The connection went meanwhile; disconnected() follows.
            return false;
        }
        // Moved only after the library has taken the message: when it did not, the same records
        // are read again after the reconnection.
        sent_ = OutboxMark::Position{sent_.generation, batch.lastRowid, batch.lastSerial};
        // The acknowledgement cannot overtake this entry, even if the broker answers at once: it
        // is queued for this same thread and runs after send() has returned.
        inFlight_.push_back({mid, sent_});
        for (Channel channel : Channel::all()) {
            if (!batch.channelMessages[channel].isEmpty())
                latestOfChannels_[channel] = batch.channelMessages[channel];
        }
        return true;
    }

    // Later batches overwrite a value that waits, so at the live pace about every fourth read
    // sends, and only the newest value goes out. tick() calls this for an empty batch too, so the
    // last value is still sent when no new records come.
    void sendLatestOfChannels()
    {
        if (channelsSent_.isValid() && channelsSent_.elapsed() < channelUpdateMs)
            return;
        channelsSent_.start();
        for (Channel channel : Channel::all()) {
            QByteArray &latest = latestOfChannels_[channel];
            if (latest.isEmpty())
                continue;
            const QByteArray channelTopic =
                topic("channel/" + QByteArray::number(channel.screenNumber()));
            mosquitto_publish(client_, nullptr, channelTopic.constData(), int(latest.size()),
                              latest.constData(), 1, true);
            latest.clear();
        }
    }

    void reportProgress(qint64 lastRowid)
    {
        // Counted from what is acknowledged, not from what is sent. With the last rowid 12000 and
        // 9500 acknowledged, 2500 are behind and it is catching up; with 11400 acknowledged, 600
        // are behind and it counts as connected. The 0 covers a log whose last rowid is below the
        // acknowledged one.
        const qint64 behind = std::max<qint64>(0, lastRowid - acknowledged_.rowid);
        // A read's worth behind is following live.
        if (behind <= batchRecords) {
            report(State::of(State::Kind::Connected));
            return;
        }
        // The count is told at most twice a second, not at every read.
        if (state_.kind == State::Kind::CatchingUp && progressShown_.isValid() &&
            progressShown_.elapsed() < 500)
            return;
        progressShown_.start();
        report(State::catchingUp(behind));
    }

    void schedule(int ms)
    {
        tick_->start(ms);
        tick_->setSingleShot(true);
    }

    // The problem is told once: the same again changes nothing shown.
    void refuse(const QString &problem) { report(State::failed(problem)); }

    QByteArray topic(const QByteArray &leaf) const
    {
        return settings_.prefix().toUtf8() + '/' + leaf;
    }

    // state_ is the worker's own copy of what it last told, so repeats are stopped before they
    // cross to the owner's thread.
    void report(const State &state)
    {
        if (state == state_)
            return;
        state_ = state;
        QMetaObject::invokeMethod(
            owner_, [owner = owner_, state] { owner->setState(state); }, Qt::QueuedConnection);
    }

    MqttPublisher *const owner_;
    OutboxReader reader_;
    const std::shared_ptr<OutboxMark> mark_;
    MqttSettings settings_;
    mosquitto *client_ = nullptr;
    // The library holds a pointer to this for as long as the client lives, so it has to be a
    // member and stay in place.
    Callback callback_{this, 0};
    bool connected_ = false;
    // Whether sent_ and acknowledged_ have been taken from the log for this client.
    bool synced_ = false;
    // The last record handed to the library; acknowledged_ is the last one the broker confirmed
    // without a gap. The batches between the two are those in inFlight_.
    OutboxMark::Position sent_;
    OutboxMark::Position acknowledged_;
    std::deque<InFlight> inFlight_;
    std::deque<QByteArray> alarms_; // to be sent once connected
    // Each channel's latest value not yet sent, and when they last were.
    PerChannel<QByteArray> latestOfChannels_;
    QElapsedTimer channelsSent_;
    QTimer *tick_ = nullptr;
    QElapsedTimer progressShown_;
    State state_;
};

MqttPublisher::MqttPublisher(const QString &logPath, QObject *parent) : QObject(parent)
{
    initLibrary();
    // The worker has no parent, since an object with one cannot be moved to another thread. It is
    // deleted on its own thread when that finishes.
    worker_ = new Worker(this, logPath, mark_);
    worker_->moveToThread(&thread_);
    connect(&thread_, &QThread::finished, worker_, &QObject::deleteLater);
    thread_.setObjectName(QStringLiteral("MqttPublisher"));
    thread_.start();
}

MqttPublisher::~MqttPublisher()
{
    // The client is ended while the thread still has an event loop to run the call. The worker's
    // destructor then finds nothing left to stop.
    stop();
    thread_.quit();
    thread_.wait();
}

void MqttPublisher::apply(const MqttSettings &settings)
{
    settings_ = settings;
    mark_->setPublishing(settings.enabled);
    QMetaObject::invokeMethod(
        worker_, [worker = worker_, settings] { worker->apply(settings); }, Qt::QueuedConnection);
    emit settingsApplied(settings);
}

void MqttPublisher::publishAlarm(const AlarmEvent &event, const ChannelSettingsSet &settings)
{
    if (!settings_.enabled || event.change == AlarmEvent::Change::Acknowledge)
        return;
    // The message is made here, on the caller's thread, with the channel's name and unit as they
    // are now; only the finished bytes cross over.
    QMetaObject::invokeMethod(
        worker_,
        [worker = worker_, message = RecordMessages::alarmMessage(event, settings)] {
            worker->publishAlarm(message);
        },
        Qt::QueuedConnection);
}

void MqttPublisher::stop()
{
    // Calls posted earlier run first, as the queue keeps their order. It must not be called from
    // the worker's thread, which would then wait for itself.
    QMetaObject::invokeMethod(
        worker_, [worker = worker_] { worker->shutdown(); }, Qt::BlockingQueuedConnection);
}

void MqttPublisher::setState(const State &state)
{
    if (state == state_)
        return;
    state_ = state;
    emit stateChanged(state_);
}

QString MqttPublisher::stateText(const State &state)
{
    switch (state.kind) {
    case State::Kind::Off:
        return {};
    case State::Kind::Connecting:
        return tr("MQTT: connecting");
    case State::Kind::Connected:
        return tr("MQTT: connected");
    case State::Kind::CatchingUp:
        return tr("MQTT: catching up (%1 behind)").arg(state.behind);
    case State::Kind::Away: {
        // Judged when the text is made: a loss at 23:50 shows only the time until midnight, and
        // the date as well in a text made after it.
        const bool today = state.awaySince.date() == QDate::currentDate();
        const QString since = today ? state.awaySince.toString(QStringLiteral("HH:mm:ss"))
                                    : QLocale().toString(state.awaySince, QLocale::ShortFormat);
        return tr("MQTT: away since %1").arg(since);
    }
    case State::Kind::Problem:
        return tr("MQTT: %1").arg(state.problem);
    }
    return {};
}
