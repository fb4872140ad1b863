#include "windows/logview.h"

#include "logging/logrecords.h"
#include "windows/look.h"
#include "windows/shownrows.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QHeaderView>
#include <QPaintEvent>
#include <QPainter>
#include <QPalette>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyleOptionSlider>

#include <algorithm>
#include <limits>
#include <utility>

namespace {
// Trebuchet MS is a Windows font. Where it is missing, Liberation Sans (fonts-liberation,
// installed with the program) takes its place: a plain sans-serif of about the same width,
// so the texts still fit the fixed column widths.
const QString logFamily = QStringLiteral("Trebuchet MS");
const QString fallbackFamily = QStringLiteral("Liberation Sans");
constexpr int logPointSize = 12;

// The widths that the log's columns start with, in twips: the serial, the date and time, and
// the readings of the channels labelled 1 to 7 in columns 2 to 8.
constexpr int serialWidth = 700;
constexpr int dateTimeWidth = 2500;
constexpr int readingWidth = 900;

// The log's colours. Data cells take the desktop's window colours and the header its button
// face, with the dashboard's dark teal as header text; where no cell is, the grid is white.
// Data cells are divided by flat light grey lines; header cells look inset: a black line on
// their top and left, a white one on their bottom and right. A style sheet is the one place
// where Qt lets the grid line colour and the header's borders be set, so all of it is here.
QString logStyleSheet(const QPalette &desktop)
{
    return QStringLiteral(
               "QTableView { background-color: white; gridline-color: rgb(192, 192, 192); }"
               "QTableView::item { background-color: %1; color: %2; }"
               "QTableView::item:selected { background-color: %3; color: %4; }"
               "QHeaderView { background-color: white; }"
               "QHeaderView::section { background-color: %5; color: %6;"
               " border-style: solid; border-width: 1px; border-color: black white white black;"
               " padding: 0px 2px; }")
        .arg(desktop.color(QPalette::Base).name(), desktop.color(QPalette::Text).name(),
             desktop.color(QPalette::Highlight).name(),
             desktop.color(QPalette::HighlightedText).name(),
             desktop.color(QPalette::Button).name(), teal.name());
}

// The header row of the log. Its height follows from its font alone, but Qt measures every
// header text again at each layout of the grid, and a layout comes with each batch of new rows
// and each move of the scroll bar; so the measure is kept until the header's texts change.
class LogHeader : public QHeaderView
{
public:
    explicit LogHeader(QWidget *parent) : QHeaderView(Qt::Horizontal, parent) {}

    void setModel(QAbstractItemModel *model) override
    {
        QHeaderView::setModel(model);
        measured_ = QSize();
        // The texts change with a new fill alone.
        connect(model, &QAbstractItemModel::modelReset, this, [this] { measured_ = QSize(); });
    }

    QSize sizeHint() const override
    {
        if (!measured_.isValid())
            measured_ = QHeaderView::sizeHint();
        return measured_;
    }

protected:
    void changeEvent(QEvent *event) override
    {
        if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
            measured_ = QSize();
        QHeaderView::changeEvent(event);
    }

private:
    mutable QSize measured_;
};

// The vertical scroll bar, repainted only when what it shows changes: the slider's place and
// length, and whether it stands at an end. Rows join five times a second while logging, and
// over a long log they move the slider by no pixel. The table view sets the bar to its few
// rows before the view sets it to all of them, so the bar is judged once both are done.
class LogScrollBar : public QScrollBar
{
public:
    explicit LogScrollBar(QWidget *parent) : QScrollBar(Qt::Vertical, parent) {}

protected:
    void sliderChange(SliderChange) override
    {
        if (std::exchange(judgementDue_, true))
            return;
        QMetaObject::invokeMethod(
            this,
            [this] {
                judgementDue_ = false;
                if (currentLook() != painted_)
                    update();
            },
            Qt::QueuedConnection);
    }

    void paintEvent(QPaintEvent *event) override
    {
        painted_ = currentLook();
        QScrollBar::paintEvent(event);
    }

private:
    struct Look {
        QRect slider;
        bool atMinimum = false;
        bool atMaximum = false;
        bool operator==(const Look &) const = default;
    };

    Look currentLook() const
    {
        QStyleOptionSlider option;
        initStyleOption(&option);
        return {style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider,
                                        this),
                value() == minimum(), value() == maximum()};
    }

    Look painted_;
    bool judgementDue_ = false;
};
} // namespace

LogView::LogView(LogRecords *records, QWidget *parent) : QTableView(parent)
{
    setObjectName(QStringLiteral("fg"));
    setHorizontalHeader(new LogHeader(this));
    setVerticalScrollBar(new LogScrollBar(this));
    // All of the look is set before the model: once the header has a model, a font set on
    // the view no longer reaches it (Qt 6.4), and a row height set then is sent to each row.
    setFont(QFont(QFontDatabase::hasFamily(logFamily) ? logFamily : fallbackFamily, logPointSize));
    setStyleSheet(logStyleSheet(QGuiApplication::palette()));
    setWordWrap(false);
    // A text that does not fit is cut at the cell's right edge, never shortened with an
    // ellipsis: the start of a serial or a field name is the part that tells it apart.
    setTextElideMode(Qt::ElideNone);
    // Tab leaves the grid for the window's next control, as in the rest of the dashboard.
    setTabKeyNavigation(false);

    // The header row, of the field names, is the horizontal header: fixed above the rows, not
    // a button, its texts aligned and cut like the cells below them. The operator widens or narrows
    // a column by dragging its edge there; the widths that the grid sets are where the columns
    // start. The rows have no header of their own, and one fixed height saves measuring each row.
    horizontalHeader()->setSectionsClickable(false);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);

    // The vertical scroll bar moves the window of shown rows a row at a time. New rows are
    // added below the visible ones; the view moves along only while it shows the end.
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    setAutoScroll(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);

    // The viewport paints its own white (viewportEvent()), so that Qt takes it for opaque:
    // painted by the style sheet, it would have the frame, the window and the MDI frame beneath
    // it painted too, at each new row.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);

    shown_ = new ShownRows(records, this);
    setModel(shown_);
    // Rows that join change the bar alone: the table view's own layout, which raises its scroll
    // bars and so repaints them and the frame, is for changes of its window.
    connect(shown_, &ShownRows::knownRowsChanged, this, &LogView::fitScrollBar);
    // Only rows that join at the end are followed; a new fill keeps the view where it was.
    rowsFitted_ = shown_->knownRows();
    connect(shown_, &QAbstractItemModel::modelReset, this,
            [this] { rowsFitted_ = shown_->knownRows(); });
    showFrom(0);

    // The header keeps its widths through the fill at open.
    resetColumnWidths();
}

void LogView::resetColumnWidths()
{
    setColumnWidth(0, pixels(serialWidth));
    setColumnWidth(1, pixels(dateTimeWidth));
    for (int column = 2; column <= 8; ++column)
        setColumnWidth(column, pixels(readingWidth));
}

qint64 LogView::knownRows() const
{
    return shown_->knownRows();
}

void LogView::scrollTo(const QModelIndex &index, ScrollHint hint)
{
    // Sideways as the table view does it; up and down by moving the window, since the table
    // view knows only the rows in it.
    {
        const QScopedValueRollback fitting(fittingBar_, true);
        const int value = verticalScrollBar()->value();
        QTableView::scrollTo(index, hint);
        verticalScrollBar()->setValue(value);
    }
    if (index.isValid() && index.row() >= fullRows())
        showFrom(shown_->top() + index.row() - fullRows() + 1);
}

QModelIndex LogView::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers)
{
    // Up and down the cursor moves over all of the rows: where it would leave the
    // window, the window moves along with it. Ctrl+Home and Ctrl+End go to the first and the
    // last record (the blank row below it is where the next one goes), with the scroll bar at
    // the top or the bottom; the column is the one the table view picks for the key.
    const QModelIndex current = currentIndex();
    if (!current.isValid() || shown_->knownRows() == 0)
        return QTableView::moveCursor(action, modifiers);
    // The table view's own move, within the window, gives the column and the sideways moves.
    const QModelIndex inWindow = QTableView::moveCursor(action, modifiers);
    if (!inWindow.isValid())
        return inWindow;
    const qint64 row = shown_->top() + current.row();
    const bool ctrl = modifiers & Qt::ControlModifier;
    qint64 top = shown_->top();
    qint64 target = row + inWindow.row() - current.row();
    if (action == MoveDown) {
        target = row + 1;
    } else if (action == MoveUp) {
        target = row - 1;
    } else if (action == MovePageDown) {
        target = row + fullRows();
    } else if (action == MovePageUp) {
        target = row - fullRows();
    } else if (action == MoveHome && ctrl) {
        target = 0;
        top = 0;
    } else if (action == MoveEnd && ctrl) {
        target = shown_->knownRecords() - 1;
        top = lastTop();
    }
    target = std::clamp<qint64>(target, 0, shown_->knownRows() - 1);
    // The window moves as little as keeps the target whole in sight.
    showFrom(std::clamp(top, target - fullRows() + 1, target));
    const QModelIndex next = model()->index(int(target - shown_->top()), inWindow.column());
    // Sideways too the cursor stays in sight; the table view would do that only with its
    // autoscroll, which is off.
    scrollTo(next);
    return next;
}

void LogView::scrollContentsBy(int dx, int dy)
{
    QTableView::scrollContentsBy(dx, 0);
    if (dy != 0 && !fittingBar_)
        shown_->setWindow(topOfBar(verticalScrollBar()->value()), fullRows() + 1);
}

bool LogView::viewportEvent(QEvent *event)
{
    // The style sheet's background, which Qt leaves out for an opaque viewport.
    if (event->type() == QEvent::Paint)
        QPainter(viewport()).fillRect(static_cast<QPaintEvent *>(event)->rect(), Qt::white);
    return QTableView::viewportEvent(event);
}

void LogView::updateGeometries()
{
    if (!shown_) { // while the view is being set up
        QTableView::updateGeometries();
        return;
    }
    // Rows that come into the window or leave it, as they do whenever records join, change
    // nothing of the table view's layout; run for them it would raise both scroll bars, and
    // each raise repaints the bar, the view's frame and the window beneath it.
    if (laidOutFor_ == layoutInputs()) {
        fitScrollBar();
        return;
    }
    // The table view fits the vertical scroll bar to the rows of the window; it is fitted
    // again here to all the rows.
    {
        const QScopedValueRollback fitting(fittingBar_, true);
        QTableView::updateGeometries();
        laidOutFor_ = layoutInputs();
        // The table view has just scrolled the window's rows by the bar's value, clamped to
        // the one row that does not fit, and so ends the window on its last row with a sliver
        // of its first under the header. The window's first row is the top row, whole.
        verticalHeader()->setOffset(0);
    }
    fitScrollBar();
}

LogView::LaidOutFor LogView::layoutInputs() const
{
    return {size(), viewport()->size(), horizontalHeader()->length(),
            horizontalHeader()->sizeHint().height()};
}

void LogView::fitScrollBar()
{
    // Whether the newest record was whole in sight before the rows that joined: the view then
    // follows them, as after Ctrl+End; scrolled away from the end, it stays where it is.
    const qint64 rowsBefore = std::exchange(rowsFitted_, shown_->knownRows());
    const bool follows =
        shown_->knownRows() > rowsBefore && shown_->top() + fullRows() >= rowsBefore - 1;
    {
        const QScopedValueRollback fitting(fittingBar_, true);
        QScrollBar &bar = *verticalScrollBar();
        // A bar in sight that only grows is not told to the scroll area: it would lay out and
        // raise both bars for it, which repaints them and the frame each time rows join.
        const bool staysInSight = bar.maximum() > 0 && barMaximum() >= bar.maximum();
        const QSignalBlocker quiet(staysInSight ? &bar : nullptr);
        bar.setRange(0, barMaximum());
        bar.setSingleStep(1);
        // A page of rows, in steps of the bar.
        bar.setPageStep(barMaximum() == lastTop()
                            ? fullRows()
                            : std::max(1, int(fullRows() * qint64(barMaximum()) / lastTop())));
    }
    showFrom(follows ? lastTop() : shown_->top());
}

int LogView::fullRows() const
{
    return std::max(1, viewport()->height() / verticalHeader()->defaultSectionSize());
}

qint64 LogView::lastTop() const
{
    return std::max<qint64>(0, shown_->knownRows() - fullRows());
}

int LogView::barMaximum() const
{
    return int(std::min<qint64>(lastTop(), std::numeric_limits<int>::max()));
}

qint64 LogView::topOfBar(int value) const
{
    // value * lastTop / barMaximum, rounded down, without the product's overflow: whole rows
    // a step, and the rows left over spread over the steps.
    const qint64 rows = lastTop();
    const qint64 steps = barMaximum();
    if (rows == steps)
        return value;
    return value * (rows / steps) + value * (rows % steps) / steps;
}

int LogView::barValueOf(qint64 top) const
{
    // The first step that stands for `top` or a row below it: a guess in floating point,
    // then made exact.
    const int steps = barMaximum();
    if (lastTop() == steps)
        return int(std::clamp<qint64>(top, 0, steps));
    int value = int(std::clamp(double(top) / double(lastTop()) * steps, 0.0, double(steps)));
    while (value < steps && topOfBar(value) < top)
        ++value;
    while (value > 0 && topOfBar(value - 1) >= top)
        --value;
    return value;
}

void LogView::showFrom(qint64 top)
{
    top = std::clamp<qint64>(top, 0, lastTop());
    {
        const QScopedValueRollback fitting(fittingBar_, true);
        verticalScrollBar()->setValue(barValueOf(top));
    }
    // One row more than fit wholly: the last one shows in part.
    shown_->setWindow(top, fullRows() + 1);
}
