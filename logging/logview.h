#pragma once

#include <QTableView>

class LogGridModel;

// The grid fg as the operator sees it: the log's rows under a header row that stays in place,
// in the log's colours, font and column widths. It never scrolls by itself.
class LogView : public QTableView
{
    Q_OBJECT
public:
    explicit LogView(LogGridModel *model, QWidget *parent = nullptr);
};
