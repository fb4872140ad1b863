#include "tools/sim/pairpattern.h"

#include "acquisition/channel.h"

PairPattern::PairPattern(Kind kind, quint32 seed) : kind_(kind), random_(seed) {}

void PairPattern::appendPairs(QByteArray &bytes, qint64 pairs)
{
    for (const qint64 end = nextPair_ + pairs; nextPair_ < end; ++nextPair_) {
        if (kind_ == Kind::Random) {
            bytes.append(char(random_() >> 24));
            bytes.append(char(random_() >> 24));
            continue;
        }
        // With the value k mod 256 alone, channel c would only ever meet the values c mod 8;
        // the extra step every 256 pairs walks each channel through all 256 values.
        const qint64 k = nextPair_;
        bytes.append(Channel::ofIndex(int(k % Channel::count)).selector());
        bytes.append(char((k + k / 256) % 256));
    }
}
