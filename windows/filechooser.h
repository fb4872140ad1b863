#pragma once

#include <QString>

#include <functional>

class QWidget;

// Every file the operator names goes through here, so that tests can name one instead of a
// person and no test ever blocks on a modal chooser.
namespace FileChooser {

struct Request {
    QString caption;
    QString folder; // where the chooser opens
    QString filter; // as QFileDialog takes it
};

// The file to save to, or an empty text when the operator cancelled.
QString saveFileName(QWidget *parent, const Request &request);

// For tests: every request is answered by `handler`. An empty handler brings the chooser back.
using Handler = std::function<QString(const Request &)>;
void setHandler(Handler handler);

} // namespace FileChooser
