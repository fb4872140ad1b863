/*
 * Each setter stores the new value before it emits, and stays silent when the value equals the
 * current one.
 */
#include "session/operatorsettings.h"

#include <utility>

OperatorSettings::OperatorSettings(const DiskBudget &budget, QObject *parent)
    : QObject(parent), budget_(budget)
{
}

void OperatorSettings::setChannelSettings(const ChannelSettingsSet &settings)
{
    ChannelSettingsSet operatorSettings = settings;
    // Ticks are forced on before the comparison, so a set that differs only in its ticks changes
    // nothing.
    for (ChannelSettings &one : operatorSettings)
        one.ticked = true;
    if (operatorSettings == channelSettings_)
        return;
    channelSettings_ = std::move(operatorSettings);
    emit channelSettingsChanged();
}

void OperatorSettings::setAlarmSound(bool on)
{
    if (std::exchange(alarmSound_, on) != on)
        emit alarmSoundChanged();
}

void OperatorSettings::setBudget(const DiskBudget &budget)
{
    if (std::exchange(budget_, budget) != budget)
        emit budgetChanged();
}
