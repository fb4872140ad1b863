/*
 * Sets up the shared options and prints the answers to them: refusals go to standard error, help
 * and version to standard output.
 */
#include "session/commandline.h"

#include "config.h"

#include <QCoreApplication>

#include <cstdio>

CommandLine::CommandLine(const char *program, const QString &description)
    : program_(QString::fromLatin1(program)),
      help_({QStringLiteral("h"), QStringLiteral("help")},
            QCoreApplication::translate("CommandLine", "Show this help and end.")),
      version_(QStringLiteral("version"),
               QCoreApplication::translate("CommandLine", "Show the version and end."))
{
    parser_.setApplicationDescription(description);
    parser_.addOptions({help_, version_});
}

int CommandLine::refuse(const QString &why) const
{
    // Both texts go into one arg() call, so a "%1" in the reason, perhaps quoted from the user's
    // input, stays as typed.
    const QString told =
        QCoreApplication::translate("CommandLine", "%1: %2\nTry '%1 --help'.\n").arg(program_, why);
    std::fputs(qUtf8Printable(told), stderr);
    return 2;
}

bool CommandLine::asksForHelpOrVersion() const
{
    return parser_.isSet(help_) || parser_.isSet(version_);
}

bool CommandLine::answeredHelpOrVersion() const
{
    if (!asksForHelpOrVersion())
        return false;
    // Help wins when both options are given. fputs() prints the text as it is, so a percent sign
    // in it does no harm.
    const QString text = parser_.isSet(help_)
                             ? parser_.helpText()
                             : QStringLiteral("%1 " DAQ_VERSION "\n").arg(program_);
    std::fputs(qUtf8Printable(text), stdout);
    return true;
}
