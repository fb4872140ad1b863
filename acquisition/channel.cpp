#include "acquisition/channel.h"

#include <QCoreApplication>

std::optional<Channel> Channel::ofField(QStringView field)
{
    for (Channel channel : all()) {
        if (field == channel.fieldName())
            return channel;
    }
    return std::nullopt;
}

QString Channel::fieldName() const
{
    // The first field was named with a blank before its digit, the others without: logs
    // everywhere hold these names, so they stay.
    return screenNumber() == 1 ? QStringLiteral("Sensor 1")
                               : QStringLiteral("Sensor%1").arg(screenNumber());
}

QString Channel::defaultName() const
{
    return QCoreApplication::translate("Channel", "Sensor %1").arg(screenNumber());
}
