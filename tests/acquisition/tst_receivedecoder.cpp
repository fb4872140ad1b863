#include "acquisition/channelreadings.h"
#include "acquisition/receivedecoder.h"

#include <QtTest>

namespace {

QByteArray bytes(std::initializer_list<int> codes)
{
    QByteArray out;
    for (int code : codes)
        out += char(code);
    return out;
}

// "s3" for the selector of channel 3, "3=200" for the value 200 on channel 3.
QString describe(const Receipt &receipt)
{
    return receipt.kind == Receipt::Selector
               ? QStringLiteral("s%1").arg(receipt.channel.index())
               : QStringLiteral("%1=%2").arg(receipt.channel.index()).arg(receipt.value);
}

} // namespace

// The decoder and the readings it drives: bytes in, what each byte was and the readings that
// each record would be logged with out.
class TestReceiveDecoder : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void shouldDecodeEveryByteAsOneReceipt_data();
    void shouldDecodeEveryByteAsOneReceipt();
    void shouldTakeADigitAsSelectorAfterResync();

private:
    // As the dashboard takes one read: byte by byte, the readings changed before each record.
    void receive(const QByteArray &read);
    // What a record holds: "curChannel|reading 0,...,reading 7".
    QString snapshot() const;
    void tick(const QList<int> &channels);

    std::unique_ptr<ChannelReadings> readings_;
    std::unique_ptr<ReceiveDecoder> decoder_;
    QStringList receipts_;
    QStringList records_;
};

void TestReceiveDecoder::init()
{
    readings_ = std::make_unique<ChannelReadings>();
    decoder_ = std::make_unique<ReceiveDecoder>();
    receipts_.clear();
    records_.clear();
}

void TestReceiveDecoder::receive(const QByteArray &read)
{
    for (const char byte : read) {
        const Receipt receipt = decoder_->take(byte);
        receipts_ << describe(receipt);
        if (receipt.kind == Receipt::Value)
            readings_->showValue(receipt.channel, receipt.value);
        records_ << snapshot();
    }
}

QString TestReceiveDecoder::snapshot() const
{
    const Readings &all = readings_->readings();
    return QString::number(decoder_->curChannel().index()) + u'|' +
           QStringList(all.begin(), all.end()).join(u',');
}

void TestReceiveDecoder::tick(const QList<int> &channels)
{
    for (int channel : channels)
        readings_->setWorking(Channel::ofIndex(channel), true);
}

void TestReceiveDecoder::shouldDecodeEveryByteAsOneReceipt_data()
{
    QTest::addColumn<QList<QByteArray>>("reads");
    QTest::addColumn<QList<int>>("working");
    QTest::addColumn<QString>("receipts");
    QTest::addColumn<QStringList>("records");

    QTest::newRow("selector 0 selects the channel labelled 8")
        << QList<QByteArray>{"5", bytes({1}), "0", bytes({200})} << QList<int>{0}
        << "s5 5=1 s0 0=200"
        << QStringList{"5|,,,,,,,", "5|,,,,,0,,", "0|,,,,,0,,", "0|200,,,,,0,,"};
    QTest::newRow("selector 7") << QList<QByteArray>{"7"} << QList<int>{} << "s7"
                                << QStringList{"7|,,,,,,,"};
    QTest::newRow("value of a ticked channel shows its code")
        << QList<QByteArray>{"3", bytes({200})} << QList<int>{3} << "s3 3=200"
        << QStringList{"3|,,,,,,,", "3|,,,200,,,,"};
    QTest::newRow("value of an unticked channel shows 0")
        << QList<QByteArray>{"3", bytes({200})} << QList<int>{0, 1, 2, 4, 5, 6, 7} << "s3 3=200"
        << QStringList{"3|,,,,,,,", "3|,,,0,,,,"};
    QTest::newRow("value before any selector goes to index 0")
        << QList<QByteArray>{bytes({200})} << QList<int>{0} << "0=200"
        << QStringList{"0|200,,,,,,,"};
    QTest::newRow("empty read logs nothing")
        << QList<QByteArray>{"2", ""} << QList<int>{} << "s2" << QStringList{"2|,,,,,,,"};
    QTest::newRow("value 255 and value 1 show all their digits")
        << QList<QByteArray>{"1", bytes({255}), "1", bytes({1})} << QList<int>{1}
        << "s1 1=255 s1 1=1"
        << QStringList{"1|,,,,,,,", "1|,255,,,,,,", "1|,255,,,,,,", "1|,1,,,,,,"};

    // One read holding several bytes is decoded as if each byte had come alone.
    QTest::newRow("selector and value in one read")
        << QList<QByteArray>{bytes({'3', 200})} << QList<int>{3} << "s3 3=200"
        << QStringList{"3|,,,,,,,", "3|,,,200,,,,"};
    QTest::newRow("pairs for two channels in one read")
        << QList<QByteArray>{bytes({'1', 16, '2', 32})} << QList<int>{1, 2} << "s1 1=16 s2 2=32"
        << QStringList{"1|,,,,,,,", "1|,16,,,,,,", "2|,16,,,,,,", "2|,16,32,,,,,"};

    // A zero byte is a value like any other and hides nothing behind it.
    QTest::newRow("zero value of a ticked channel shows 0")
        << QList<QByteArray>{bytes({'6', 0})} << QList<int>{6} << "s6 6=0"
        << QStringList{"6|,,,,,,,", "6|,,,,,,0,"};
    QTest::newRow("zero value of an unticked channel shows 0")
        << QList<QByteArray>{bytes({'6', 0})} << QList<int>{} << "s6 6=0"
        << QStringList{"6|,,,,,,,", "6|,,,,,,0,"};
    QTest::newRow("bytes behind a zero byte in one read count")
        << QList<QByteArray>{bytes({0, '4', 9})} << QList<int>{0, 4} << "0=0 s4 4=9"
        << QStringList{"0|0,,,,,,,", "4|0,,,,,,,", "4|0,,,,9,,,"};

    // The byte right after a selector is its value, even when it looks like a selector.
    QTest::newRow("value 48 after a selector")
        << QList<QByteArray>{"2", "0"} << QList<int>{2} << "s2 2=48"
        << QStringList{"2|,,,,,,,", "2|,,48,,,,,"};
    QTest::newRow("value 55 after a selector, same read")
        << QList<QByteArray>{"27"} << QList<int>{2} << "s2 2=55"
        << QStringList{"2|,,,,,,,", "2|,,55,,,,,"};
    QTest::newRow("digit after a value selects again")
        << QList<QByteArray>{"2", "7", "5"} << QList<int>{2} << "s2 2=55 s5"
        << QStringList{"2|,,,,,,,", "2|,,55,,,,,", "5|,,55,,,,,"};
    QTest::newRow("stream joined mid-pair is in step after one pair")
        << QList<QByteArray>{bytes({'4', '3', 200, '5', 100})} << QList<int>{3, 4, 5}
        << "s4 4=51 4=200 s5 5=100"
        << QStringList{"4|,,,,,,,", "4|,,,,51,,,", "4|,,,,200,,,", "5|,,,,200,,,",
                       "5|,,,,200,100,,"};
}

void TestReceiveDecoder::shouldDecodeEveryByteAsOneReceipt()
{
    QFETCH(QList<QByteArray>, reads);
    QFETCH(QList<int>, working);
    QFETCH(QString, receipts);
    QFETCH(QStringList, records);

    tick(working);
    for (const QByteArray &read : reads)
        receive(read);
    QCOMPARE(receipts_.join(u' '), receipts);
    QCOMPARE(records_, records);
}

void TestReceiveDecoder::shouldTakeADigitAsSelectorAfterResync()
{
    receive("2");
    decoder_->resync();
    receive("5");
    QCOMPARE(receipts_, (QStringList{"s2", "s5"}));
    QCOMPARE(decoder_->curChannel(), Channel::ofScreenNumber(5));
    QCOMPARE(readings_->readingText(Channel::ofScreenNumber(2)), QString());
}

QTEST_GUILESS_MAIN(TestReceiveDecoder)
#include "tst_receivedecoder.moc"
