#include "trend/panelines.h"

#include <QChart>
#include <QPaintEngine>
#include <QPainter>
#include <QStyleOptionGraphicsItem>
#include <QValueAxis>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {
// Above the pane's series, below its legend.
constexpr qreal linesZ = 4.5;
// Strokes that lie this near each other in pixels are the same to the rasterizer, which works
// in sixty-fourths of a pixel and finer.
constexpr double samePlace = 1e-6;
// Columns of changes this near each other are painted as one strip.
constexpr int joinedStrip = 8;
// The series are clipped to their plot widened by a pixel each way, so that a stroke along its
// edge shows whole.
constexpr qreal clipMargin = 1;

QRectF clipOf(const QSizeF &plot)
{
    return QRectF(QPointF(), plot).adjusted(-clipMargin, -clipMargin, clipMargin, clipMargin);
}

bool samePoint(const QPointF &a, const QPointF &b)
{
    return std::abs(a.x() - b.x()) < samePlace && std::abs(a.y() - b.y()) < samePlace;
}

QPen strokePen(const QColor &color)
{
    // As the series are stroked: one pixel wide whatever the transformation.
    QPen pen(color, 1);
    pen.setCosmetic(true);
    return pen;
}
} // namespace

PaneLines::PaneLines(QChart *pane) : QGraphicsObject(pane), pane_(pane)
{
    setZValue(linesZ);
    setFlag(ItemUsesExtendedStyleOption);
    fitToPlot();
    connect(pane, &QChart::plotAreaChanged, this, [this] { fitToPlot(); });
}

void PaneLines::setLines(double from, double to, QList<Line> lines)
{
    timeFrom_ = from;
    timeTo_ = to;
    lines_ = std::move(lines);
    linesChanged_ = true;
    fitToPlot();
    update();
}

void PaneLines::fitToPlot()
{
    const QRectF plot = pane_->plotArea().adjusted(-clipMargin - 1, -clipMargin - 1, clipMargin + 1,
                                                   clipMargin + 1);
    if (plot != bounds_) {
        prepareGeometryChange();
        bounds_ = plot;
    }
}

QRectF PaneLines::boundingRect() const
{
    return bounds_;
}

PaneLines::Frame PaneLines::currentFrame() const
{
    Frame frame;
    frame.area = pane_->plotArea();
    frame.timeFrom = timeFrom_;
    frame.timeTo = timeTo_;
    for (const Line &line : lines_)
        frame.valueRanges.emplace_back(line.axis->min(), line.axis->max());
    return frame;
}

bool PaneLines::Frame::mapsValuesAs(const Frame &other) const
{
    // Exactly: a plot moved by a fraction of a pixel strokes every line anew.
    return area.topLeft() == other.area.topLeft() && area.size() == other.area.size() &&
           valueRanges == other.valueRanges;
}

std::vector<PaneLines::Strokes> PaneLines::strokesIn(const Frame &frame) const
{
    // As the pane maps a series' points: from the plot's top left, y growing downwards.
    const double width = frame.area.width();
    const double height = frame.area.height();
    const double perMsec = width / (frame.timeTo - frame.timeFrom);
    std::vector<Strokes> all;
    for (qsizetype i = 0; i < lines_.size(); ++i) {
        const Line &line = lines_[i];
        const auto [min, max] = frame.valueRanges[std::size_t(i)];
        const double perValue = height / (max - min);
        const auto place = [&](const QPointF &point) {
            return QPointF((point.x() - frame.timeFrom) * perMsec,
                           (point.y() - min) * -perValue + height);
        };
        Strokes strokes{line.color, {}};
        for (const QList<QPointF> &run : line.runs) {
            for (qsizetype k = 1; k < run.size(); ++k)
                strokes.segments.emplace_back(place(run[k - 1]), place(run[k]));
        }
        all.push_back(std::move(strokes));
    }
    return all;
}

std::vector<std::pair<int, int>> PaneLines::changedColumns(const std::vector<Strokes> &now,
                                                           const std::vector<Strokes> &before,
                                                           int shift) const
{
    const double offset = painted_.area.left() - imageOrigin_.x();
    const int width = image_.width();
    // Where changes start and end, summed up along the columns below.
    std::vector<int> starts(std::size_t(width) + 1, 0);
    const auto mark = [&](int from, int to) {
        from = std::max(from, 0);
        to = std::min(to, width);
        if (from < to) {
            ++starts[std::size_t(from)];
            --starts[std::size_t(to)];
        }
    };
    const auto include = [&](const QLineF &segment) {
        const double left = std::min(segment.x1(), segment.x2());
        const double right = std::max(segment.x1(), segment.x2());
        // A pixel more either side, for the rasterizer's rounding.
        const auto column = [&](double x) { return std::clamp(x + offset, -2.0, width + 2.0); };
        mark(int(std::floor(column(left))) - 1, int(std::ceil(column(right))) + 2);
    };
    for (std::size_t i = 0; i < now.size(); ++i) {
        const std::vector<QLineF> &next = now[i].segments;
        const std::vector<QLineF> &last = before[i].segments;
        const QPointF moved(shift, 0);
        std::size_t a = 0;
        std::size_t b = 0;
        // Both run in order of time: a walk along them pairs the strokes that stay.
        while (a < last.size() || b < next.size()) {
            if (a < last.size() && b < next.size() &&
                samePoint(last[a].p1() - moved, next[b].p1()) &&
                samePoint(last[a].p2() - moved, next[b].p2())) {
                ++a;
                ++b;
            } else if (b == next.size() ||
                       (a < last.size() && last[a].x1() - shift <= next[b].x1())) {
                include(last[a++].translated(-moved));
            } else {
                include(next[b++]);
            }
        }
    }
    // The columns that the shift brought into the plot, and those at its edges, which the
    // clip to the plot leaves out or takes in by the fraction of a pixel that the plot starts
    // and ends at.
    if (shift > 0)
        mark(width - shift - 2, width);
    else if (shift < 0)
        mark(0, 2 - shift);
    if (shift != 0) {
        mark(0, 2);
        mark(width - 2, width);
    }
    std::vector<std::pair<int, int>> strips;
    int changes = 0;
    for (int x = 0; x < width; ++x) {
        changes += starts[std::size_t(x)];
        if (changes == 0)
            continue;
        if (!strips.empty() && x <= strips.back().second + joinedStrip)
            strips.back().second = x + 1;
        else
            strips.emplace_back(x, x + 1);
    }
    return strips;
}

void PaneLines::shiftImage(int shift)
{
    const int width = image_.width();
    const int kept = width - std::abs(shift);
    const qsizetype pixel = 4;
    for (int y = 0; y < image_.height(); ++y) {
        uchar *row = image_.scanLine(y);
        if (shift > 0)
            std::memmove(row, row + shift * pixel, std::size_t(kept * pixel));
        else
            std::memmove(row - shift * pixel, row, std::size_t(kept * pixel));
    }
}

void PaneLines::paintColumns(const std::vector<Strokes> &strokes, int from, int to)
{
    QPainter painter(&image_);
    const QRect strip(from, 0, to - from, image_.height());
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(strip, Qt::transparent);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.setClipRect(strip);
    const QPointF offset = painted_.area.topLeft() - QPointF(imageOrigin_);
    painter.translate(offset);
    // As the series are clipped: to the plot.
    painter.setClipRect(clipOf(painted_.area.size()), Qt::IntersectClip);
    const double left = from - offset.x() - 1;
    const double right = to - offset.x() + 1;
    std::vector<QLineF> inStrip;
    for (const Strokes &line : strokes) {
        inStrip.clear();
        for (const QLineF &segment : line.segments) {
            if (std::max(segment.x1(), segment.x2()) >= left &&
                std::min(segment.x1(), segment.x2()) <= right)
                inStrip.push_back(segment);
        }
        painter.setPen(strokePen(line.color));
        painter.drawLines(inStrip.data(), int(inStrip.size()));
    }
}

void PaneLines::bringUpToDate()
{
    const Frame frame = currentFrame();
    if (!linesChanged_ && frame.mapsValuesAs(painted_) && frame.timeFrom == painted_.timeFrom &&
        frame.timeTo == painted_.timeTo)
        return;
    std::vector<Strokes> strokes = frame.timeTo > frame.timeFrom
                                       ? strokesIn(frame)
                                       : std::vector<Strokes>(std::size_t(lines_.size()));
    const QRectF clip = clipOf(frame.area.size()).translated(frame.area.topLeft());
    const QPoint origin(int(std::floor(clip.left())), int(std::floor(clip.top())));
    const QSize size(int(std::ceil(clip.right())) - origin.x(),
                     int(std::ceil(clip.bottom())) - origin.y());
    const bool sameLines =
        strokes.size() == paintedStrokes_.size() &&
        std::equal(strokes.cbegin(), strokes.cend(), paintedStrokes_.cbegin(),
                   [](const Strokes &a, const Strokes &b) { return a.color == b.color; });
    std::vector<std::pair<int, int>> strips;
    int shift = 0;
    bool whole = !sameLines || !frame.mapsValuesAs(painted_) || image_.size() != size ||
                 painted_.timeTo <= painted_.timeFrom;
    if (!whole) {
        // The pixels that the range moved by: the image shifts by the whole ones, and the
        // strokes that no longer lie where a shifted one did are painted anew.
        const double moved = (frame.timeFrom - painted_.timeFrom) * frame.area.width() /
                             (frame.timeTo - frame.timeFrom);
        shift = std::abs(moved) < size.width() ? int(std::lround(moved)) : size.width();
        whole = std::abs(shift) >= size.width();
    }
    if (!whole) {
        strips = changedColumns(strokes, paintedStrokes_, shift);
        int changed = 0;
        for (const auto &[from, to] : strips)
            changed += to - from;
        whole = 2 * changed > size.width();
    }
    painted_ = frame;
    imageOrigin_ = origin;
    if (whole) {
        image_ = QImage(size.expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
        strips = {{0, image_.width()}};
    } else if (shift != 0) {
        shiftImage(shift);
    }
    for (const auto &[from, to] : strips)
        paintColumns(strokes, from, to);
    paintedStrokes_ = std::move(strokes);
    linesChanged_ = false;
}

void PaneLines::paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *)
{
    if (lines_.isEmpty())
        return;
    // An image stands for the strokes only pixel for pixel: a vector drawing (SVG, PDF) or a
    // scaled one gets the strokes themselves.
    const QTransform toDevice = painter->deviceTransform();
    const bool pixelForPixel = painter->paintEngine()->type() == QPaintEngine::Raster &&
                               toDevice.type() <= QTransform::TxTranslate &&
                               toDevice.dx() == std::floor(toDevice.dx()) &&
                               toDevice.dy() == std::floor(toDevice.dy());
    if (!pixelForPixel) {
        const Frame frame = currentFrame();
        if (!(frame.timeTo > frame.timeFrom))
            return;
        painter->save();
        painter->translate(frame.area.topLeft());
        painter->setClipRect(clipOf(frame.area.size()), Qt::IntersectClip);
        for (const Strokes &line : strokesIn(frame)) {
            painter->setPen(strokePen(line.color));
            painter->drawLines(line.segments.data(), int(line.segments.size()));
        }
        painter->restore();
        return;
    }
    bringUpToDate();
    const QRect shown =
        option->exposedRect.toAlignedRect().intersected(QRect(imageOrigin_, image_.size()));
    if (!shown.isEmpty())
        painter->drawImage(shown, image_, shown.translated(-imageOrigin_));
}
