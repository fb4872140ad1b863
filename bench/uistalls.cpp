#include "bench/uistalls.h"

#include "bench/measures.h"

#include <QEvent>
#include <QMetaEnum>
#include <QThread>

namespace bench {

StallTimingApplication::StallTimingApplication(int &argc, char **argv) : QApplication(argc, argv) {}

bool StallTimingApplication::notify(QObject *receiver, QEvent *event)
{
    // Every thread's events pass through here, yet only the UI thread's keep the operator
    // waiting: the log writer's (its commits wait for the disk) do not, and timing them too
    // would race with the UI thread's timing.
    if (QThread::currentThread() != thread())
        return QApplication::notify(receiver, event);
    // Events sent while another is handled are part of its handling: only the outermost counts.
    if (depth_ > 0) {
        ++depth_;
        const bool handled = QApplication::notify(receiver, event);
        --depth_;
        return handled;
    }
    // Read before the handling, which may delete the receiver; the class name is static text.
    const QEvent::Type type = event->type();
    const char *receiverClass = receiver->metaObject()->className();
    const qint64 startNs = nowNs();
    ++depth_;
    const bool handled = QApplication::notify(receiver, event);
    --depth_;
    const qint64 endNs = nowNs();
    if (endNs - startNs > longestNs_) {
        longestNs_ = endNs - startNs;
        longestEndNs_ = endNs;
        longestEvent_ =
            QStringLiteral("%1 to %2")
                .arg(QLatin1String(QMetaEnum::fromType<QEvent::Type>().valueToKey(type)),
                     QLatin1String(receiverClass));
    }
    return handled;
}

void StallTimingApplication::resetStalls()
{
    longestNs_ = 0;
    longestEndNs_ = 0;
    longestEvent_.clear();
}

} // namespace bench
