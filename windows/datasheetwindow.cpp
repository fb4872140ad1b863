/*
 * Loads a PDF into a viewer of fixed size while the window is being built. The load's result is at
 * hand in the constructor, which on failure lays a line of text over the viewer's viewport, so the
 * window is built either way.
 */
#include "windows/datasheetwindow.h"
#include "windows/look.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLabel>
#include <QPdfDocument>
#include <QPdfView>

namespace {
// The texts are fragments that end the sentence in showLoadFailure(), hence no capital or full
// stop. A free function has no tr(), so the class's translation context is named by hand.
QString reasonOf(QPdfDocument::Error error, const QString &documentPath)
{
    switch (error) {
    case QPdfDocument::Error::FileNotFound:
        // The document reports a file it may not read as not found.
        return QFileInfo::exists(documentPath)
                   ? QCoreApplication::translate("DatasheetWindow", "the file cannot be read")
                   : QCoreApplication::translate("DatasheetWindow", "file not found");
    case QPdfDocument::Error::InvalidFileFormat:
        return QCoreApplication::translate("DatasheetWindow", "not a PDF file");
    case QPdfDocument::Error::IncorrectPassword:
        return QCoreApplication::translate("DatasheetWindow", "it is protected by a password");
    case QPdfDocument::Error::UnsupportedSecurityScheme:
        return QCoreApplication::translate("DatasheetWindow",
                                           "its security scheme is not supported");
    default:
        return QCoreApplication::translate("DatasheetWindow", "unknown error");
    }
}
} // namespace

DatasheetWindow::DatasheetWindow(const QString &documentPath, QWidget *parent)
    : QWidget(parent), document_(new QPdfDocument(this)), viewer_(new QPdfView(this))
{
    setObjectName(QStringLiteral("Form7"));
    setWindowTitle(tr("Datasheet"));
    setWindowIcon(applicationIcon());

    viewer_->setObjectName(QStringLiteral("AcroPDF1"));
    viewer_->move(0, 0);
    viewer_->setFixedSize(twips(15255, 10335));
    viewer_->setPageMode(QPdfView::PageMode::MultiPage);
    viewer_->setDocument(document_);

    const QPdfDocument::Error error = document_->load(documentPath);
    if (error != QPdfDocument::Error::None)
        showLoadFailure(documentPath, reasonOf(error, documentPath));
}

void DatasheetWindow::showLoadFailure(const QString &documentPath, const QString &reason)
{
    // Both values go into one arg() call: a path that itself holds %2 stays as it is, where
    // chained calls would put the reason into it.
    auto *line =
        new QLabel(tr("The datasheet %1 could not be opened: %2.").arg(documentPath, reason),
                   viewer_->viewport());
    line->setObjectName(QStringLiteral("loadFailure"));
    line->setTextFormat(Qt::PlainText); // a path is never markup
    // No layout manages the label, so it is placed and sized by hand, after its text and format
    // are set.
    line->move(12, 12);
    line->adjustSize();
}
