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
