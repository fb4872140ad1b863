#pragma once

#include "trend/clockturns.h"
#include "trend/trendreducer.h"
#include "trend/trendsource.h"

#include <QHash>
#include <QList>

// The plot's pixel columns as columns of time: column k holds the records whose time falls in
// [k * columnMsecs(), (k + 1) * columnMsecs()), a grid counted from the epoch, so that a pan
// leaves each column's records where they were. The width of a column is the range's over the
// plot's width; while a growing log is followed it is kept as long as the range's width stays
// within half a column of it, so that each poll reads only the columns that new records reach.
// Columns that the log has passed are kept until the width changes or the log is replaced.
// Where the clock was set back, a column holds the records of its time from each pass.
class TimeColumns
{
public:
    TimeColumns(TrendSource &source, TrendReducer &reducer);

    // The columns over from..to (milliseconds since the epoch) at `width` columns, in order,
    // those without records left out and one across a change of settings as its parts (each in
    // the column, TrendReducer::setCuts()); empty, with the reducer's error() set, when the log
    // cannot be read. `following`: the range has moved on with a growing log.
    QList<TrendColumn> reduce(double from, double to, int width, bool following = false);
    double columnMsecs() const { return columnMsecs_; }
    // The middle of the column that holds the time `msecs`.
    double middleOf(double msecs) const;
    void forget();

private:
    TrendSource &source_;
    TrendReducer &reducer_;
    ClockTurns turns_;
    double columnMsecs_ = 0;
    // By column, those the log's last record has passed: their parts, one for each settings
    // that its records were logged under, none for a column without records.
    QHash<qint64, QList<TrendColumn>> kept_;
};
