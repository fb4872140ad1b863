#pragma once

#include <QAbstractTableModel>
#include <QPointer>
#include <QTimer>

class LogRecords;

// The rows of the grid that its view shows: the log's records, then a blank row where the next
// one goes, under a header of the field names. It holds a window of the few rows that fit on
// screen, from a top row that the view's scroll bar sets. A table view keeps an entry for each row
// it knows and lays itself out anew for each one, so a view of the whole log would grow with the
// log, slow down as it grows, and pass the reach of its pixel positions after about a day at 960
// records a second; over the window it holds a screenful whatever the log's length.
//
// A row whose record has not been read yet is drawn empty until its page comes, a frame or so
// later: the window never waits for the disk.
//
// New rows join at most paceMs after the first of a burst, which is also how often the view
// can usefully be repainted; the record that fills the blank row and a new fill reach the view
// at once. Its rows count in 64 bits, past the int rows of Qt's model API; a window of them is
// far within that.
class ShownRows : public QAbstractTableModel
{
    Q_OBJECT
public:
    static constexpr int paceMs = 200;

    explicit ShownRows(LogRecords *records, QObject *parent = nullptr);

    // The rows as far as the view knows them, the blank one included: the scroll bar's extent.
    qint64 knownRows() const { return known_; }
    // The records among them: the rows above the blank one.
    qint64 knownRecords() const { return known_ - 1; }
    qint64 top() const { return top_; }
    // Shows up to `rows` rows from row `top` on (0 is the first record; the header row is not
    // counted).
    void setWindow(qint64 top, int rows);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

signals:
    void knownRowsChanged();

private:
    qint64 rowsOfRecords() const;
    void followRecords(qint64 first);
    // Rows whose texts came from the reader, or read otherwise now, are drawn again.
    void showTexts(qint64 first, qint64 count);
    void takeNewRows();
    void takeNewFill();
    void followDroppedFront(qint64 count);
    void forgetRecords();
    void removeFront(int rows);
    void removeBack(int rows);
    void insertFront(int rows);
    void insertBack(int rows);

    QPointer<LogRecords> records_;
    qint64 known_ = 0; // rows the view knows of
    qint64 top_ = 0;   // the row shown first
    int shown_ = 0;    // rows shown from top_ on
    int capacity_ = 0; // rows the window may hold
    QTimer pace_;
};
