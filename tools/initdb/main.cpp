// daq-initdb: creates the empty log file daq.mdb with its table daq, which the program needs
// and never makes itself, and the table of channel settings beside it.
#include "config.h"
#include "logging/logschema.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>

namespace {
const char usage[] =
    "Usage: daq-initdb PATH\n"
    "Creates an empty log file with its tables daq and channel_settings at PATH, which must not\n"
    "exist.\n"
    "daq-initdb --help shows this, daq-initdb --version the version.\n";
} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() == 2 &&
        (arguments.at(1) == QLatin1String("--help") || arguments.at(1) == QLatin1String("-h"))) {
        std::fputs(usage, stdout);
        return 0;
    }
    if (arguments.size() == 2 && arguments.at(1) == QLatin1String("--version")) {
        std::fputs("daq-initdb " DAQ_VERSION "\n", stdout);
        return 0;
    }
    const auto refuse = [](const QString &why) {
        std::fprintf(stderr, "daq-initdb: %s\nTry 'daq-initdb --help'.\n", qUtf8Printable(why));
        return 2;
    };
    if (arguments.size() < 2)
        return refuse(QStringLiteral("Give the PATH of the log to create."));
    // An option is never taken for the name of a file to create; "./-name" makes such a file.
    if (arguments.at(1).startsWith(u'-'))
        return refuse(QStringLiteral("Unknown option '%1'.").arg(arguments.at(1)));
    if (arguments.size() > 2)
        return refuse(QStringLiteral("Unexpected argument '%1': one PATH only.").arg(arguments.at(2)));
    if (arguments.at(1).isEmpty())
        return refuse(QStringLiteral("The PATH is empty; give the file to create."));
    QString error;
    if (!createLogFile(arguments.at(1), &error)) {
        std::fprintf(stderr, "daq-initdb: %s\n", qUtf8Printable(error));
        return 1;
    }
    return 0;
}
