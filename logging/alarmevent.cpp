/*
 * Translates alarm kinds to words and back through one array indexed by the enum's value, so its
 * order must follow Kind's. An unknown word gives no kind.
 */
#include "logging/alarmevent.h"

#include <array>

namespace {
const std::array<QString, 4> kindNames = {QStringLiteral("low"), QStringLiteral("high"),
                                          QStringLiteral("stale"), QStringLiteral("port")};
} // namespace

QString AlarmEvent::kindName(Kind kind)
{
    return kindNames[std::size_t(kind)];
}

std::optional<AlarmEvent::Kind> AlarmEvent::kindOf(const QString &name)
{
    for (std::size_t i = 0; i < kindNames.size(); ++i) {
        if (kindNames[i] == name)
            return Kind(i);
    }
    return std::nullopt;
}
