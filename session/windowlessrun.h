#pragma once

class DashboardSession;

// daq --no-window: the session run with no display. It loads at once and receives until
// SIGTERM, SIGINT or SIGHUP, which end it as the window's close does: every record committed
// and the -wal folded in. Each message is a line on standard error with the local time, for the
// system's journal. A save that fails stops reception as with a window; with no one to press
// Start it starts again every restartMs, and a log that another program holds is opened again
// after as long. Records the end cannot save go to the rescue log, since no one can be asked.
// Returns the exit status: 0, or 1 when the log could not be opened or records were lost.
int runWithoutWindow(DashboardSession &session);

inline constexpr int restartMs = 5000;
