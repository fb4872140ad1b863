#pragma once

#include "acquisition/qserialportservice.h"
#include "logging/channelsettings.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QThread>

#include <array>
#include <functional>

class QSettings;

// What the operator set up and the program keeps from one run to the next.
struct OperatorSetup {
    QString port1Device; // empty: none chosen, the build's or the command line's
    PortSettings portSettings;
    ChannelSettingsSet channels = defaultChannelSettings();
    PerChannel<bool> working{};
    bool alarmSound = false; // a sound at each alarm's start

    bool operator==(const OperatorSetup &) const = default;
};

// The operator's setup in an INI file that a person can read and mend: daq/daq.ini in the
// user's config folder. It is written on a thread of its own, so the window's thread never
// waits for the disk; each write holds the whole setup, and the last one handed over wins.
class SetupFile : public QObject
{
    Q_OBJECT
public:
    explicit SetupFile(const QString &path = defaultPath(), QObject *parent = nullptr);
    // Waits for the writes handed over.
    ~SetupFile() override;

    static QString defaultPath();
    QString path() const { return path_; }

    // What the file holds; the defaults for all it lacks, or for a file that is not there.
    // An entry that breaks the Settings window's rules (SetupRules) is not used: the defaults
    // stand for it, and `problems` gets a message for it naming the file, the section and the
    // key.
    OperatorSetup read(QStringList *problems = nullptr) const;
    void write(const OperatorSetup &setup);
    // Runs `write` on the file on the writes' thread, in order with the others: for a section
    // of the file that a class of its own keeps.
    void writeWith(std::function<void(QSettings &file)> write);
    // Returns once every write handed over is in the file: at once when none waits.
    void waitForWrites();

private:
    const QString path_;
    QThread thread_;
    QObject *worker_ = nullptr; // lives on thread_
};
