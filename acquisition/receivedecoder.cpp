#include "acquisition/receivedecoder.h"

Receipt ReceiveDecoder::take(char byte)
{
    const auto code = static_cast<uchar>(byte);
    // The byte right after a selector is that channel's value whatever its code, so that the
    // values 48 to 55 show as values; any other "0" to "7" selects, which brings a stream that
    // starts mid-pair back into step.
    const std::optional<Channel> selected = Channel::ofSelector(byte);
    if (!valueExpected_ && selected) {
        curChannel_ = *selected;
        valueExpected_ = true;
        return {Receipt::Selector, curChannel_};
    }
    valueExpected_ = false;
    return {Receipt::Value, curChannel_, code};
}
