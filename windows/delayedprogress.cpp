/*
 * Puts off a progress box with a single-shot timer, asking waiting_ both when the timer starts and
 * when it fires.
 */
#include "windows/delayedprogress.h"

#include "windows/messagebox.h"

#include <QTimer>
#include <QWidget>

#include <utility>

DelayedProgress::DelayedProgress(QWidget *parent, std::function<bool()> waiting,
                                 std::function<QString()> prompt)
    : parent_(parent), waiting_(std::move(waiting)), prompt_(std::move(prompt))
{
}

void DelayedProgress::begin(int delayMs)
{
    if (waiting_() && !box_)
        QTimer::singleShot(delayMs, this, &DelayedProgress::show);
}

void DelayedProgress::drop()
{
    // The deletion clears the QPointer, so a later begin() can bring up a new box.
    if (box_)
        delete box_;
}

void DelayedProgress::show()
{
    if (waiting_() && !box_)
        box_ = Messages::showProgress(parent_, prompt_());
}
