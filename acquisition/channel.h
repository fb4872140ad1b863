#pragma once

#include <QString>
#include <QStringView>
#include <QtGlobal>

#include <algorithm>
#include <array>
#include <compare>
#include <initializer_list>
#include <optional>

// One of the unit's eight channels, knowing each of the numbers it goes by. The wire selects it
// by a digit "0" to "7" (its index, which also places it in a PerChannel); the screen and the
// log call it by a number 1 to 8, and digit 0 is the channel captioned "Channel8" and
// "Sensor 8", while digits 1 to 7 carry their own number on screen.
class Channel
{
public:
    static constexpr int count = 8;

    // The channel of a selector digit 0 to 7.
    static constexpr Channel ofIndex(int index)
    {
        Q_ASSERT(index >= 0 && index < count);
        return Channel(index);
    }
    // The channel a received byte selects: '0' to '7'; none for any other byte.
    static constexpr std::optional<Channel> ofSelector(char byte)
    {
        if (byte < '0' || byte >= '0' + count)
            return std::nullopt;
        return Channel(byte - '0');
    }
    // The channel that carries `number` (1 to 8) on screen.
    static constexpr Channel ofScreenNumber(int number)
    {
        Q_ASSERT(number >= 1 && number <= count);
        return Channel(number == count ? 0 : number);
    }
    // The channel whose readings the log's field holds; none for "Serial", "Date/Time" or any
    // other field.
    static std::optional<Channel> ofField(QStringView field);

    // The eight channels as the dashboard, the grid and the settings show them: "Sensor 1" to
    // "Sensor 8".
    static constexpr std::array<Channel, count> all()
    {
        return {Channel(1), Channel(2), Channel(3), Channel(4),
                Channel(5), Channel(6), Channel(7), Channel(0)};
    }

    // Its ChannelIndex: the digit that selects it, 0 to 7.
    constexpr int index() const { return index_; }
    constexpr char selector() const { return char('0' + index_); }
    // The number the channel carries in its captions, the log's fields and what is published.
    constexpr int screenNumber() const { return index_ == 0 ? count : index_; }
    // Its field in the table daq: "Sensor 1", then "Sensor2" to "Sensor8" without a blank.
    QString fieldName() const;
    // What the channel is called until the operator names it: "Sensor 1".
    QString defaultName() const;

    constexpr auto operator<=>(const Channel &) const = default;

private:
    constexpr explicit Channel(int index) : index_(index) {}

    int index_;
};

// One value for each channel, found by its channel alone.
template <typename T> class PerChannel
{
public:
    constexpr PerChannel() = default;
    // The values in the order of the channels' indexes, as the wire's selectors number them:
    // the first is the channel of "0", "Sensor 8".
    constexpr PerChannel(std::initializer_list<T> byIndex)
    {
        Q_ASSERT(byIndex.size() == values_.size());
        std::copy(byIndex.begin(), byIndex.end(), values_.begin());
    }
    static constexpr PerChannel filled(const T &each)
    {
        PerChannel all;
        all.values_.fill(each);
        return all;
    }

    constexpr T &operator[](Channel channel) { return values_[std::size_t(channel.index())]; }
    constexpr const T &operator[](Channel channel) const
    {
        return values_[std::size_t(channel.index())];
    }

    // The values in no order of channels that means anything; for what treats them all alike.
    constexpr auto begin() { return values_.begin(); }
    constexpr auto end() { return values_.end(); }
    constexpr auto begin() const { return values_.begin(); }
    constexpr auto end() const { return values_.end(); }
    constexpr void fill(const T &each) { values_.fill(each); }

    bool operator==(const PerChannel &) const = default;

private:
    std::array<T, Channel::count> values_{};
};
