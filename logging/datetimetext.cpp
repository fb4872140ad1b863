#include "logging/datetimetext.h"

#include <QLocale>

namespace {
const QString storedFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz");

// Records come many to a second, and the texts of one second differ at most in their
// milliseconds, so the text last made for a second is kept and reused within it.
class SecondText
{
public:
    bool holds(const QDateTime &dateTime) const
    {
        return dateTime.date() == date_ && secondOfDay(dateTime) == second_;
    }
    const QString &keep(const QDateTime &dateTime, QString text)
    {
        date_ = dateTime.date();
        second_ = secondOfDay(dateTime);
        text_ = std::move(text);
        return text_;
    }
    const QString &text() const { return text_; }

private:
    static int secondOfDay(const QDateTime &dateTime)
    {
        return dateTime.time().msecsSinceStartOfDay() / 1000;
    }

    QDate date_;
    int second_ = -1;
    QString text_;
};
} // namespace

QString dateTimeText(const QDateTime &dateTime)
{
    // Every record is stamped with this text, so the locale's formats are looked up once.
    static const QLocale locale;
    static const QString dateFormat = locale.dateFormat(QLocale::ShortFormat);
    // The long time format may name the time zone; the log shows the wall clock only.
    static const QString timeFormat =
        locale.timeFormat(QLocale::LongFormat).remove(QLatin1Char('t')).trimmed();
    // A time format that shows milliseconds changes within a second.
    static const bool sameWithinSecond = !timeFormat.contains(QLatin1Char('z'));
    thread_local SecondText last;

    if (!dateTime.isValid())
        return {};
    if (dateTime.time() == QTime(0, 0))
        return locale.toString(dateTime.date(), dateFormat);
    if (sameWithinSecond && last.holds(dateTime))
        return last.text();
    QString text = locale.toString(dateTime.date(), dateFormat) + QLatin1Char(' ') +
                   locale.toString(dateTime.time(), timeFormat);
    return sameWithinSecond ? last.keep(dateTime, std::move(text)) : text;
}

QString storedDateTime(const QDateTime &dateTime)
{
    thread_local SecondText last;

    if (!dateTime.isValid())
        return {};
    if (!last.holds(dateTime))
        last.keep(dateTime, dateTime.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.")));
    return last.text() + QString::number(dateTime.time().msec()).rightJustified(3, u'0');
}

QDateTime fromStoredDateTime(const QString &text)
{
    return QDateTime::fromString(text, storedFormat);
}

QString dateTimeTextOfStored(const QString &stored)
{
    // "yyyy-MM-dd HH:mm:ss.zzz", read by place: the grid reads back every record it shows, and
    // Qt's parser of a format costs more than the rest of a record's way to the screen.
    constexpr qsizetype dateLength = 10;
    if (stored.size() != storedFormat.size())
        return stored;
    bool wellFormed = true;
    const auto number = [&](qsizetype from, qsizetype digits) {
        int value = 0;
        for (qsizetype i = from; i < from + digits; ++i) {
            const char16_t c = stored.at(i).unicode();
            wellFormed = wellFormed && c >= u'0' && c <= u'9';
            value = value * 10 + (c - u'0');
        }
        return value;
    };
    const auto separator = [&](qsizetype at, char16_t c) {
        wellFormed = wellFormed && stored.at(at) == c;
    };
    separator(4, u'-');
    separator(7, u'-');
    separator(dateLength, u' ');
    separator(13, u':');
    separator(16, u':');
    separator(19, u'.');
    const QDate date(number(0, 4), number(5, 2), number(8, 2));
    const QTime time(number(11, 2), number(14, 2), number(17, 2), number(20, 3));
    if (!wellFormed || !date.isValid() || !time.isValid())
        return stored;
    return dateTimeText(QDateTime(date, time, Qt::UTC));
}
