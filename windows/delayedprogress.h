#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class QWidget;

// A progress box for a wait on the disk that shows only once the wait has lasted a while: the
// usual short wait shows nothing, a long one tells the operator what it waits for.
class DelayedProgress : public QObject
{
public:
    // `waiting` tells whether the wait goes on; `prompt` is the box's text, read as it shows
    // over `parent`'s window.
    DelayedProgress(QWidget *parent, std::function<bool()> waiting,
                    std::function<QString()> prompt);

    // The wait has begun: unless it is over by then, the box shows after delayMs. Nothing
    // while there is no wait, or while the box shows already.
    void begin(int delayMs);
    // The box, if it shows, goes.
    void drop();

private:
    void show();

    QWidget *parent_;
    std::function<bool()> waiting_;
    std::function<QString()> prompt_;
    QPointer<QWidget> box_;
};
