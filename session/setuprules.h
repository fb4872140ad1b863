#pragma once

#include "logging/channelsettings.h"

#include <QLocale>
#include <QString>

#include <optional>

// The rules that the operator's setup keeps, typed into the Settings window or read from
// daq.ini alike. Each tells what is wrong with a value in words, or nothing when it may be used.
namespace SetupRules {

// A number as people type it: a sign, digits, the locale's decimal separator or ".", and an
// exponent, never a group separator: "1,500" may mean 1.5 or 1500, so it is refused with a hint
// rather than read either way. None, and no problem, for an empty text.
std::optional<double> number(const QString &text, const QLocale &locale, QString *problem);
// A count of decimals, 0 to ChannelSettings::maxDecimals.
std::optional<int> decimals(const QString &text, QString *problem);
// A line through two points on two raw counts that gives a finite value for each of them.
QString calibrationProblem(const Calibration &line);
QString limitsProblem(std::optional<double> low, std::optional<double> high);
// Port 1's line as "9600,N,8,1" gives it, and its flow control (0 to 2).
QString lineProblem(const QString &line);
std::optional<int> flowControl(const QString &text, QString *problem);

} // namespace SetupRules
