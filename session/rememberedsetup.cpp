#include "session/rememberedsetup.h"

#include "acquisition/channelreadings.h"
#include "session/dashboardsession.h"

#include <QDebug>

RememberedSetup::RememberedSetup(DashboardSession &session, SetupFile &file,
                                 bool portFromCommandLine, QObject *parent)
    : QObject(parent), session_(session), file_(file)
{
    QStringList problems;
    setup_ = file.read(&problems);
    for (const QString &problem : std::as_const(problems))
        qWarning().noquote() << problem;
    session_.settings().setSetupProblems(problems);
    const QString device = portFromCommandLine || setup_.port1Device.isEmpty()
                               ? session_.reception().device()
                               : setup_.port1Device;
    session_.reception().choose(device, setup_.portSettings);
    session_.settings().setChannelSettings(setup_.channels);
    session_.settings().setAlarmSound(setup_.alarmSound);
    if (session_.isLoaded())
        restoreTicks();

    connect(&session_, &DashboardSession::loaded, this, &RememberedSetup::restoreTicks);
    // The program may end the process as soon as the session has ended.
    connect(&session_, &DashboardSession::ended, this, [this] { file_.waitForWrites(); });
    connect(&session_.reception(), &Reception::portChosen, this, [this] {
        setup_.port1Device = session_.reception().device();
        setup_.portSettings = session_.reception().settings();
        remember();
    });
    connect(&session_.settings(), &OperatorSettings::channelSettingsChanged, this, [this] {
        setup_.channels = session_.settings().channelSettings();
        remember();
    });
    connect(&session_.settings(), &OperatorSettings::alarmSoundChanged, this, [this] {
        setup_.alarmSound = session_.settings().alarmSound();
        remember();
    });
}

void RememberedSetup::restoreTicks()
{
    ChannelReadings *readings = session_.readings();
    for (Channel channel : Channel::all())
        readings->setWorking(channel, setup_.working[channel]);
    connect(readings, &ChannelReadings::workingChanged, this,
            [this](Channel channel, bool working) {
                setup_.working[channel] = working;
                remember();
            });
}

void RememberedSetup::remember()
{
    // What the file held and was not used is written over with what is in force.
    session_.settings().setSetupProblems({});
    file_.write(setup_);
}
