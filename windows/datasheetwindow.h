#pragma once

#include "config.h"

#include <QString>
#include <QWidget>

class QPdfDocument;
class QPdfView;

// The Datasheet window Form7: the microcontroller's datasheet in a viewer of fixed size.
// Unlike the other reference windows it opens maximized and can be resized; the viewer keeps
// its size whatever the window's, cut off where the window is smaller.
class DatasheetWindow : public QWidget
{
    Q_OBJECT
public:
    // Each new window loads the document afresh; the datasheet's place is fixed at build time.
    explicit DatasheetWindow(const QString &documentPath = QStringLiteral(DAQ_DATASHEET_PATH),
                             QWidget *parent = nullptr);

private:
    // The viewer's own area says which file it could not open and why; nothing else happens.
    void showLoadFailure(const QString &documentPath, const QString &reason);

    QPdfDocument *document_ = nullptr;
    QPdfView *viewer_ = nullptr;
};
