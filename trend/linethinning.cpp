#include "trend/linethinning.h"

#include <algorithm>
#include <cmath>
#include <limits>

QList<QPointF> thinnedLine(const QList<QPointF> &points, QSizeF tolerance)
{
    if (points.size() < 3 || tolerance.isEmpty())
        return points;
    // In units of the tolerance, where it is a circle of radius 1.
    const auto scaled = [&](const QPointF &point) {
        return QPointF(point.x() / tolerance.width(), point.y() / tolerance.height());
    };
    constexpr qreal unbounded = std::numeric_limits<qreal>::infinity();
    QList<QPointF> kept{points.front()};
    QPointF anchor = scaled(points.front());
    // The directions from the anchor whose rays pass within tolerance of every point since, and
    // the farthest of those points: the stroke must reach it, or it would cut a spike short.
    qreal lowest = -unbounded;
    qreal highest = unbounded;
    qreal reach = 0;
    for (qsizetype i = 1; i < points.size(); ++i) {
        QPointF to = scaled(points[i]) - anchor;
        qreal distance = std::hypot(to.x(), to.y());
        qreal direction = std::atan2(to.y(), to.x());
        // Directions are compared on the line, not the circle: a fan across the backward
        // direction only ends a stroke early, which is never wrong.
        if (direction < lowest || direction > highest || distance < reach) {
            kept.append(points[i - 1]);
            anchor = scaled(points[i - 1]);
            lowest = -unbounded;
            highest = unbounded;
            reach = 0;
            to = scaled(points[i]) - anchor;
            distance = std::hypot(to.x(), to.y());
            direction = std::atan2(to.y(), to.x());
        }
        if (distance > 1) {
            const qreal spread = std::asin(1 / distance);
            lowest = std::max(lowest, direction - spread);
            highest = std::min(highest, direction + spread);
        }
        reach = std::max(reach, distance);
    }
    kept.append(points.back());
    return kept;
}
