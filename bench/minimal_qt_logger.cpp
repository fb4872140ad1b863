// bench-minimal-qt: the smallest Qt Widgets program that does the logger's job, the yardstick
// for its CPU time at the line rate. It reads the unit's bytes from a serial port at 9600 8N1,
// makes a record of each byte (serial, local time, the eight readings), commits what waits every
// 20 ms in one transaction on a thread of its own, and shows the readings and the count of
// committed records in nine labels. SIGTERM ends it once what waits is committed.
//
// With --lean it is leaner still, at the program's own pace: no QSerialPort, a plain timer reads
// the port's file descriptor (every 100 ms unless --read-ms says otherwise), and the writer
// commits each read as it comes, one transaction a read.
//
//     bench-minimal-qt [--lean] [--read-ms 16] [--label-ms 100] PORT LOG
//
// Prints "ready" once the port and the log are open and the window is shown.
#include "logging/logfile.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDateTime>
#include <QFile>
#include <QGridLayout>
#include <QLabel>
#include <QSerialPort>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <sqlite3.h>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace {

constexpr int channels = 8;
constexpr int commitGapMs = 20;
// Ten bits a byte at 9600 baud.
constexpr double byteMs = 10 * 1000.0 / 9600;

struct Record {
    qint64 serial = 0;
    QByteArray dateTime;
    std::array<int, channels> readings{}; // -1 until the channel's first value
};

volatile std::sig_atomic_t terminated = 0;

// The log's own thread: takes the records handed over and commits them together every 20 ms,
// or, told to, each read's records as soon as they are handed over.
class Writer
{
public:
    explicit Writer(bool commitEachRead) : commitEachRead_(commitEachRead) {}
    ~Writer()
    {
        sqlite3_finalize(insert_);
        sqlite3_close(db_);
    }

    bool open(const QString &path)
    {
        const QByteArray uri = LogFile::openUri(path).toUtf8();
        if (sqlite3_open_v2(uri.constData(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_URI,
                            nullptr) != SQLITE_OK)
            return false;
        sqlite3_busy_timeout(db_, LogFile::busyTimeoutMs);
        for (const char *pragma : LogFile::writerPragmas) {
            if (sqlite3_exec(db_, pragma, nullptr, nullptr, nullptr) != SQLITE_OK)
                return false;
        }
        QStringList fields = LogFile::fieldNames();
        for (QString &field : fields)
            field = LogFile::quoted(field);
        const QByteArray sql = QStringLiteral("INSERT INTO daq (%1) VALUES (?%2)")
                                   .arg(fields.join(u", "), QStringLiteral(", ?").repeated(9))
                                   .toUtf8();
        if (sqlite3_prepare_v2(db_, sql.constData(), -1, &insert_, nullptr) != SQLITE_OK)
            return false;
        thread_ = std::thread([this] { run(); });
        return true;
    }
    QString error() const { return QString::fromUtf8(sqlite3_errmsg(db_)); }

    // The records of one read.
    void add(std::vector<Record> records)
    {
        {
            const std::lock_guard lock(mutex_);
            handedOver_.insert(handedOver_.end(), std::make_move_iterator(records.begin()),
                               std::make_move_iterator(records.end()));
        }
        if (commitEachRead_)
            wake_.notify_one();
    }
    qint64 committed() const { return committed_; }

    // Commits what still waits, then ends the thread.
    void stop()
    {
        {
            const std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_one();
        if (thread_.joinable())
            thread_.join();
    }

private:
    void run()
    {
        std::vector<Record> records;
        for (bool last = false; !last;) {
            {
                std::unique_lock lock(mutex_);
                if (commitEachRead_)
                    wake_.wait(lock, [this] { return stopping_ || !handedOver_.empty(); });
                else
                    wake_.wait_for(lock, std::chrono::milliseconds(commitGapMs),
                                   [this] { return stopping_; });
                last = stopping_;
                records.swap(handedOver_);
            }
            if (!records.empty() && commit(records))
                committed_ += qint64(records.size());
            records.clear();
        }
    }

    bool commit(const std::vector<Record> &records)
    {
        if (sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) {
            std::fprintf(stderr, "begin: %s\n", sqlite3_errmsg(db_));
            return false;
        }
        for (const Record &record : records) {
            sqlite3_bind_int64(insert_, 1, record.serial);
            sqlite3_bind_text(insert_, 2, record.dateTime.constData(), -1, SQLITE_STATIC);
            for (int channel = 0; channel < channels; ++channel) {
                if (record.readings[channel] < 0)
                    sqlite3_bind_null(insert_, 3 + channel);
                else
                    sqlite3_bind_int(insert_, 3 + channel, record.readings[channel]);
            }
            const bool done = sqlite3_step(insert_) == SQLITE_DONE;
            sqlite3_reset(insert_);
            if (!done) {
                std::fprintf(stderr, "insert: %s\n", sqlite3_errmsg(db_));
                sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
                return false;
            }
        }
        if (sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK)
            return true;
        std::fprintf(stderr, "commit: %s\n", sqlite3_errmsg(db_));
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        return false;
    }

    const bool commitEachRead_;
    sqlite3 *db_ = nullptr;
    sqlite3_stmt *insert_ = nullptr;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::vector<Record> handedOver_;
    std::atomic<qint64> committed_ = 0;
};

// The port, the decoding of selector and value pairs, and the records made of each byte. The
// port is QSerialPort's, or with `lean` its file descriptor alone, set raw at 9600 8N1.
class Reader
{
public:
    Reader(Writer &writer, bool lean) : writer_(writer), lean_(lean) { readings_.fill(-1); }
    ~Reader()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }

    bool open(const QString &device)
    {
        if (lean_)
            return openDescriptor(device);
        port_.setPortName(device);
        if (!port_.open(QIODevice::ReadOnly))
            return false;
        // A full read buffer turns QSerialPort's notifier off, so the port wakes the event
        // loop once or twice between reads instead of once a byte.
        port_.setReadBufferSize(1);
        return port_.setBaudRate(QSerialPort::Baud9600) && port_.setDataBits(QSerialPort::Data8) &&
               port_.setParity(QSerialPort::NoParity) && port_.setStopBits(QSerialPort::OneStop);
    }
    QString error() const
    {
        return lean_ ? QString::fromLocal8Bit(std::strerror(errno)) : port_.errorString();
    }
    const std::array<int, channels> &readings() const { return readings_; }

    // Everything the port holds, each byte stamped with its own receive time: the time of the
    // read less the line's byte time for each byte still behind it; the read's records go to
    // the writer together.
    void readBurst()
    {
        const QByteArray burst = lean_ ? readDescriptor() : readPort();
        if (burst.isEmpty())
            return;
        const qint64 readMs = QDateTime::currentMSecsSinceEpoch();
        std::vector<Record> records;
        records.reserve(std::size_t(burst.size()));
        for (qsizetype i = 0; i < burst.size(); ++i) {
            const auto byte = uchar(burst[i]);
            if (selected_ < 0 && byte >= '0' && byte <= '0' + channels - 1) {
                selected_ = byte - '0';
            } else if (selected_ >= 0) {
                readings_[selected_] = byte;
                selected_ = -1;
            }
            stampMs_ = std::max(stampMs_, readMs - qint64((burst.size() - 1 - i) * byteMs));
            records.push_back({++serial_,
                               QDateTime::fromMSecsSinceEpoch(stampMs_)
                                   .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"))
                                   .toUtf8(),
                               readings_});
        }
        writer_.add(std::move(records));
    }

private:
    bool openDescriptor(const QString &device)
    {
        fd_ = ::open(QFile::encodeName(device).constData(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
        termios line{};
        if (fd_ < 0 || tcgetattr(fd_, &line) != 0)
            return false;
        cfmakeraw(&line);
        line.c_cflag |= CLOCAL | CREAD;
        return cfsetspeed(&line, B9600) == 0 && tcsetattr(fd_, TCSANOW, &line) == 0;
    }

    QByteArray readDescriptor()
    {
        QByteArray burst;
        char chunk[4096];
        for (ssize_t got = 0; (got = ::read(fd_, chunk, sizeof chunk)) > 0;)
            burst.append(chunk, got);
        return burst;
    }

    QByteArray readPort()
    {
        // Unbounded for this read, so that one read of the port takes all that waits.
        port_.setReadBufferSize(0);
        port_.waitForReadyRead(0);
        const QByteArray burst = port_.readAll();
        port_.setReadBufferSize(1);
        return burst;
    }

    Writer &writer_;
    const bool lean_;
    QSerialPort port_;
    int fd_ = -1;
    std::array<int, channels> readings_{};
    int selected_ = -1;
    qint64 serial_ = 0;
    qint64 stampMs_ = 0;
};

// Eight readings and the count of committed records, each label of a fixed size so that a new
// text repaints the label alone and never lays out the window again.
class Window : public QWidget
{
public:
    Window()
    {
        auto *grid = new QGridLayout(this);
        for (int i = 0; i <= channels; ++i) {
            labels_[i] = new QLabel(this);
            labels_[i]->setFixedSize(80, 20);
            grid->addWidget(new QLabel(i < channels ? QStringLiteral("Sensor %1").arg(i + 1)
                                                    : QStringLiteral("Records"),
                                       this),
                            i, 0);
            grid->addWidget(labels_[i], i, 1);
        }
    }

    void showReadings(const std::array<int, channels> &readings, qint64 committed)
    {
        for (int channel = 0; channel < channels; ++channel) {
            if (readings[channel] >= 0)
                labels_[channel]->setText(QString::number(readings[channel]));
        }
        labels_[channels]->setText(QString::number(committed));
    }

private:
    std::array<QLabel *, channels + 1> labels_{};
};

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("The smallest Qt program that logs the unit's stream and shows it."));
    parser.addHelpOption();
    const QCommandLineOption lean(
        QStringLiteral("lean"),
        QStringLiteral("Read the port's file descriptor on a plain timer (every 100 ms unless "
                       "--read-ms is given) and commit each read at once."));
    const QCommandLineOption readMs(
        QStringLiteral("read-ms"),
        QStringLiteral("Gap between reads of the port (default 16, with --lean 100)."),
        QStringLiteral("ms"));
    const QCommandLineOption labelMs(QStringLiteral("label-ms"),
                                     QStringLiteral("Gap between updates of the labels (default "
                                                    "100)."),
                                     QStringLiteral("ms"), QStringLiteral("100"));
    parser.addOptions({lean, readMs, labelMs});
    parser.addPositionalArgument(QStringLiteral("port"), QStringLiteral("The serial device."));
    parser.addPositionalArgument(QStringLiteral("log"), QStringLiteral("An existing log file."));
    parser.process(app);
    const bool isLean = parser.isSet(lean);
    const int readGapMs = parser.isSet(readMs) ? parser.value(readMs).toInt() : isLean ? 100 : 16;
    if (parser.positionalArguments().size() != 2 || readGapMs <= 0 ||
        parser.value(labelMs).toInt() <= 0)
        parser.showHelp(2);

    Writer writer(isLean);
    if (!writer.open(parser.positionalArguments().at(1))) {
        std::fprintf(stderr, "log: %s\n", qPrintable(writer.error()));
        return 1;
    }
    Reader reader(writer, isLean);
    if (!reader.open(parser.positionalArguments().at(0))) {
        std::fprintf(stderr, "port: %s\n", qPrintable(reader.error()));
        writer.stop();
        return 1;
    }
    Window window;
    window.show();

    std::signal(SIGTERM, [](int) { terminated = 1; });
    QTimer reads;
    QObject::connect(&reads, &QTimer::timeout, [&reader] {
        reader.readBurst();
        if (terminated)
            QApplication::quit();
    });
    reads.start(readGapMs);
    QTimer labels;
    QObject::connect(&labels, &QTimer::timeout,
                     [&] { window.showReadings(reader.readings(), writer.committed()); });
    labels.start(parser.value(labelMs).toInt());

    std::printf("ready\n");
    std::fflush(stdout);
    const int code = QApplication::exec();
    writer.stop();
    return code;
}
