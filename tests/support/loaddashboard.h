#pragma once

#include "session/dashboardsession.h"

#include <QTest>

// The dashboard's load, waited for as the window's event loop does: true once it is loaded,
// false when the open failed (errorOccurred has said why).
inline bool loadDashboard(DashboardSession &session)
{
    session.load();
    return QTest::qWaitFor([&session] { return !session.isLoading(); }, 60000) &&
           session.isLoaded();
}

// The session's end, waited for: every record received committed and the log let go of, as
// before a restart. Records that the log cannot take are given up.
inline bool endDashboard(DashboardSession &session)
{
    QObject::connect(&session.programEnd(), &ProgramEnd::stalled, &session,
                     [&session] { session.programEnd().loseKept(); });
    session.end();
    return QTest::qWaitFor([&session] { return session.hasEnded(); }, 60000);
}
