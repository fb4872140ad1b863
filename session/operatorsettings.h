#pragma once

#include "logging/channelsettings.h"
#include "logging/diskbudget.h"

#include <QObject>
#include <QStringList>

// What the operator chose for the session beside port 1: the channels' settings, the alarm
// sound and the disk budget, each told when it changes; and what the setup file held that is
// not used.
class OperatorSettings : public QObject
{
    Q_OBJECT
public:
    explicit OperatorSettings(const DiskBudget &budget, QObject *parent = nullptr);

    // Their `ticked` stays true: the ticks are the dashboard's (ChannelReadings).
    const ChannelSettingsSet &channelSettings() const { return channelSettings_; }
    void setChannelSettings(const ChannelSettingsSet &settings);

    // Whether the desktop sounds at each alarm's start.
    bool alarmSound() const { return alarmSound_; }
    void setAlarmSound(bool on);

    // How much of the log is kept.
    const DiskBudget &budget() const { return budget_; }
    void setBudget(const DiskBudget &budget);

    // A message an entry, for the Settings window; none once the file holds what is in force.
    const QStringList &setupProblems() const { return setupProblems_; }
    void setSetupProblems(const QStringList &problems) { setupProblems_ = problems; }

signals:
    void channelSettingsChanged();
    void alarmSoundChanged();
    void budgetChanged();

private:
    ChannelSettingsSet channelSettings_ = defaultChannelSettings();
    bool alarmSound_ = false;
    DiskBudget budget_;
    QStringList setupProblems_;
};
