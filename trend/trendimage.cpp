#include "trend/trendimage.h"

#include "trend/trendloader.h"
#include "trend/trendview.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>
#include <QSvgGenerator>
#include <QTimer>
#include <QWidget>

namespace TrendImage {

const char acceptedSuffixes[] = ".png, .svg or .pdf";

namespace {
// PDF and SVG are drawn at the screen's 96 dots to the inch, so their text sizes are those of
// the PNG.
constexpr int dotsPerInch = 96;

QString suffixOf(const QString &path)
{
    return QFileInfo(path).suffix().toLower();
}

bool paint(QWidget *plot, QPaintDevice *device)
{
    QPainter painter;
    if (!painter.begin(device))
        return false;
    plot->render(&painter);
    return painter.end();
}
} // namespace

bool isWritable(const QString &path)
{
    const QString suffix = suffixOf(path);
    return suffix == u"png" || suffix == u"svg" || suffix == u"pdf";
}

bool save(QWidget *plot, const QString &path, const QString &title, QString *error)
{
    QSaveFile file(path);
    bool drawn = file.open(QIODevice::WriteOnly);
    const QString suffix = suffixOf(path);
    if (drawn && suffix == u"svg") {
        QSvgGenerator drawing;
        drawing.setOutputDevice(&file);
        drawing.setSize(plot->size());
        drawing.setViewBox(QRect(QPoint(), plot->size()));
        drawing.setResolution(dotsPerInch);
        drawing.setTitle(title);
        drawn = paint(plot, &drawing);
    } else if (drawn && suffix == u"pdf") {
        QPdfWriter pdf(&file);
        pdf.setTitle(title);
        pdf.setResolution(dotsPerInch);
        pdf.setPageMargins(QMarginsF());
        pdf.setPageSize(QPageSize(QSizeF(plot->size()) * 72.0 / dotsPerInch, QPageSize::Point,
                                  QString(), QPageSize::ExactMatch));
        drawn = paint(plot, &pdf);
    } else if (drawn) {
        drawn = plot->grab().save(&file, "PNG");
    }
    if (drawn && file.commit())
        return true;
    *error = QCoreApplication::translate("TrendImage", "Cannot write \"%1\": %2.")
                 .arg(path, file.errorString());
    return false;
}

bool draw(const QString &logPath, const CsvExport::TimeRange &range, QSize size,
          const QString &path, QString *error, TrendChannels::ReadingsAs readings)
{
    TrendLoader loader(logPath, readings);
    // The drawing waits for its reader: there is no window to keep answering.
    const auto waitFor = [](const std::function<bool()> &done) {
        QEventLoop loop;
        QTimer again;
        QObject::connect(&again, &QTimer::timeout, &loop, [&] {
            if (done())
                loop.quit();
        });
        again.start(5);
        if (!done())
            loop.exec();
    };
    loader.poll();
    waitFor([&] { return !loader.isBusy(); });
    if (!loader.isOpen()) {
        *error = loader.extent().error;
        return false;
    }
    if (loader.extent().isEmpty()) {
        *error = QCoreApplication::translate(
                     "TrendImage", "Nothing to draw from \"%1\": the log holds no records.")
                     .arg(logPath);
        return false;
    }
    TrendView view(&loader, nullptr, readings);
    QString readError;
    QObject::connect(&loader, &TrendLoader::columnsRead, &view,
                     [&](const TrendPlotColumns &columns) { readError = columns.error; });
    // Laid out as on a screen, and shown on none.
    view.setAttribute(Qt::WA_DontShowOnScreen);
    view.resize(size);
    view.show();
    view.logChanged(TrendSource::Change::Replaced);
    if (!range.from.isEmpty() || !range.to.isEmpty())
        view.showStoredRange(range.from, range.to);
    // The legend and the axes are laid out anew as the events that their changes posted come,
    // and the drawings of axes made anew for other units go as they are deleted, later; a plot
    // left another width by them is read anew.
    const auto drawn = [&] { return !view.isLoading() && !view.isRefining(); };
    do {
        waitFor(drawn);
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    } while (!drawn());
    if (!readError.isEmpty()) {
        *error = QCoreApplication::translate("TrendImage", "Cannot read \"%1\": %2.")
                     .arg(logPath, readError);
        return false;
    }
    return save(&view, path, QFileInfo(logPath).fileName(), error);
}

} // namespace TrendImage
