#pragma once

#include <QList>
#include <QPointF>

// The line through a channel's pixel columns, each given as its points at one x (its lowest and
// highest value, or a single one), in order of x. Each column is drawn upright from its lowest
// to its highest value, and joined to the next by a level stroke at a value both columns reach,
// so that no column is drawn beyond what its records hold; two columns that reach no common
// value are joined from the nearer ends. A run of single points (records apart) comes back as
// it was.
QList<QPointF> joinedInColumns(const QList<QPointF> &points);
