#pragma once

#include "acquisition/channelreadings.h"

#include <QtGlobal>

// What one received byte was: a selector of a channel, or a value for the selected channel.
struct Receipt {
    enum Kind { Selector, Value };

    Kind kind;
    Channel channel;      // the channel selected, or the one the value is for
    uchar value = 0;      // a value's byte; 0 for a selector

    bool operator==(const Receipt &) const = default;
};

// Judges received bytes one at a time; every byte is a receipt of its own.
class ReceiveDecoder
{
public:
    Receipt take(char byte);

    // The selected channel; kept across Stop, Start and reloads of the dashboard.
    Channel curChannel() const { return curChannel_; }
    // The line was interrupted: the next byte starts a selector and value pair afresh.
    void resync() { valueExpected_ = false; }

private:
    Channel curChannel_ = Channel::ofIndex(0);
    bool valueExpected_ = false;
};
