#pragma once

#include "trend/channels.h"
#include "trend/csvexport.h"

#include <QSize>
#include <QString>

class QWidget;

// The trend's plot written to a file, as PNG, SVG or PDF by the file's suffix: from the window,
// and from daq-trend --image without a window or a display.
namespace TrendImage {

// The suffixes written, for a message to whoever gave another.
extern const char acceptedSuffixes[];
inline constexpr QSize defaultSize(1280, 720);

bool isWritable(const QString &path);

// The widget as painted, in the format of the path's suffix; put in place whole or not at all.
// False with *error naming the file and the reason.
bool save(QWidget *plot, const QString &path, const QString &title, QString *error);

// The plot of the log over the range (all of it for open ends), `size` pixels, reduced to its
// full detail. False with *error set when the log cannot be read or holds no records, or the
// file cannot be written. Needs a QApplication, on any platform, offscreen too.
bool draw(const QString &logPath, const CsvExport::TimeRange &range, QSize size,
          const QString &path, QString *error,
          TrendChannels::ReadingsAs readings = TrendChannels::ReadingsAs::Values);

} // namespace TrendImage
