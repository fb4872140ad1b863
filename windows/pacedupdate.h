#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <functional>

// Runs an update at most once every gapMs: as soon as the event at hand is handled when the last
// run is at least that old, else once it is. A text that changes with every receipt is then shown at a reader's pace, and
// a change after a quiet spell, or one that comes at the pace itself, without any delay.
class PacedUpdate : public QObject
{
public:
    PacedUpdate(int gapMs, std::function<void()> update, QObject *parent = nullptr);

    // Something to show has changed.
    void request();
    // Runs the update now, whatever the pace, and drops the one that was due.
    void runNow();

private:
    const int gapMs_;
    const std::function<void()> update_;
    QTimer due_;
    QElapsedTimer sinceRun_;
};
