// daq-initdb: creates the empty log file daq.mdb with its table daq, which the program needs
// and never makes itself, and the table of channel settings beside it.
#include "logging/logschema.h"
#include "session/commandline.h"
#include "session/translation.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    Translation::install();
    CommandLine commandLine("daq-initdb",
                            QCoreApplication::translate(
                                "daq-initdb", "Creates an empty log file with its tables daq and "
                                              "channel_settings at PATH, which must not exist."));
    QCommandLineParser &parser = commandLine.parser();
    parser.addPositionalArgument(
        QStringLiteral("PATH"),
        QCoreApplication::translate("daq-initdb", "The log file to create."));
    if (!parser.parse(app.arguments()))
        return commandLine.refuse(parser.errorText());
    if (commandLine.answeredHelpOrVersion())
        return 0;
    const QStringList paths = parser.positionalArguments();
    if (paths.isEmpty())
        return commandLine.refuse(
            QCoreApplication::translate("daq-initdb", "Give the PATH of the log to create."));
    if (paths.size() > 1)
        return commandLine.refuse(
            QCoreApplication::translate("daq-initdb", "Unexpected argument '%1': one PATH only.")
                .arg(paths.at(1)));
    if (paths.constFirst().isEmpty())
        return commandLine.refuse(QCoreApplication::translate(
            "daq-initdb", "The PATH is empty; give the file to create."));
    QString error;
    if (!createLogFile(paths.constFirst(), &error)) {
        std::fprintf(stderr, "daq-initdb: %s\n", qUtf8Printable(error));
        return 1;
    }
    return 0;
}
