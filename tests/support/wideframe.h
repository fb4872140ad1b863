#pragma once

#include <QMainWindow>
#include <QMenuBar>
#include <QTest>

// Gives a main window that opened maximized on the small offscreen screen the width of a wide
// desktop, so that the text at its menu bar's right end has room to show whole. False when the
// menu bar did not take the width.
inline bool widen(QMainWindow &frame, int width)
{
    frame.showNormal();
    frame.resize(width, 800);
    return QTest::qWaitFor([&frame, width] { return frame.menuBar()->width() == width; });
}
