#include "windows/dashboardwindow.h"
#include "windows/look.h"

#include "session/dashboardsession.h"
#include "windows/logview.h"
#include "windows/messagebox.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QStyleOptionButton>
#include <QStylePainter>

#include <algorithm>
#include <utility>

namespace {
constexpr QRgb white = qRgb(255, 255, 255);
constexpr QRgb lightGrey = qRgb(224, 224, 224);
// Ten times a second, a meter's pace: an eye reads no more than about that many values a
// second, and each new text costs a layout and a paint (and under X a round trip to the
// server). The port is read at the same pace, so a read's values show at once; a burst's wait
// 100 ms at most. Stop shows the latest at once.
constexpr int labelPaceMs = 100;
// Touches a label only when its text changes: an unchanged one is neither laid out nor painted.
void showText(QLabel *label, const QString &text)
{
    if (label->text() != text)
        label->setText(text);
}

QFont windowFont()
{
    return arial(15.75, true, true);
}

QFont sensorCaptionFont()
{
    return arial(15.75, false, true);
}

// A unit other than °C, written where the °C picture stands.
QFont unitFont()
{
    return arial(15.75, true, true);
}

// Each control gets its font and colours of its own rather than from the window, so that the
// grid keeps the look it sets for itself.
template <typename Control>
Control *place(Control *control, const char *name, QRect where, const QFont &font,
               QRgb text = white)
{
    control->setObjectName(QLatin1String(name));
    control->setGeometry(where);
    control->setFont(font);
    QPalette palette;
    palette.setColor(QPalette::Window, teal);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Button, white); // the buttons' face; their text stays the platform's
    control->setPalette(palette);
    return control;
}

QLabel *label(QWidget *in, const char *name, const QString &text, QRect where, const QFont &font,
              Qt::Alignment horizontal)
{
    QLabel *label = place(new QLabel(text, in), name, where, font);
    label->setAlignment(horizontal | Qt::AlignTop);
    // A fixed size spares the window a layout request at each new reading or count: they
    // come with every receipt, and each request makes the frame re-measure the title bar.
    label->setFixedSize(where.size());
    return label;
}

// A label that changes with every receipt paints its own teal rather than letting the window
// show through: a see-through label makes its frame or window repaint beneath it, caption and
// all, for each new reading. On the uniform teal the two look the same. Readings and counts
// are plain text, which spares looking for markup in each new one.
QLabel *changingLabel(QLabel *label)
{
    label->setAutoFillBackground(true);
    label->setTextFormat(Qt::PlainText);
    return label;
}

QGroupBox *frame(QWidget *in, const char *name, const QString &caption, QRect where,
                 const QFont &font, QRgb captionColour = white)
{
    QGroupBox *frame = place(new QGroupBox(caption, in), name, where, font, captionColour);
    // Opaque, so that a frame hides whatever lies beneath it.
    frame->setAutoFillBackground(true);
    return frame;
}

// A command button whose caption wraps onto more lines when one is too narrow for it, as
// "Delete All Records" needs in its place.
class WrappingButton : public QPushButton
{
public:
    using QPushButton::QPushButton;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QStylePainter painter(this);
        QStyleOptionButton option;
        initStyleOption(&option);
        const QString caption = std::exchange(option.text, {});
        painter.drawControl(QStyle::CE_PushButton, option);
        const QRect contents =
            style()->subElementRect(QStyle::SE_PushButtonContents, &option, this);
        painter.drawItemText(contents, Qt::AlignCenter | Qt::TextWordWrap, option.palette,
                             isEnabled(), caption, QPalette::ButtonText);
    }
};

QPushButton *button(QWidget *in, const char *name, const QString &caption, QRect where,
                    const QFont &font)
{
    return place(new WrappingButton(caption, in), name, where, font);
}

// A reading beyond its alarm limits.
constexpr QRgb alarmRed = qRgb(255, 64, 64);

// Sets a text in the label's font, or smaller where that is too wide for the label: a
// calibrated value or a unit may be longer than the three digits of a raw count.
void showReading(QLabel *label, const QFont &font, const QString &text)
{
    if (label->text() == text)
        return;
    QFont fitting = font;
    const int width = QFontMetrics(font).horizontalAdvance(text);
    if (width > label->width())
        fitting.setPointSizeF(std::max(6.0, font.pointSizeF() * label->width() / width));
    if (fitting != label->font())
        label->setFont(fitting);
    label->setText(text);
}

// The degrees-Celsius sign, at its natural size; its background is the window's teal.
QLabel *unitPicture(QWidget *in, const char *name, QRect where)
{
    auto *picture = new QLabel(in);
    picture->setObjectName(QLatin1String(name));
    picture->setGeometry(where);
    picture->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    picture->setPixmap(QPixmap(QStringLiteral(":/images/unit.bmp")));
    return picture;
}

// The reading's label lies beneath its unit picture by a pixel or more, as they are placed in
// twips; a label repainted there, at each new reading, would repaint the picture above it
// too. The picture fills its place with its own pixels, so the label leaves that part out.
// A unit in words is drawn through: there the label shows beneath it.
void leavePictureOut(QLabel *reading, const QLabel *picture)
{
    const QRect covered =
        picture ? reading->geometry().intersected(picture->geometry()) : QRect();
    if (covered.isEmpty()) {
        reading->clearMask();
        return;
    }
    reading->setMask(QRegion(reading->rect()) - covered.translated(-reading->pos()));
}

// The two text boxes that the window has always carried; nothing shows, reads or writes them.
QLineEdit *hiddenTextBox(QWidget *in, const char *name, const QString &text, QRect where)
{
    auto *box = new QLineEdit(text, in);
    box->setObjectName(QLatin1String(name));
    box->setGeometry(where);
    box->setFont(windowFont());
    box->hide();
    return box;
}
} // namespace

DashboardWindow::DashboardWindow(DashboardSession &session, QWidget *parent)
    : QWidget(parent), session_(session), readingsPace_(labelPaceMs, [this] { showReadings(); }),
      recordCountPace_(labelPaceMs, [this] { showRecordCount(); }),
      startWait_(
          this, [this] { return session_.recording().isStartWaiting(); },
          [this] {
              return tr("Saving %1...\n\nReception goes on once they are in the log. "
                        "If another program holds the log, closing it lets them in.")
                  .arg(Messages::recordsText(session_.recording().unsavedCount()));
          }),
      deleteWait_(
          this, [this] { return session_.recording().isDeleting(); },
          [] {
              return tr("Deleting the records...\n\nReception goes on meanwhile. If "
                        "another program holds the log, closing it lets the delete "
                        "run.");
          })
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(tr(" Data Acqusition cum logging system ... Ver 0.01"));
    setWindowIcon(applicationIcon());
    setFixedSize(twips(13575, 9795));

    createControls();
    orderTabs();
    bindToSession();

    // The grid, first in the tab order, takes the focus when the window first shows; the
    // proxy gives it the focus too whenever the owner focuses the window.
    setFocusProxy(logView_);
}

DashboardWindow::~DashboardWindow()
{
    // Destroyed without a close, the window still releases its load; its owner, which may be
    // going itself, hears nothing of it.
    if (!released_)
        session_.unload();
}

void DashboardWindow::closeEvent(QCloseEvent *event)
{
    if (!std::exchange(released_, true)) {
        session_.unload();
        emit released();
    }
    event->accept();
}

void DashboardWindow::paintEvent(QPaintEvent *)
{
    QPainter(this).fillRect(rect(), teal);
}

void DashboardWindow::createControls()
{
    // Siblings are created bottom first: each one is drawn above those made before it. Labels
    // and pictures lie beneath every frame, button, text box and grid of their container.
    label(this, "Label1", tr(" Data Acquisition and Logging System "), twips(0, 0, 13215, 1095),
          arial(36, true, false), Qt::AlignLeft);
    label(this, "Label12", tr("Total Records -"), twips(240, 6720, 2415, 495), windowFont(),
          Qt::AlignLeft);
    recordCountLabel_ = changingLabel(
        label(this, "Label13", {}, twips(2520, 6720, 2415, 495), windowFont(), Qt::AlignLeft));
    // Beneath "Sensor 2", never seen.
    label(this, "Label4", {}, twips(10320, 1920, 1695, 855), arial(21.75, true, true),
          Qt::AlignHCenter);

    // The navigator has no face: the session fills the grid from the log itself.
    auto *navigator = new QWidget(this);
    navigator->setObjectName(QStringLiteral("Data1"));
    navigator->setGeometry(twips(9960, 8760, 1065, 615));
    navigator->hide();

    logView_ = new LogView(session_.records(), this);
    logView_->setGeometry(twips(120, 1200, 6855, 5415));

    exitButton_ =
        button(this, "Command1", tr("EXIT"), twips(240, 9240, 1575, 480), arial(18, true, false));
    aboutButton_ =
        button(this, "Command2", tr("About"), twips(240, 8640, 1575, 465), arial(18, true, true));

    QGroupBox *channelValues =
        frame(this, "Frame1", tr("Channel Values"), twips(7440, 960, 6015, 7695),
              arial(20.25, true, false), lightGrey);
    createSensorBox(channelValues, "Frame3", tr("Sensor 1"),
                    twips(240, 600, 2295, 1455), Channel::ofScreenNumber(1),
                    twips(360, 480, 1095, 855), 21.75, "Image2", twips(1440, 600, 630, 480));
    createSensorBox(channelValues, "Frame2", tr("Sensor 8"),
                    twips(3000, 5640, 2415, 1575), Channel::ofScreenNumber(8),
                    twips(240, 480, 1095, 855), 21.75, "Image1", twips(1320, 600, 630, 480));

    deleteAllButton_ = button(this, "Command3", tr("Delete All Records"),
                              twips(7440, 8760, 2415, 825), arial(15.75, true, false));
    hiddenTextBox(this, "Text1", {}, twips(12720, 8760, 615, 735));
    startButton_ = button(this, "start", tr("Start"), twips(240, 7440, 1575, 495), windowFont());
    stopButton_ = button(this, "Command4", tr("Stop"), twips(240, 8040, 1575, 495), windowFont());

    createSensorBox(this, "Frame9", tr("Sensor 7"), twips(7680, 6600, 2295, 1575),
                    Channel::ofScreenNumber(7), twips(240, 480, 1095, 735), 20.25, "Image7",
                    twips(1320, 600, 630, 480));
    createSensorBox(this, "Frame8", tr("Sensor 6"), twips(10440, 4920, 2415, 1575),
                    Channel::ofScreenNumber(6), twips(240, 480, 1095, 735), 20.25, "Image8",
                    twips(1440, 600, 630, 480));
    createSensorBox(this, "Frame7", tr("Sensor 5"), twips(7680, 4920, 2295, 1575),
                    Channel::ofScreenNumber(5), twips(240, 480, 1215, 855), 20.25, "Image5",
                    twips(1320, 600, 630, 480));
    createSensorBox(this, "Frame6", tr("Sensor 4"), twips(10440, 3120, 2415, 1575),
                    Channel::ofScreenNumber(4), twips(240, 480, 1215, 855), 21.75, "Image6",
                    twips(1440, 720, 630, 480));

    // "Sensor 3" fills the frame beneath it, so that frame's own caption and label never show.
    QGroupBox *covered =
        frame(this, "Frame5", tr("Sensor 4"), twips(7680, 3120, 2295, 1575), sensorCaptionFont());
    label(covered, "Label3", {}, twips(240, 480, 1095, 855), arial(21.75, true, true),
          Qt::AlignHCenter);
    createSensorBox(covered, "Frame10", tr("Sensor 3"), twips(0, 0, 2295, 1575),
                    Channel::ofScreenNumber(3), twips(240, 480, 1095, 855), 21.75, "Image4",
                    twips(1320, 600, 630, 480));

    createSensorBox(this, "Frame4", tr("Sensor 2"), twips(10440, 1560, 2415, 1455),
                    Channel::ofScreenNumber(2), twips(240, 480, 1215, 855), 20.25, "Image3",
                    twips(1440, 600, 630, 480));
    hiddenTextBox(this, "Text2", QStringLiteral("Text2"), twips(12000, 8760, 495, 510));

    QGroupBox *workingChannels = frame(this, "Frame11", tr("Select Working Channels"),
                                       twips(2520, 7200, 4575, 2415), windowFont());
    // "Channel1" to "Channel4" down the left column, "Channel5" to "Channel8" down the right.
    for (Channel channel : Channel::all()) {
        const int column = (channel.screenNumber() - 1) / 4;
        const int row = (channel.screenNumber() - 1) % 4;
        createCheckBox(workingChannels, channel,
                       twips(120 + 2280 * column, 360 + 480 * row, 2055, 390));
    }
}

void DashboardWindow::createSensorBox(QWidget *in, const char *name, const QString &caption,
                                      QRect where, Channel channel, QRect readingPlace,
                                      qreal readingPoints, const char *pictureName,
                                      QRect picturePlace)
{
    QGroupBox *box = frame(in, name, caption, where, sensorCaptionFont());
    sensorBoxes_[channel] = box;
    readingFonts_[channel] = arial(readingPoints, true, true);
    readingLabels_[channel] =
        changingLabel(label(box, qPrintable(QStringLiteral("Label2_%1").arg(channel.index())), {},
                            readingPlace, readingFonts_[channel], Qt::AlignHCenter));
    unitPictures_[channel] = unitPicture(box, pictureName, picturePlace);
    unitLabels_[channel] = label(box, qPrintable(QStringLiteral("unit_%1").arg(channel.index())),
                                 {}, picturePlace, unitFont(), Qt::AlignLeft);
    unitLabels_[channel]->setTextFormat(Qt::PlainText);
    unitLabels_[channel]->hide();
}

void DashboardWindow::createCheckBox(QWidget *in, Channel channel, QRect where)
{
    workingChannelBoxes_[channel] =
        place(new QCheckBox(QStringLiteral("Channel%1").arg(channel.screenNumber()), in),
              qPrintable(QStringLiteral("Check1_%1").arg(channel.index())), where, windowFont());
}

void DashboardWindow::orderTabs()
{
    QList<QWidget *> order{logView_,         exitButton_,  aboutButton_,
                           deleteAllButton_, startButton_, stopButton_};
    for (Channel channel : Channel::all())
        order.append(workingChannelBoxes_[channel]);
    for (qsizetype i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);
}

void DashboardWindow::bindToSession()
{
    ChannelReadings *readings = session_.readings();
    for (Channel channel : Channel::all()) {
        workingChannelBoxes_[channel]->setChecked(readings->isWorking(channel));
        connect(workingChannelBoxes_[channel], &QCheckBox::toggled, readings,
                [readings, channel](bool ticked) { readings->setWorking(channel, ticked); });
    }
    showChannelSettings();
    connect(&session_.settings(), &OperatorSettings::channelSettingsChanged, this,
            &DashboardWindow::showChannelSettings);
    connect(readings, &ChannelReadings::readingChanged, &readingsPace_, &PacedUpdate::request);
    connect(&session_, &DashboardSession::recordCountTextChanged, &recordCountPace_,
            &PacedUpdate::request);
    connect(readings, &ChannelReadings::workingChanged, this, [this](Channel channel, bool ticked) {
        workingChannelBoxes_[channel]->setChecked(ticked);
    });

    if (session_.isViewer()) {
        // Another process logs: this one only shows what that one stores.
        stopButton_->setEnabled(false);
        deleteAllButton_->setEnabled(false);
        // Beside the Delete button that it explains.
        QLabel *note =
            label(this, "loggerNote", session_.viewerNote(), twips(10080, 8760, 3375, 825),
                  arial(9.75, true, false), Qt::AlignLeft);
        note->setWordWrap(true);
    }
    startButton_->setEnabled(session_.isStartAllowed());
    connect(&session_, &DashboardSession::startAllowedChanged, startButton_, &QWidget::setEnabled);
    connect(&session_, &DashboardSession::repaintRequested, this, [this] {
        showLatestTexts();
        repaint();
    });

    connect(startButton_, &QPushButton::clicked, this, &DashboardWindow::start);
    connect(&session_, &DashboardSession::startSettled, &startWait_, &DelayedProgress::drop);
    connect(stopButton_, &QPushButton::clicked, &session_, &DashboardSession::stop);
    connect(deleteAllButton_, &QPushButton::clicked, this, &DashboardWindow::confirmDeleteAll);
    // Only a log emptied has its columns back at their starting widths.
    connect(&session_, &DashboardSession::recordsDeleted, logView_, &LogView::resetColumnWidths);
    connect(&session_, &DashboardSession::deleteSettled, &deleteWait_, &DelayedProgress::drop);
    connect(aboutButton_, &QPushButton::clicked, this, &DashboardWindow::aboutRequested);
    connect(exitButton_, &QPushButton::clicked, this, &DashboardWindow::confirmExit);
}

void DashboardWindow::showLatestTexts()
{
    readingsPace_.runNow();
    recordCountPace_.runNow();
}

void DashboardWindow::showReadings()
{
    // A pace may come due after the close has unloaded what the labels show.
    if (!session_.isLoaded())
        return;
    // Each label is touched only when its text changes.
    for (Channel channel : Channel::all()) {
        const ChannelSettings &settings = session_.shownSettings()[channel];
        const QString &raw = session_.readings()->readingText(channel);
        showReading(readingLabels_[channel], readingFonts_[channel], settings.shownText(raw));
        const bool alarm = settings.isBeyondLimits(raw);
        if (alarm != std::exchange(alarmShown_[channel], alarm)) {
            QPalette palette = readingLabels_[channel]->palette();
            palette.setColor(QPalette::WindowText, alarm ? alarmRed : white);
            readingLabels_[channel]->setPalette(palette);
        }
    }
}

void DashboardWindow::showRecordCount()
{
    showText(recordCountLabel_, session_.recordCountText());
}

void DashboardWindow::showChannelSettings()
{
    for (Channel channel : Channel::all()) {
        const ChannelSettings &settings = session_.settings().channelSettings()[channel];
        sensorBoxes_[channel]->setTitle(settings.name);
        const bool picture = settings.unit == ChannelSettings::defaultUnit();
        unitPictures_[channel]->setVisible(picture);
        unitLabels_[channel]->setVisible(!picture);
        leavePictureOut(readingLabels_[channel], picture ? unitPictures_[channel] : nullptr);
        if (!picture)
            showReading(unitLabels_[channel], unitFont(), settings.unit);
    }
    showLatestTexts();
}

void DashboardWindow::start()
{
    session_.start();
    startWait_.begin(session_.progressDelayMs());
}

void DashboardWindow::confirmDeleteAll()
{
    const int answer =
        Messages::ask(this, {tr("U will lose all previous records..Do u want to continue??"),
                             tr("Confirmation Box"),
                             Messages::YesNo + Messages::Critical + Messages::DefaultSecond});
    if (answer != Messages::Yes)
        return;
    session_.deleteAllRecords();
    deleteWait_.begin(session_.progressDelayMs());
}

void DashboardWindow::confirmExit()
{
    const int answer =
        Messages::ask(this, {tr("Do u really want to quit ???"), tr("Confirmation box"),
                             Messages::YesNo + Messages::Critical + Messages::DefaultFourth});
    if (answer == Messages::Yes)
        emit exitConfirmed();
}
