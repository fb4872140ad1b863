#include "session/commandline.h"

#include "config.h"

#include <cstdio>

CommandLine::CommandLine(const char *program, const QString &description)
    : program_(QString::fromLatin1(program)), help_({QStringLiteral("h"), QStringLiteral("help")},
                                                    QStringLiteral("Show this help and end.")),
      version_(QStringLiteral("version"), QStringLiteral("Show the version and end."))
{
    parser_.setApplicationDescription(description);
    parser_.addOptions({help_, version_});
}

int CommandLine::refuse(const QString &why) const
{
    std::fprintf(stderr, "%s: %s\nTry '%s --help'.\n", qUtf8Printable(program_),
                 qUtf8Printable(why), qUtf8Printable(program_));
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
    const QString text = parser_.isSet(help_)
                             ? parser_.helpText()
                             : QStringLiteral("%1 " DAQ_VERSION "\n").arg(program_);
    std::fputs(qUtf8Printable(text), stdout);
    return true;
}
