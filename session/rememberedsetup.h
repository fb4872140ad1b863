#pragma once

#include "session/setupfile.h"

#include <QObject>

class DashboardSession;

// The operator's setup kept from one run to the next: what the setup file holds goes into the
// session at the start and into the ticks at each load, and each change of the port, the
// channels or the ticks is written back. What the file holds that is not used is told on the
// standard error and kept in the session for the Settings window.
class RememberedSetup : public QObject
{
    Q_OBJECT
public:
    // A port that the command line chose wins over the remembered one, until the operator
    // chooses another.
    RememberedSetup(DashboardSession &session, SetupFile &file, bool portFromCommandLine,
                    QObject *parent = nullptr);

private:
    void restoreTicks();
    void remember();

    DashboardSession &session_;
    SetupFile &file_;
    OperatorSetup setup_;
};
