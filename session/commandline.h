#pragma once

#include <QCommandLineParser>
#include <QString>

// The command line of the logger's programs: each takes -h/--help and --version alike, and
// tells a wrong command line alike, "<program>: <why>" and a pointer to its help.
class CommandLine
{
public:
    // The parser holds -h/--help and --version; the program adds its own options to it.
    CommandLine(const char *program, const QString &description);

    QCommandLineParser &parser() { return parser_; }
    // Tells why the command line is refused on standard error; returns the exit status, 2.
    int refuse(const QString &why) const;
    // -h/--help or --version is on the command line (parsed by then): a program that makes its
    // application object only for some of its jobs makes one for these too.
    bool asksForHelpOrVersion() const;
    // With -h/--help or --version, prints the help or the version on standard output: the
    // program then ends, with status 0.
    bool answeredHelpOrVersion() const;

private:
    QString program_;
    QCommandLineParser parser_;
    QCommandLineOption help_;
    QCommandLineOption version_;
};
