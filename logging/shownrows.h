#pragma once

#include <QAbstractTableModel>
#include <QPointer>
#include <QTimer>

// The grid's rows as its view shows them. A table view lays itself out anew for each row it is
// told of, which at 960 records a second would take a good share of the program's time; so new
// rows reach the view together, at most paceMs after the first of them, which is also how
// often the view can usefully be repainted. Changed cells and header texts, fewer rows and a
// new fill reach it at once.
class ShownRows : public QAbstractTableModel
{
    Q_OBJECT
public:
    static constexpr int paceMs = 200;

    explicit ShownRows(QAbstractItemModel *grid, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    int gridRows() const;
    void showNewRows();
    void dropGoneRows(int first);
    void showChangedCells(const QModelIndex &topLeft, const QModelIndex &bottomRight,
                          const QList<int> &roles);

    QPointer<QAbstractItemModel> grid_;
    int shown_ = 0;
    QTimer pace_;
};
