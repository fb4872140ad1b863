#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>

class QRadioButton;

// The trend window's "Export CSV" dialog: what an export takes, the records, their time range
// and the channels, of what is shown or of the whole log, for the operator to pick one.
class ExportChoiceDialog : public QDialog
{
    Q_OBJECT

public:
    // What one choice takes; no records for a choice that takes none.
    struct Scope {
        qint64 records = 0;
        QString from;
        QString to;
        // The channels' names as the legend gives them.
        QStringList channels;
    };

    ExportChoiceDialog(const Scope &shown, const Scope &everything, QWidget *parent = nullptr);

    // What is shown is offered first, as the export always took it.
    bool takesEverything() const;

    // "1,000 records from ... to ...; the channels Boiler (°C), Sensor 2", or "...; all eight
    // channels".
    static QString describe(const Scope &scope);

private:
    QRadioButton *shown_;
    QRadioButton *everything_;
};
