#pragma once

#include <QList>
#include <QPointF>
#include <QSizeF>

// The points of a line, in order, without those that the straight line through the points kept
// on either side passes within `tolerance` of (the half-axes of an ellipse around each point, so
// that x and y can be in units of their own), so that a steep run of pixel columns is drawn as
// one stroke instead of two points a column. The first and last points are always kept. In
// linear time: each point narrows the fan of directions from the last point kept that pass near
// every point since.
QList<QPointF> thinnedLine(const QList<QPointF> &points, QSizeF tolerance);
