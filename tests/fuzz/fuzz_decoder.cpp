// Feeds arbitrary byte streams through the receive decoder and the record logger into a real
// log file: no crash, exactly one record per byte, and no reading outside "0" to "255".
#include "acquisition/channelreadings.h"
#include "acquisition/receivedecoder.h"
#include "logging/logrecords.h"
#include "logging/logschema.h"
#include "logging/logwriter.h"
#include "logging/recordlogger.h"
#include "tests/support/writerjob.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>
#include <memory>

namespace {
struct Harness {
    Harness()
        // Shared memory keeps the syncs of the log cheap enough to fuzz.
        : dir(QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm/daq-fuzz-XXXXXX")
                                                        : QDir::tempPath() + "/daq-fuzz-XXXXXX"),
          path(dir.filePath(QStringLiteral("daq.mdb")))
    {
        QString error;
        if (!createLogFile(path, &error))
            qFatal("%s", qPrintable(error));
        writer = std::make_unique<LogWriter>(path);
        if (!runWriterJob(*writer, &LogWriter::requestOpen, LogWriter::Job::Open))
            qFatal("%s", qPrintable(writer->lastError()));
        logger = std::make_unique<RecordLogger>(*writer);
    }

    QTemporaryDir dir;
    QString path;
    std::unique_ptr<LogWriter> writer;
    std::unique_ptr<RecordLogger> logger;
};

bool isReadingText(const QString &text)
{
    if (text.isEmpty())
        return true;
    bool ok = false;
    const int value = text.toInt(&ok);
    return ok && value >= 0 && value <= 255 && text == QString::number(value);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static int argc = 1;
    static char name[] = "fuzz-decoder";
    static char *argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    static Harness harness;
    if (size == 0)
        return 0;

    // The first byte ticks the working channels, the rest is the line.
    ChannelReadings readings;
    for (Channel channel : Channel::all())
        readings.setWorking(channel, data[0] & (1u << channel.index()));
    LogRecords records;
    records.clear(); // as after a reset: no records yet
    harness.logger->attach(&records);
    ReceiveDecoder decoder;

    // As the dashboard takes a read: byte by byte, each receipt one record.
    const QByteArray line(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    for (const char byte : line) {
        const Receipt receipt = decoder.take(byte);
        if (receipt.kind == Receipt::Value)
            readings.showValue(receipt.channel, receipt.value);
        const LogRecord record{QString::number(records.count() + 1), QDateTime::currentDateTime(),
                               readings.readings()};
        harness.logger->addRecs({record});
    }
    // Every record committed, and the grid grown by each commit's report.
    if (!harness.writer->commitWaiting())
        std::abort();
    QCoreApplication::sendPostedEvents();
    if (records.count() != line.size())
        std::abort();
    for (Channel channel : Channel::all())
        if (!isReadingText(readings.readingText(channel)))
            std::abort();
    if (decoder.curChannel().index() < 0 || decoder.curChannel().index() >= Channel::count)
        std::abort();
    harness.logger->detach();
    // An empty log for the next input keeps the file, and this process, small.
    if (!runWriterJob(*harness.writer, &LogWriter::requestClear, LogWriter::Job::Clear))
        std::abort();
    return 0;
}
