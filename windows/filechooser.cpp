/*
 * Answers a request for a save path from the installed handler, or else from Qt's file dialog.
 */
#include "windows/filechooser.h"

#include <QFileDialog>

namespace FileChooser {
namespace {
Handler &handler()
{
    // Built on first use, so setHandler() works however early it is called.
    static Handler instance;
    return instance;
}
} // namespace

QString saveFileName(QWidget *parent, const Request &request)
{
    if (handler())
        return handler()(request);
    return QFileDialog::getSaveFileName(parent, request.caption, request.folder, request.filter);
}

void setHandler(Handler newHandler)
{
    handler() = std::move(newHandler);
}

} // namespace FileChooser
