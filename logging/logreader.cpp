/*
 * Runs the log's statements on a worker thread and brings the results back as signals. Each public
 * request queues a job through onThread() to the Connection, and answer() queues the emission back
 * to the LogReader's own thread. Both trips go through event queues, which keeps the requests in
 * order and lets the Connection do without locks. A count splits itself into queued steps, so
 * later requests run in between.
 */
#include "logging/logreader.h"

#include <QSqlDatabase>
#include <QSqlError>

namespace {
// Rowids counted per step: about 15 ms of reading from the OS cache, a tenth of a second from a
// slow disk, so that a request waits no longer than that behind the count, and no read
// transaction holds the writer's checkpoints back for longer.
constexpr qint64 countStep = 1 << 18;
} // namespace

// The reader's connection to the file and the statements over it, on the reader's thread.
class LogReader::Connection : public QObject
{
public:
    // Runs on the creating thread, before the move to thread_, so it opens nothing: an SQL
    // connection may be used only on the thread that made it.
    Connection(LogReader &reader, const QString &path, int busyTimeoutMs)
        : reader_(reader), path_(path), busyTimeoutMs_(busyTimeoutMs),
          name_(LogFile::connectionName("LogReader"))
    {
    }
    ~Connection() override { close(); }

    void open()
    {
        close();
        queries_.emplace(LogFile::addReadOnlyConnection(name_, path_, busyTimeoutMs_));
        std::optional<Opening> opening;
        // The handle db lives to the end of this if chain and is gone before the close() below,
        // since removeDatabase() wants no handle left in use.
        if (QSqlDatabase db = QSqlDatabase::database(name_); !db.isOpen()) {
            warn("Cannot open the log file %s: %s", db.lastError());
        } else if (!queries_->readFields()) {
            // readFields() can fail without an SQL error; nothing is printed then, but opened()
            // still goes out with none.
            if (queries_->lastError().isValid())
                warn("Cannot read the fields of the log file %s: %s", queries_->lastError());
        } else {
            const auto extent = queries_->extent();
            // Needs the field names read above, as isOpen() tests them. It prints its own warning,
            // so the branches below warn for the extent alone.
            const auto settings = extent ? settingsChanges() : std::nullopt;
            if (extent && settings)
                opening = Opening{queries_->fieldNames(), *extent, *settings};
            else if (!extent)
                warn("Cannot read the log file %s: %s", queries_->lastError());
        }
        if (!opening)
            close();
        // The emission runs on the reader's thread, so it captures the reader and a copy of the
        // result, not this Connection.
        reader_.answer([reader = &reader_, opening] { emit reader->opened(opening); });
    }

    void countRecords(qint64 first, qint64 last)
    {
        if (isOpen())
            count(++counts_, first, last, 0);
    }

    void close()
    {
        // Steps of a count under way come to nothing.
        ++counts_;
        if (!queries_)
            return;
        // The queries go first, then the connection closes, and only then can its name be removed;
        // passing false keeps database() from opening it again.
        queries_.reset();
        QSqlDatabase::database(name_, false).close();
        QSqlDatabase::removeDatabase(name_);
    }

    std::optional<RecordQueries::Extent> extent()
    {
        if (!isOpen())
            return std::nullopt;
        auto extent = queries_->extent();
        if (!extent)
            warn("Cannot read the log file %s: %s", queries_->lastError());
        return extent;
    }

    std::vector<RecordQueries::Record> page(const PageRequest &request)
    {
        if (!isOpen())
            return {};
        const auto records = request.byPosition
                                 ? queries_->fromPosition(request.from, request.limit)
                                 : queries_->fromRowid(request.from, request.limit);
        if (!records)
            warn("Cannot read the log file %s: %s", queries_->lastError());
        // A failed read still yields an answer, an empty one: LogRecords counts its awaited pages
        // down with each.
        return records.value_or(std::vector<RecordQueries::Record>());
    }

    qint64 rowidAt(const QString &time)
    {
        if (!isOpen())
            return 0;
        const auto rowid = queries_->rowidAt(time);
        if (!rowid)
            warn("Cannot read the log file %s: %s", queries_->lastError());
        return rowid.value_or(0);
    }

    std::optional<QList<ChannelSettingsTable::Change>> settingsChanges()
    {
        if (!isOpen())
            return std::nullopt;
        auto changes = queries_->settingsChanges();
        if (!changes)
            warn("Cannot read the channel settings of the log file %s: %s", queries_->lastError());
        return changes;
    }

private:
    // queries_ is set before the file is known to open, so the field names decide.
    bool isOpen() const { return queries_ && !queries_->fieldNames().isEmpty(); }

    void warn(const char *format, const QSqlError &error) const
    {
        qWarning(format, qPrintable(path_), qPrintable(error.text()));
    }

    // One step of the count of the records with rowids from to last, then the next, behind
    // whatever was asked meanwhile.
    void count(quint64 generation, qint64 from, qint64 last, qint64 counted)
    {
        // close() advances counts_ too, so a step that passes here still has its queries_.
        if (generation != counts_)
            return;
        // With rowids 1 to 600000 the steps are 1 to 262144, 262145 to 524288 and 524289 to
        // 600000. Comparing the difference avoids overflow near the largest rowid.
        const qint64 to = last - from < countStep ? last : from + countStep - 1;
        const std::optional<qint64> records = queries_->countBetween(from, to);
        if (!records) {
            warn("Cannot count the records of the log file %s: %s", queries_->lastError());
            return;
        }
        if (to == last) {
            reader_.answer(
                [reader = &reader_, all = counted + *records] { emit reader->counted(all); });
            return;
        }
        // Queued rather than called, so that requests already waiting run before the next step.
        QMetaObject::invokeMethod(
            this, [=, this, sum = counted + *records] { count(generation, to + 1, last, sum); },
            Qt::QueuedConnection);
    }

    LogReader &reader_;
    const QString path_;
    const int busyTimeoutMs_;
    const QString name_;
    std::optional<RecordQueries> queries_;
    quint64 counts_ = 0; // counts started: the steps of an earlier one stop
};

LogReader::LogReader(const QString &path, int busyTimeoutMs, QObject *parent)
    : QObject(parent), connection_(new Connection(*this, path, busyTimeoutMs))
{
    thread_.setObjectName(QStringLiteral("LogReader"));
    connection_->moveToThread(&thread_);
    // The connection closes on its own thread, as it was opened there.
    connect(&thread_, &QThread::finished, connection_, &QObject::deleteLater);
    thread_.start();
}

LogReader::~LogReader()
{
    thread_.quit();
    // Jobs capture this, so the members must outlive the thread's last job.
    thread_.wait();
}

template <typename Job> void LogReader::onThread(Job &&job)
{
    QMetaObject::invokeMethod(
        connection_, [connection = connection_, job = std::forward<Job>(job)] { job(*connection); },
        Qt::QueuedConnection);
}

void LogReader::open()
{
    onThread([](Connection &connection) { connection.open(); });
}

void LogReader::countRecords(qint64 first, qint64 last)
{
    onThread([first, last](Connection &connection) { connection.countRecords(first, last); });
}

void LogReader::close()
{
    onThread([this](Connection &connection) {
        connection.close();
        answer([this] { emit closed(); });
    });
}

void LogReader::readExtent()
{
    onThread([this](Connection &connection) {
        // The capture's initializer does the reading here, on the worker thread; only the emission
        // is left for the reader's thread. The page and rowid requests work the same way.
        answer([this, extent = connection.extent()] { emit extentRead(extent); });
    });
}

void LogReader::readPage(const PageRequest &request)
{
    onThread([this, request](Connection &connection) {
        answer([this, request, records = connection.page(request)] {
            emit pageRead(request, records);
        });
    });
}

void LogReader::findRowid(const QString &time)
{
    onThread([this, time](Connection &connection) {
        answer([this, time, rowid = connection.rowidAt(time)] { emit rowidFound(time, rowid); });
    });
}

void LogReader::readSettings()
{
    onThread([this](Connection &connection) {
        const auto changes = connection.settingsChanges();
        // Without an answer the asker keeps the settings it has, where an empty list would replace
        // them.
        if (changes)
            answer([this, changes = *changes] { emit settingsRead(changes); });
    });
}
