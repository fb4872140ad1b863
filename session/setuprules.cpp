/*
 * Reads setup values from text or checks them as they stand, and words a translated objection to
 * one that may not be used. The parsing functions return an optional and write the objection to
 * problem, which must point to a string; the checking ones return the objection itself, empty for
 * none. No result depends on an earlier call.
 */
#include "session/setuprules.h"

#include "acquisition/qserialportservice.h"

#include <QCoreApplication>
#include <QRegularExpression>

#include <cmath>

namespace SetupRules {

std::optional<double> number(const QString &text, const QLocale &locale, QString *problem)
{
    // Cleared before the return for an empty text, so that no value with no problem means nothing
    // was typed.
    problem->clear();
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    const QString separator = locale.decimalPoint();
    const QString separators =
        separator == u"."
            ? QStringLiteral("\".\"")
            : QCoreApplication::translate("SetupRules", "\".\" or \"%1\"").arg(separator);
    static const QRegularExpression format(
        QStringLiteral("^[+-]?(\\d+(\\.\\d*)?|\\.\\d+)([eE][+-]?\\d+)?$"));
    QString plain = trimmed;
    if (separator != u".")
        plain.replace(separator, QStringLiteral("."));
    bool read = format.match(plain).hasMatch();
    const double value = read ? QLocale::c().toDouble(plain, &read) : 0;
    if (read && std::isfinite(value))
        return value;
    // "1e999" has the form of a number but does not fit a double. The conversion may have set read
    // to false, so the form is matched again to tell it from text that is no number.
    if (read || format.match(plain).hasMatch())
        *problem =
            QCoreApplication::translate("SetupRules", "\"%1\" is beyond the range of numbers.")
                .arg(trimmed);
    else if (trimmed.contains(u',') || trimmed.contains(locale.groupSeparator()) ||
             plain.count(u'.') > 1)
        *problem = QCoreApplication::translate(
                       "SetupRules", "\"%1\" is no number: write it without a group separator, "
                                     "with %2 before any decimals.")
                       .arg(trimmed, separators);
    else
        *problem = QCoreApplication::translate("SetupRules", "\"%1\" is no number.").arg(trimmed);
    return std::nullopt;
}

std::optional<int> decimals(const QString &text, QString *problem)
{
    bool read = false;
    const int count = text.trimmed().toInt(&read);
    if (read && count >= 0 && count <= ChannelSettings::maxDecimals) {
        problem->clear();
        return count;
    }
    *problem = QCoreApplication::translate("SetupRules", "decimals go from 0 to %1.")
                   .arg(ChannelSettings::maxDecimals);
    return std::nullopt;
}

QString calibrationProblem(const Calibration &line)
{
    if (!line.isValid())
        return QCoreApplication::translate("SetupRules",
                                           "the two points of a calibration need two raw values.");
    // Two different raw values are not enough: a line through 0 at raw 0 and 1e308 at raw 1 passes
    // the largest double at raw 2. The first raw that fails is named.
    for (int raw = 0; raw <= 255; ++raw) {
        if (!std::isfinite(line.valueOf(raw)))
            return QCoreApplication::translate("SetupRules",
                                               "the calibration gives no number for raw %1.")
                .arg(raw);
    }
    return {};
}

QString limitsProblem(std::optional<double> low, std::optional<double> high)
{
    // A missing limit leaves nothing to compare, and equal limits pass.
    if (low && high && *low > *high)
        return QCoreApplication::translate("SetupRules", "the low alarm lies above the high one.");
    return {};
}

QString lineProblem(const QString &line)
{
    if (isValidLineSettings(line))
        return {};
    return QCoreApplication::translate(
               "SetupRules", "\"%1\" is no line: baud rate, parity (N, E, O, M or S), data bits "
                             "(5 to 8) and stop bits (1, 1.5 or 2), as in \"9600,N,8,1\".")
        .arg(line);
}

std::optional<int> flowControl(const QString &text, QString *problem)
{
    bool read = false;
    const int handshaking = text.trimmed().toInt(&read);
    // isValidHandshaking decides the range, so the choices spelled out in the message must be kept
    // in step with it.
    if (read && isValidHandshaking(handshaking)) {
        problem->clear();
        return handshaking;
    }
    *problem = QCoreApplication::translate(
                   "SetupRules", "\"%1\" is no flow control: 0 for none, 1 for XON/XOFF, 2 for "
                                 "RTS/CTS.")
                   .arg(text.trimmed());
    return std::nullopt;
}

} // namespace SetupRules
