/*
 * Checks three windows and the pictures built into the program against fixed sizes, texts and
 * pixels. The picture tests read header fields straight from the resource bytes and then let Qt
 * decode the same bytes, so both the stored format and the decoded result are held. The window
 * tests build each window directly and look its controls up by object name, which makes those
 * names part of what is tested. Rows for a data-driven test come from the function with the same
 * name plus _data, which QtTest calls first. Windows must be gone when a test function returns,
 * because a check after it counts those left over.
 */
#include "windows/aboutwindow.h"
#include "windows/datasheetwindow.h"
#include "windows/schematicwindow.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPdfDocument>
#include <QPdfView>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextLayout>
#include <QtEndian>
#include <QtTest>

#include <memory>

namespace {
// A path that cannot be opened gives an empty array, so a missing resource shows up as a failed
// size or header comparison in the calling test.
QByteArray resource(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// Both bytes at the offset must exist, so callers compare the array's size before they read. The
// low byte comes first: 20 00 reads as 32.
quint16 le16(const QByteArray &bytes, int at)
{
    return qFromLittleEndian<quint16>(bytes.constData() + at);
}

qint32 le32(const QByteArray &bytes, int at)
{
    return qFromLittleEndian<qint32>(bytes.constData() + at);
}

// JPEG stores its numbers high byte first, unlike ICO and BMP: the bytes 01 F8 read as 504.
quint16 be16(const QByteArray &bytes, int at)
{
    return qFromBigEndian<quint16>(bytes.constData() + at);
}

// The JPEG's header segments up to the start of the scan, by marker; a marker that is not
// there maps to an empty array.
QMap<quint8, QByteArray> jpegSegments(const QByteArray &jpeg)
{
    QMap<quint8, QByteArray> segments;
    // Anything that does not begin with the start-of-image marker yields an empty map, and every
    // lookup in it then gives an empty array.
    if (!jpeg.startsWith("\xFF\xD8"))
        return segments;
    // The walk starts behind the two-byte start marker. It goes on only while a marker and its
    // length field, four bytes together, still fit, and it ends at the first byte that is not the
    // 0xFF that introduces a marker.
    for (int at = 2; at + 4 <= jpeg.size() && quint8(jpeg[at]) == 0xFF;) {
        const quint8 marker = quint8(jpeg[at + 1]);
        // The length counts its own two bytes but not the two of the marker. A frame header with
        // length 17 therefore has 15 bytes of content from at + 4, and the next marker follows 19
        // bytes after this one.
        const int length = be16(jpeg, at + 2);
        // A marker that occurs more than once keeps only its last segment, because insert replaces
        // the earlier value.
        segments.insert(marker, jpeg.mid(at + 4, length - 2));
        // Compressed picture data follows the scan header and carries no length fields, so the
        // walk cannot go on past it.
        if (marker == 0xDA)
            break;
        at += 2 + length;
    }
    return segments;
}

// The smallest document the viewer accepts: one blank page, with a correct cross-reference.
QByteArray onePagePdf()
{
    // The position in this list sets the object number, index plus one, and the references inside
    // the texts rely on it: "2 0 R" means the second entry. Reordering the list breaks them.
    const QList<QByteArray> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] >>",
    };
    QByteArray pdf = "%PDF-1.4\n";
    QList<qsizetype> offsets;
    for (qsizetype i = 0; i < objects.size(); ++i) {
        // The offset is taken before the object is appended, so it points at the object's number.
        // The first object lands at 9, the length of the header line with its newline.
        offsets.append(pdf.size());
        pdf += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const qsizetype xref = pdf.size();
    // The table has one entry more than there are objects, since entry 0 is the head of the free
    // list: three objects give a count of 4. Each entry must be exactly 20 bytes long, which is
    // why a blank stands before the newline.
    pdf += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (qsizetype offset : offsets)
        pdf += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    // The number after startxref is the offset of the word xref, recorded before the table was
    // written. Size counts the free entry too, so it repeats the 4 from the table's head.
    pdf += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) +
           " /Root 1 0 R >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
    return pdf;
}

// True only if the file opened and took every byte. The file is closed when the function returns,
// so a window built afterwards reads the complete content.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Any name but the first two gives the datasheet window. A mistyped name in a data row is still
// caught, because the test compares the window's object name with the one asked for.
std::unique_ptr<QWidget> makeForm(const QString &name)
{
    if (name == QLatin1String("Form2"))
        return std::make_unique<AboutWindow>();
    if (name == QLatin1String("Form4"))
        return std::make_unique<SchematicWindow>();
    return std::make_unique<DatasheetWindow>();
}

QPdfView *viewerOf(QWidget &form)
{
    return form.findChild<QPdfView *>(QStringLiteral("AcroPDF1"));
}

// Null means that the window reports no failure, and the tests use that as the sign of a document
// that opened.
QLabel *loadFailureOf(QWidget &form)
{
    return form.findChild<QLabel *>(QStringLiteral("loadFailure"));
}
} // namespace

// QtTest runs the private slots as tests in the order of their declaration, except for the _data
// functions and cleanup, which it calls around them. A new test needs no registration beyond its
// declaration here.
class TestReferenceWindows : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();

    void shouldShipIconAsSixteenColourImageWithMask();
    void shouldShipUnitPictureAsSmoothYellowSignOnTeal();
    void shouldShipSchematicAsBaselineJpeg();

    void shouldOpenWithTitleIconAndClientSize_data();
    void shouldOpenWithTitleIconAndClientSize();
    void shouldLayOutAboutControls_data();
    void shouldLayOutAboutControls();
    void shouldWrapEachContactPartOntoItsOwnLine();
    void shouldGiveFocusOnlyToCloseButton();
    void shouldHideItsHolderOnClose_data();
    void shouldHideItsHolderOnClose();

    void shouldShowSchematicButItsLastSevenColumns();

    void shouldNameUnopenableDocumentInViewer_data();
    void shouldNameUnopenableDocumentInViewer();
    void shouldShowReadableDocument();
    void shouldLoadDocumentAnewWithEachWindow();
    void shouldKeepViewerSizeWhateverTheWindowSize_data();
    void shouldKeepViewerSizeWhateverTheWindowSize();
};

// Runs after each test function and, in data-driven tests, after each row. Hidden windows count as
// top-level widgets too, so hiding a window is not enough; it must have been destroyed.
void TestReferenceWindows::cleanup()
{
    QVERIFY(QApplication::topLevelWidgets().isEmpty());
}

void TestReferenceWindows::shouldShipIconAsSixteenColourImageWithMask()
{
    const QByteArray ico = resource(QStringLiteral(":/images/daq.ico"));
    // The size follows from the format: 6 bytes of file header, 16 for one directory entry, 40 of
    // bitmap header, 64 for sixteen colours, 512 for 32 rows at 4 bits a pixel and 128 for the
    // mask make 766.
    QCOMPARE(ico.size(), 766);
    QCOMPARE(le16(ico, 2), 1); // an icon, not a cursor
    QCOMPARE(le16(ico, 4), 1); // one image
    QCOMPARE(quint8(ico[6]), 32);
    QCOMPARE(quint8(ico[7]), 32);
    QCOMPARE(quint8(ico[8]), 16); // colours
    // The directory entry starts at byte 6 and keeps the position of its image in its last four
    // bytes, at 18. Offsets 8 and 14 below count from that bitmap header, where height and bit
    // depth are stored.
    const int image = le32(ico, 18);
    QCOMPARE(le32(ico, image + 8), 64); // colour rows and mask rows
    QCOMPARE(le16(ico, image + 14), 4); // bits per pixel

    // Naming the format makes Qt use its ICO reader instead of guessing from the content.
    const QImage icon = QImage::fromData(ico, "ICO");
    QCOMPARE(icon.size(), QSize(32, 32));
    QVERIFY(icon.hasAlphaChannel());
    QCOMPARE(qAlpha(icon.pixel(0, 0)), 0);     // around the card
    QCOMPARE(qAlpha(icon.pixel(15, 15)), 255); // the card
    QVERIFY(!QIcon(QStringLiteral(":/images/daq.ico")).pixmap(32, 32).isNull());
}

void TestReferenceWindows::shouldShipUnitPictureAsSmoothYellowSignOnTeal()
{
    const QByteArray bmp = resource(QStringLiteral(":/images/unit.bmp"));
    // Rows are padded to a multiple of four bytes: 42 pixels of 3 bytes are 126, stored as 128.
    // With 32 rows that is 4096, plus 54 bytes of headers.
    QCOMPARE(bmp.size(), 4150);
    QVERIFY(bmp.startsWith("BM"));
    QCOMPARE(le32(bmp, 18), 42);
    QCOMPARE(le32(bmp, 22), 32);
    QCOMPARE(le16(bmp, 28), 24);

    const QImage unit = QImage::fromData(bmp, "BMP");
    QCOMPARE(unit.size(), QSize(42, 32));
    const QRgb teal = qRgb(0, 64, 64);
    const QRgb yellow = qRgb(255, 255, 0);
    QCOMPARE(unit.pixel(0, 0), teal);
    QCOMPARE(unit.pixel(41, 31), teal);
    int inked = 0;
    int edges = 0;
    for (int y = 0; y < unit.height(); ++y) {
        for (int x = 0; x < unit.width(); ++x) {
            const QRgb pixel = unit.pixel(x, y);
            // Each comparison adds 0 or 1. A pixel that is neither pure yellow nor pure teal
            // counts as an edge, so a sign drawn with hard edges would leave that count at 0 and
            // fail.
            inked += pixel == yellow;
            edges += pixel != yellow && pixel != teal;
        }
    }
    QVERIFY(inked > 50);
    QVERIFY(edges > 20);
}

void TestReferenceWindows::shouldShipSchematicAsBaselineJpeg()
{
    const QByteArray jpeg = resource(QStringLiteral(":/images/schematic.jpg"));
    const QMap<quint8, QByteArray> segments = jpegSegments(jpeg);
    const QByteArray jfif = segments.value(0xE0);
    // The explicit length of 7 is needed because the text contains a zero byte; without it the
    // comparison would end after the four letters and skip the version.
    QVERIFY(jfif.startsWith(QByteArray("JFIF\0\x01\x01", 7)));
    // Baseline pictures use frame marker 0xC0. These are the markers of other coding processes,
    // such as 0xC2 for progressive, and none may appear beside it.
    for (quint8 progressiveOrOther : {0xC1, 0xC2, 0xC3, 0xC9, 0xCA})
        QVERIFY(!segments.contains(progressiveOrOther));

    const QByteArray frame = segments.value(0xC0);
    // One byte of sample depth, two each for height and width, one component count and three bytes
    // for each of three components make 15. This check also fails on a missing frame header,
    // before its bytes are indexed below.
    QCOMPARE(frame.size(), 15);
    QCOMPARE(quint8(frame[0]), 8); // bits per sample
    QCOMPARE(be16(frame, 1), 504);
    QCOMPARE(be16(frame, 3), 966);
    // Each component takes three bytes from offset 6 on, with its sampling factors in the middle
    // one, hence the offsets 7, 10 and 13.
    QCOMPARE(quint8(frame[5]), 3);     // components
    QCOMPARE(quint8(frame[7]), 0x22);  // luma at full resolution,
    QCOMPARE(quint8(frame[10]), 0x11); // both chroma halved across and down
    QCOMPARE(quint8(frame[13]), 0x11);

    QCOMPARE(QImage::fromData(jpeg, "JPEG").size(), QSize(966, 504));
}

void TestReferenceWindows::shouldOpenWithTitleIconAndClientSize_data()
{
    QTest::addColumn<QString>("form");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QSize>("fixedSize");

    QTest::newRow("About") << "Form2"
                           << "About..." << QSize(566, 270);
    QTest::newRow("Schematic") << "Form4"
                               << "Schematic Diagram For Data Logger" << QSize(959, 504);
    // A default QSize is invalid, and that marks the window whose size is not fixed.
    QTest::newRow("Datasheet, sizable") << "Form7"
                                        << "Datasheet" << QSize();
}

void TestReferenceWindows::shouldOpenWithTitleIconAndClientSize()
{
    QFETCH(QString, form);
    QFETCH(QString, title);
    QFETCH(QSize, fixedSize);

    const std::unique_ptr<QWidget> window = makeForm(form);
    QCOMPARE(window->objectName(), form);
    QCOMPARE(window->windowTitle(), title);
    QVERIFY(!window->windowIcon().isNull());
    // A fixed size shows as minimum and maximum both equal to the size. The other branch expects
    // the limits QWidget starts with, so the user can resize the window freely.
    if (fixedSize.isValid()) {
        QCOMPARE(window->size(), fixedSize);
        QCOMPARE(window->minimumSize(), fixedSize);
        QCOMPARE(window->maximumSize(), fixedSize);
    } else {
        QCOMPARE(window->minimumSize(), QSize(0, 0));
        QCOMPARE(window->maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
    }
}

void TestReferenceWindows::shouldLayOutAboutControls_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<QString>("text");
    QTest::addColumn<qreal>("points");
    QTest::addColumn<bool>("bold");

    // The blanks at both ends of this title belong to the text and are compared too.
    QTest::newRow("Label1") << "Label1" << QRect(8, 8, 529, 89)
                            << " Data Acquisition and Logging System " << 26.25 << false;
    QTest::newRow("Label2")
        << "Label2" << QRect(16, 88, 449, 89)
        << "This software is a part of the Data Acquisition Project. This Application receives "
           "data from the serial port of PC and saves the data in the file which can be read on "
           "the dash board."
        << 14.25 << false;
    QTest::newRow("Command1") << "Command1" << QRect(376, 200, 137, 49) << "Close" << 20.25 << true;
}

void TestReferenceWindows::shouldLayOutAboutControls()
{
    QFETCH(QString, name);
    QFETCH(QRect, geometry);
    QFETCH(QString, text);
    QFETCH(qreal, points);
    QFETCH(bool, bold);

    AboutWindow form;
    QWidget *control = form.findChild<QWidget *>(name);
    QVERIFY(control);
    QCOMPARE(control->geometry(), geometry);
    // Reading the text as a property works for labels and the button alike, so one test serves all
    // rows.
    QCOMPARE(control->property("text").toString(), text);
    QCOMPARE(control->font().families(),
             QStringList({QStringLiteral("Arial"), QStringLiteral("Liberation Sans")}));
    QCOMPARE(control->font().pointSizeF(), points);
    QCOMPARE(control->font().bold(), bold);
    QVERIFY(!control->font().italic());
    // The button fails this cast and skips the checks, which concern labels only.
    if (auto *label = qobject_cast<QLabel *>(control)) {
        QVERIFY(label->wordWrap());
        QVERIFY(!label->autoFillBackground());
        QCOMPARE(label->palette().color(QPalette::WindowText), QColor(Qt::white));
    }
}

void TestReferenceWindows::shouldWrapEachContactPartOntoItsOwnLine()
{
    AboutWindow form;
    auto *label = form.findChild<QLabel *>(QStringLiteral("Label3"));
    QVERIFY(label);
    QCOMPARE(label->geometry(), QRect(16, 184, 361, 73));
    QCOMPARE(label->font().pointSizeF(), 15.75);
    const QString text = label->text();
    QCOMPARE(text.size(), 121);
    QVERIFY(text.contains(QLatin1String("example.org")));

    // The label's own line breaking, at its width and in its font.
    QTextLayout layout(text, label->font());
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    // The option has to be set before the lines are laid out, since it decides where they may
    // break.
    layout.setTextOption(option);
    QStringList lines;
    qreal height = 0;
    layout.beginLayout();
    // Setting the width is what breaks the line, so start, length and height are read only after
    // it. An invalid line marks the end of the text.
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(label->width());
        lines.append(text.mid(line.textStart(), line.textLength()).trimmed());
        height += line.height();
    }
    layout.endLayout();

    QCOMPARE(lines.size(), 3);
    QVERIFY(lines[0].startsWith(QLatin1String("Author: ")));
    QVERIFY(lines[1].startsWith(QLatin1String("Email: ")));
    QVERIFY(lines[2].startsWith(QLatin1String("Web: ")));
    // Trimming removes the blanks at the breaks, so the joined lines are 52 characters shorter
    // than the label's text: 69 of 121. A blank lost or added elsewhere in the padding would upset
    // the sum.
    QCOMPARE(lines.join(QString()).size() + 52, text.size()); // two runs of 26 blanks
    QVERIFY(height <= label->height());
}

void TestReferenceWindows::shouldGiveFocusOnlyToCloseButton()
{
    AboutWindow form;
    auto *close = form.findChild<QPushButton *>(QStringLiteral("Command1"));
    QVERIFY(close);
    // Focus given to the window as a whole is passed on to the button.
    QCOMPARE(form.focusProxy(), close);
    for (QWidget *control : form.findChildren<QWidget *>()) {
        if (control != close)
            QCOMPARE(control->focusPolicy(), Qt::NoFocus);
    }
    // A bit test, because policies such as StrongFocus include TabFocus along with other flags.
    QVERIFY(close->focusPolicy() & Qt::TabFocus);
}

void TestReferenceWindows::shouldHideItsHolderOnClose_data()
{
    QTest::addColumn<bool>("inFrame");
    QTest::newRow("inside the main window's frame") << true;
    QTest::newRow("on its own") << false;
}

void TestReferenceWindows::shouldHideItsHolderOnClose()
{
    QFETCH(bool, inFrame);

    QMdiArea area;
    QPointer<AboutWindow> form = new AboutWindow;
    // The holder is the widget that closing should hide: the MDI frame if there is one, otherwise
    // the form itself. Both are guarded pointers that turn null on deletion, which lets the test
    // tell hidden from destroyed.
    QPointer<QWidget> holder = form.data();
    if (inFrame)
        holder = area.addSubWindow(form);
    else
        form->setParent(&area, Qt::Window); // owned, so that no window outlives the test
    area.show();
    holder->show();
    QVERIFY(QTest::qWaitForWindowExposed(&area));

    QTest::mouseClick(form->findChild<QPushButton *>(QStringLiteral("Command1")), Qt::LeftButton);

    QVERIFY(holder && form); // hidden, not unloaded
    QVERIFY(holder->isHidden());
    // isHidden tells whether the widget itself was hidden, not whether it can be seen. Inside the
    // frame the form stays unhidden, so showing the frame again brings it back without another
    // call.
    QCOMPARE(form->isHidden(), !inFrame); // in the frame only the frame goes
    holder->show();
    QVERIFY(form->isVisible());
}

void TestReferenceWindows::shouldShowSchematicButItsLastSevenColumns()
{
    const QImage picture(QStringLiteral(":/images/schematic.jpg"));
    QCOMPARE(picture.size(), QSize(966, 504));

    SchematicWindow form;
    const QImage shown = form.grab().toImage().convertToFormat(QImage::Format_RGB32);
    QCOMPARE(shown.size(), QSize(959, 504));
    // Images of different formats never compare equal, so both sides are converted to the same
    // one. Equality of every pixel also proves that the picture is drawn unscaled from the left
    // edge: 966 columns less 7 are 959.
    QCOMPARE(shown, picture.copy(0, 0, 959, 504).convertToFormat(QImage::Format_RGB32));
}

void TestReferenceWindows::shouldNameUnopenableDocumentInViewer_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("folder");
    QTest::addColumn<QString>("reason");

    // Empty content means that no file is written at all, so this row leaves the path without
    // anything behind it.
    QTest::newRow("missing") << QByteArray() << false << "file not found";
    QTest::newRow("not a PDF") << QByteArray("just some text\n") << false << "not a PDF file";
    QTest::newRow("a folder") << QByteArray() << true << "the file cannot be read";
}

void TestReferenceWindows::shouldNameUnopenableDocumentInViewer()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, folder);
    QFETCH(QString, reason);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("ATmega32.pdf"));
    if (!content.isEmpty())
        QVERIFY(writeFile(path, content));
    if (folder)
        QVERIFY(QDir().mkpath(path));

    DatasheetWindow form(path);
    QPdfView *viewer = viewerOf(form);
    QVERIFY(viewer);
    // The status is read right after construction, so loading must have finished, or failed,
    // within the constructor.
    QCOMPARE(viewer->document()->status(), QPdfDocument::Status::Error);
    QLabel *line = loadFailureOf(form);
    QVERIFY(line);
    QCOMPARE(line->text(),
             QStringLiteral("The datasheet %1 could not be opened: %2.").arg(path, reason));
    // As a child of the viewport the line has its geometry in viewport coordinates, so the
    // containment check below needs no mapping.
    QCOMPARE(line->parentWidget(), viewer->viewport());
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QVERIFY(line->isVisible());
    QVERIFY(viewer->viewport()->rect().contains(line->geometry()));
}

void TestReferenceWindows::shouldShowReadableDocument()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("ATmega32.pdf"));
    QVERIFY(writeFile(path, onePagePdf()));

    DatasheetWindow form(path);
    QPdfView *viewer = viewerOf(form);
    QVERIFY(viewer);
    QVERIFY(viewer->document());
    QCOMPARE(viewer->document()->status(), QPdfDocument::Status::Ready);
    QCOMPARE(viewer->document()->pageCount(), 1);
    QVERIFY(!loadFailureOf(form));
}

void TestReferenceWindows::shouldLoadDocumentAnewWithEachWindow()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("ATmega32.pdf"));

    // The first window is built while the file is missing and stays alive while the second one
    // loads it. That shows both that an earlier failure is not reused for the same path and that
    // an open window does not reload.
    DatasheetWindow before(path);
    QVERIFY(loadFailureOf(before));

    QVERIFY(writeFile(path, onePagePdf()));
    DatasheetWindow after(path);
    QCOMPARE(viewerOf(after)->document()->status(), QPdfDocument::Status::Ready);
    QVERIFY(!loadFailureOf(after));
    // The window loaded earlier keeps what it showed.
    QCOMPARE(viewerOf(before)->document()->status(), QPdfDocument::Status::Error);
}

void TestReferenceWindows::shouldKeepViewerSizeWhateverTheWindowSize_data()
{
    QTest::addColumn<QSize>("windowSize");
    // The two sizes lie on either side of the viewer's 1017 by 689 in both directions, so a viewer
    // that followed the window would fail in either row.
    QTest::newRow("smaller: the viewer is cut off") << QSize(400, 300);
    QTest::newRow("larger: the background shows") << QSize(1400, 900);
}

void TestReferenceWindows::shouldKeepViewerSizeWhateverTheWindowSize()
{
    QFETCH(QSize, windowSize);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // No file is written here, so the window also reports a failed load; the viewer keeps its size
    // regardless.
    DatasheetWindow form(dir.filePath(QStringLiteral("ATmega32.pdf")));
    form.resize(windowSize);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QCOMPARE(form.size(), windowSize);
    QCOMPARE(viewerOf(form)->geometry(), QRect(0, 0, 1017, 689));
}

QTEST_MAIN(TestReferenceWindows)
#include "tst_referencewindows.moc"
