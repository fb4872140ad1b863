#pragma once

#include <QTableView>

#include <optional>

class LogRecords;
class ShownRows;

// The log view fg, the dashboard's grid as the operator sees it: a row for each of the log's
// records and a blank row below them, under a header row of the field names that stays in
// place, in the log's colours, font and column widths. It scrolls by itself only to follow the
// records as they are logged, while the newest one is whole in sight at the bottom. It holds
// only the rows in sight, and its vertical scroll bar moves over all of the rows: a row a step
// as far as the bar's int reaches, and beyond that its steps spread evenly over the rows, its
// top showing the first record and its bottom the blank row.
class LogView : public QTableView
{
    Q_OBJECT
public:
    explicit LogView(LogRecords *records, QWidget *parent = nullptr);

    // Columns 0 to 8 back at the widths that the log starts with, whatever the operator has
    // dragged them to; the last column keeps the width it has. The view starts so, and the
    // reset of the log sets them again.
    void resetColumnWidths();

    // The rows that the view knows of, in sight or not: the records and the blank row below
    // them (the header row not counted).
    qint64 knownRows() const;
    void scrollTo(const QModelIndex &index, ScrollHint hint = EnsureVisible) override;

protected:
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    void scrollContentsBy(int dx, int dy) override;
    void updateGeometries() override;
    bool viewportEvent(QEvent *event) override;

private:
    // The vertical scroll bar over all of the rows, and the window of rows where it stands.
    void fitScrollBar();
    int fullRows() const;   // rows that fit wholly in the viewport
    qint64 lastTop() const; // the top row with the last row whole in sight
    int barMaximum() const;
    qint64 topOfBar(int value) const;
    int barValueOf(qint64 top) const;
    // Moves the window to rows from `top` on, and the scroll bar to where it stands for them.
    void showFrom(qint64 top);

    // What the table view's own layout depends on: the view's size, the viewport's, and the
    // header's length and height; the rows of the window are not among them.
    struct LaidOutFor {
        QSize view;
        QSize viewport;
        int headerLength = 0;
        int headerHeight = 0;
        bool operator==(const LaidOutFor &) const = default;
    };
    LaidOutFor layoutInputs() const;

    ShownRows *shown_ = nullptr;
    std::optional<LaidOutFor> laidOutFor_; // the table view's layout was last made for these
    qint64 rowsFitted_ = 0;   // the rows the scroll bar was last fitted to
    bool fittingBar_ = false; // the bar's value is being set for its range, not by the operator
};
