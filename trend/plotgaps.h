#pragma once

#include <QList>

// One stroke of the plot: the records with rowids firstRowid..lastRowid that it stands for (not
// every rowid need be stored), drawn at the first one's time.
struct PlotStep {
    double msecs = 0;
    qint64 firstRowid = 0;
    qint64 lastRowid = 0;
    qint64 records = 1;
};

// The steps after which the line breaks, in order: where the log holds no records for longer
// than a few of its sample periods (the steps' own, as most of them show), where rowids are
// missing, as after rows deleted, and where time goes back, as after a clock set back.
QList<qsizetype> gapsAfter(const QList<PlotStep> &steps);
