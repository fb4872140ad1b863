#pragma once

#include "trend/trendloader.h"
#include "trend/trendview.h"
#include "trend/trendwindow.h"

#include <QtTest>

// The trend reads the log on a thread of its own: a test waits, as the operator does, for the
// plot to show what was asked of it last, and for a poll to be answered.
namespace {
constexpr int plotWaitMs = 30000;
}

[[nodiscard]] inline bool waitForPlot(TrendView *view)
{
    return QTest::qWaitFor([view] { return !view->isLoading(); }, plotWaitMs);
}

// The same, and all the blocks of the plot reduced.
[[nodiscard]] inline bool waitForFullPlot(TrendView *view)
{
    return QTest::qWaitFor([view] { return !view->isLoading() && !view->isRefining(); },
                           plotWaitMs);
}

[[nodiscard]] inline bool waitForPoll(TrendLoader &loader)
{
    return QTest::qWaitFor([&loader] { return !loader.isBusy(); }, plotWaitMs);
}

// The window's poll now, answered and drawn.
[[nodiscard]] inline bool pollAndWait(TrendWindow &window)
{
    window.poll();
    return waitForPlot(window.view());
}
