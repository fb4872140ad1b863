#pragma once

#include "trend/channels.h"
#include "trend/trendview.h"

#include <QDateTimeAxis>
#include <QGraphicsTextItem>
#include <QtTest>

// What the trend's plot paints and where, as an operator sees it, and a click on its legend.
// Pixels of a channel's colour inside the plot area, as painted.
inline int channelPixels(TrendView *view)
{
    const QImage image = view->grab().toImage();
    const QRect plot = view->chart()->plotArea().toRect();
    int found = 0;
    for (int y = plot.top(); y <= plot.bottom(); ++y) {
        for (int x = plot.left(); x <= plot.right(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            for (const QColor &color : TrendChannels::colors)
                found += pixel == color;
        }
    }
    return found;
}

// Pixel columns of the plot, left to right, that show any channel's colour.
inline QList<bool> paintedColumns(TrendView *view)
{
    const QImage image = view->grab().toImage();
    const QRect plot = view->chart()->plotArea().toRect();
    QList<bool> painted;
    for (int x = plot.left(); x <= plot.right(); ++x) {
        bool any = false;
        for (int y = plot.top(); y <= plot.bottom() && !any; ++y) {
            const QColor pixel = image.pixelColor(x, y);
            any = std::find(TrendChannels::colors.cbegin(), TrendChannels::colors.cend(), pixel) !=
                  TrendChannels::colors.cend();
        }
        painted << any;
    }
    return painted;
}

// Pixels of one channel's colour inside the plot area, as painted.
inline int pixelsOf(TrendView *view, int channel)
{
    const QImage image = view->grab().toImage();
    const QRect plot = view->chart()->plotArea().toRect();
    int found = 0;
    for (int y = plot.top(); y <= plot.bottom(); ++y) {
        for (int x = plot.left(); x <= plot.right(); ++x)
            found += image.pixelColor(x, y) == TrendChannels::colors[channel];
    }
    return found;
}

// The operator clicks a channel's entry in the legend.
inline void clickLegend(TrendView *view, const QString &label)
{
    for (QGraphicsItem *item : view->scene()->items()) {
        auto *text = dynamic_cast<QGraphicsTextItem *>(item);
        if (text && text->isVisible() && text->toPlainText() == label) {
            const QPoint at = view->mapFromScene(text->sceneBoundingRect().center());
            QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
            return;
        }
    }
    QFAIL(qPrintable(QStringLiteral("no legend entry %1").arg(label)));
}

// The pixel column of the plot at a time.
inline int columnAt(TrendView *view, const QDateTime &time)
{
    const QPointF at = view->chart()->mapToPosition(QPointF(time.toMSecsSinceEpoch(), 100));
    return int(std::lround(at.x() - view->chart()->plotArea().left()));
}

inline qint64 shownMsecs(TrendView *view)
{
    return view->timeAxis()->min().msecsTo(view->timeAxis()->max());
}
