#include "windows/settingswindow.h"

#include "acquisition/serialportlist.h"
#include "publish/mqttpublisher.h"
#include "session/dashboardsession.h"
#include "session/setuprules.h"
#include "windows/budgetbox.h"
#include "windows/look.h"
#include "windows/mqttsettingsbox.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <optional>

namespace {
const char *const otherPortText = QT_TRANSLATE_NOOP("SettingsWindow", "Other device:");

QComboBox *choices(QWidget *in, const char *name, const QList<std::pair<QString, QVariant>> &items)
{
    auto *box = new QComboBox(in);
    box->setObjectName(QLatin1String(name));
    for (const auto &[text, value] : items)
        box->addItem(text, value);
    return box;
}

void select(QComboBox *box, const QVariant &value)
{
    const int index = box->findData(value);
    box->setCurrentIndex(index >= 0 ? index : 0);
}

// The row of the table for a channel: "Sensor 1" first, "Sensor 8" last, as on screen.
int rowOf(Channel channel)
{
    return channel.screenNumber() - 1;
}

QString numberText(std::optional<double> value)
{
    return value ? QString::number(*value, 'g', 12) : QString();
}

QPalette alarmPalette(QPalette palette)
{
    palette.setColor(QPalette::WindowText, Qt::red);
    return palette;
}

QString portText(const SerialPortEntry &port)
{
    QStringList about;
    for (const QString &part : {port.description, port.manufacturer, port.serialNumber}) {
        if (!part.isEmpty())
            about << part;
    }
    return about.isEmpty() ? port.device
                           : QStringLiteral("%1  (%2)").arg(port.device, about.join(u", "));
}
} // namespace

SettingsWindow::SettingsWindow(DashboardSession &session, const SerialPortList &ports,
                               MqttPublisher *publisher, QWidget *parent)
    : QWidget(parent), session_(session), ports_(ports), publisher_(publisher)
{
    setObjectName(QStringLiteral("SettingsWindow"));
    setWindowTitle(tr("Settings"));
    setWindowIcon(applicationIcon());

    auto *layout = new QVBoxLayout(this);
    // What the setup file held and is not used, above what is in force instead.
    if (!session_.settings().setupProblems().isEmpty()) {
        auto *setupProblems = new QLabel(session_.settings().setupProblems().join(u'\n'), this);
        setupProblems->setObjectName(QStringLiteral("setupProblems"));
        setupProblems->setPalette(alarmPalette(setupProblems->palette()));
        setupProblems->setWordWrap(true);
        layout->addWidget(setupProblems);
    }
    // Made in the order they stand, top to bottom and left to right, which is the order Tab
    // takes through them; the channel table is one stop, its cells reached by the arrow keys.
    layout->addWidget(createPortBox());
    layout->addWidget(createChannelBox());
    budget_ = new BudgetBox(this);
    layout->addWidget(budget_);
    if (publisher_) {
        mqtt_ = new MqttSettingsBox(this);
        mqtt_->showSettings(publisher_->settings());
        layout->addWidget(mqtt_);
    }
    problem_ = new QLabel(this);
    problem_->setObjectName(QStringLiteral("problem"));
    problem_->setPalette(alarmPalette(problem_->palette()));
    okButton_ = new QPushButton(tr("OK"), this);
    okButton_->setObjectName(QStringLiteral("ok"));
    okButton_->setDefault(true);
    cancelButton_ = new QPushButton(tr("Cancel"), this);
    cancelButton_->setObjectName(QStringLiteral("cancel"));
    connect(okButton_, &QPushButton::clicked, this, &SettingsWindow::applyAndClose);
    connect(cancelButton_, &QPushButton::clicked, this, &SettingsWindow::closeWindow);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(problem_, 1);
    buttons->addWidget(okButton_);
    buttons->addWidget(cancelButton_);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    // The window opens with the first of them in focus.
    setFocusProxy(portList_);

    showPort(session_.reception().device(), session_.reception().settings());
    showChannels(session_.settings().channelSettings());
    budget_->show(session_.settings().budget());
    portRefresh_.setInterval(portRefreshMs);
    connect(&portRefresh_, &QTimer::timeout, this, &SettingsWindow::refreshPorts);
    portRefresh_.start();
}

QWidget *SettingsWindow::createPortBox()
{
    auto *box = new QGroupBox(tr("Port 1"), this);
    portList_ = new QComboBox(box);
    portList_->setObjectName(QStringLiteral("portList"));
    portList_->setMinimumContentsLength(48);
    portList_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    otherPort_ = new QLineEdit(box);
    otherPort_->setObjectName(QStringLiteral("otherPort"));
    otherPort_->setPlaceholderText(QStringLiteral("/dev/..."));
    connect(portList_, &QComboBox::currentIndexChanged, this, &SettingsWindow::showOtherPortField);

    baudRate_ = new QComboBox(box);
    baudRate_->setObjectName(QStringLiteral("baudRate"));
    baudRate_->setEditable(true);
    baudRate_->setValidator(new QIntValidator(1, 99'999'999, baudRate_));
    for (const int rate : {1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200})
        baudRate_->addItem(QString::number(rate));
    dataBits_ = choices(box, "dataBits", {{"5", "5"}, {"6", "6"}, {"7", "7"}, {"8", "8"}});
    parity_ = choices(box, "parity",
                      {{tr("None"), "N"},
                       {tr("Even"), "E"},
                       {tr("Odd"), "O"},
                       {tr("Mark"), "M"},
                       {tr("Space"), "S"}});
    stopBits_ = choices(box, "stopBits", {{"1", "1"}, {"1.5", "1.5"}, {"2", "2"}});
    flowControl_ =
        choices(box, "flowControl", {{tr("None"), 0}, {tr("XON/XOFF"), 1}, {tr("RTS/CTS"), 2}});

    auto *line = new QHBoxLayout;
    for (const auto &[caption, control] : {std::pair{QT_TR_NOOP("Baud"), baudRate_},
                                           {QT_TR_NOOP("Data bits"), dataBits_},
                                           {QT_TR_NOOP("Parity"), parity_},
                                           {QT_TR_NOOP("Stop bits"), stopBits_},
                                           {QT_TR_NOOP("Flow control"), flowControl_}}) {
        line->addWidget(new QLabel(tr(caption), box));
        line->addWidget(control);
    }
    line->addStretch();
    auto *form = new QFormLayout(box);
    form->addRow(tr("Device:"), portList_);
    form->addRow(tr(otherPortText), otherPort_);
    form->addRow(line);
    refreshPorts();
    return box;
}

QWidget *SettingsWindow::createChannelBox()
{
    auto *box = new QGroupBox(tr("Channels"), this);
    channels_ = new QTableWidget(Channel::count, Stale + 1, box);
    channels_->setObjectName(QStringLiteral("channels"));
    channels_->setHorizontalHeaderLabels({tr("Name"), tr("Unit"), tr("Raw 1"), tr("Value 1"),
                                          tr("Raw 2"), tr("Value 2"), tr("Decimals"),
                                          tr("Low alarm"), tr("High alarm"), tr("Deadband"),
                                          tr("Delay (s)"), tr("Stale (s)")});
    QStringList numbers;
    for (Channel channel : Channel::all())
        numbers << QString::number(channel.screenNumber());
    channels_->setVerticalHeaderLabels(numbers);
    channels_->setColumnWidth(Name, 140);
    for (int column = Unit; column <= Stale; ++column)
        channels_->setColumnWidth(column, 76);
    channels_->setTabKeyNavigation(false);
    // A cell's editor that goes would hand the focus on to the next control of the main window,
    // which may be another window's; it stays with the table, for the next key.
    connect(channels_->itemDelegate(), &QAbstractItemDelegate::closeEditor, channels_,
            [this] { channels_->setFocus(); });
    channels_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    channels_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    channels_->setToolTip(
        tr("A calibration is a straight line through two points, raw 1 -> value 1 and raw 2 -> "
           "value 2; leave all four empty to show the raw count. Alarm limits are in the unit. An "
           "alarm starts once the value has been beyond its limit for the delay, and ends once it "
           "is back inside by the deadband (in the unit). A ticked channel that receives nothing "
           "for its stale time while the port receives is an alarm too."));
    // Every row and column in sight, without scrolling.
    const int frame = 2 * channels_->frameWidth();
    channels_->setFixedSize(channels_->verticalHeader()->sizeHint().width() +
                                channels_->horizontalHeader()->length() + frame,
                            channels_->horizontalHeader()->sizeHint().height() +
                                channels_->verticalHeader()->length() + frame);
    alarmSound_ = new QCheckBox(tr("Sound at an alarm's start"), box);
    alarmSound_->setObjectName(QStringLiteral("alarmSound"));
    alarmSound_->setChecked(session_.settings().alarmSound());
    auto *layout = new QVBoxLayout(box);
    layout->addWidget(channels_);
    layout->addWidget(alarmSound_);
    return box;
}

void SettingsWindow::refreshPorts()
{
    const QList<SerialPortEntry> ports = ports_.ports();
    QList<QVariant> shown;
    for (int i = 0; i + 1 < portList_->count(); ++i)
        shown << portList_->itemData(i);
    QList<QVariant> listed;
    for (const SerialPortEntry &port : ports)
        listed << port.chosenName();
    if (portList_->count() > 0 && shown == listed)
        return;

    // The choice stays as it is; a device that went away stays chosen as another device.
    const QVariant chosen = portList_->currentData();
    const QSignalBlocker quiet(portList_);
    portList_->clear();
    for (const SerialPortEntry &port : ports) {
        portList_->addItem(portText(port), port.chosenName());
        portList_->setItemData(portList_->count() - 1, port.chosenName(), Qt::ToolTipRole);
    }
    portList_->addItem(tr(otherPortText), QString());
    const int index = portList_->findData(chosen);
    portList_->setCurrentIndex(index >= 0 ? index : portList_->count() - 1);
    if (index < 0 && !chosen.toString().isEmpty())
        otherPort_->setText(chosen.toString());
    showOtherPortField();
}

void SettingsWindow::showPort(const QString &device, const PortSettings &settings)
{
    // A device the list holds is shown there, by its stable name or its own.
    int index = portList_->findData(device);
    for (const SerialPortEntry &port : ports_.ports()) {
        if (index < 0 && port.device == device)
            index = portList_->findData(port.chosenName());
    }
    portList_->setCurrentIndex(index >= 0 ? index : portList_->count() - 1);
    otherPort_->setText(index >= 0 ? QString() : device);
    showOtherPortField();

    const QStringList line = settings.settings.split(u',');
    baudRate_->setCurrentText(line.value(0, QStringLiteral("9600")));
    select(parity_, line.value(1).toUpper());
    select(dataBits_, line.value(2));
    select(stopBits_, line.value(3));
    select(flowControl_, settings.handshaking);
}

void SettingsWindow::showOtherPortField()
{
    otherPort_->setEnabled(portList_->currentIndex() == portList_->count() - 1);
}

void SettingsWindow::showChannels(const ChannelSettingsSet &channels)
{
    for (Channel channel : Channel::all()) {
        const ChannelSettings &one = channels[channel];
        const std::optional<Calibration> &line = one.calibration;
        const QString texts[] = {
            one.name,
            one.unit,
            line ? numberText(line->raw1) : QString(),
            line ? numberText(line->value1) : QString(),
            line ? numberText(line->raw2) : QString(),
            line ? numberText(line->value2) : QString(),
            QString::number(one.decimals),
            numberText(one.lowLimit),
            numberText(one.highLimit),
            numberText(one.deadband > 0 ? std::optional(one.deadband) : std::nullopt),
            numberText(one.delaySeconds > 0 ? std::optional(one.delaySeconds) : std::nullopt),
            numberText(one.staleSeconds),
        };
        for (int column = Name; column <= Stale; ++column)
            channels_->setItem(rowOf(channel), column, new QTableWidgetItem(texts[column]));
    }
}

QString SettingsWindow::chosenDevice() const
{
    const QString listed = portList_->currentData().toString();
    return listed.isEmpty() ? otherPort_->text().trimmed() : listed;
}

PortSettings SettingsWindow::chosenPortSettings() const
{
    PortSettings settings = session_.reception().settings();
    settings.settings =
        QStringList{baudRate_->currentText(), parity_->currentData().toString(),
                    dataBits_->currentData().toString(), stopBits_->currentData().toString()}
            .join(u',');
    settings.handshaking = flowControl_->currentData().toInt();
    return settings;
}

QString SettingsWindow::readChannels(ChannelSettingsSet *channels) const
{
    for (Channel channel : Channel::all()) {
        const int row = rowOf(channel);
        const auto text = [&](Column column) { return channels_->item(row, column)->text(); };
        const QString where = tr("Channel %1: ").arg(channel.screenNumber());
        std::optional<double> numbers[Stale + 1];
        for (const Column column :
             {Raw1, Value1, Raw2, Value2, LowLimit, HighLimit, Deadband, Delay, Stale}) {
            QString problem;
            numbers[column] = SetupRules::number(text(column), locale(), &problem);
            if (!problem.isEmpty())
                return where + problem;
        }
        ChannelSettings &one = (*channels)[channel];
        one.name = text(Name).trimmed();
        one.unit = text(Unit).trimmed();
        if (one.name.isEmpty())
            return where + tr("it needs a name.");
        const int pointsGiven = int(numbers[Raw1].has_value()) + int(numbers[Value1].has_value()) +
                                int(numbers[Raw2].has_value()) + int(numbers[Value2].has_value());
        one.calibration.reset();
        if (pointsGiven == 4)
            one.calibration =
                Calibration{*numbers[Raw1], *numbers[Value1], *numbers[Raw2], *numbers[Value2]};
        else if (pointsGiven != 0)
            return where + tr("a calibration needs both points, raw and value.");
        QString problem =
            one.calibration ? SetupRules::calibrationProblem(*one.calibration) : QString();
        if (!problem.isEmpty())
            return where + problem;
        one.decimals = SetupRules::decimals(text(Decimals), &problem).value_or(0);
        one.lowLimit = numbers[LowLimit];
        one.highLimit = numbers[HighLimit];
        if (problem.isEmpty())
            problem = SetupRules::limitsProblem(one.lowLimit, one.highLimit);
        if (!problem.isEmpty())
            return where + problem;
        if (numbers[Deadband].value_or(0) < 0 || numbers[Delay].value_or(0) < 0 ||
            numbers[Stale].value_or(1) <= 0)
            return where + tr("a deadband or a delay is never below 0, a stale time "
                              "is more than 0.");
        one.deadband = numbers[Deadband].value_or(0);
        one.delaySeconds = numbers[Delay].value_or(0);
        one.staleSeconds = numbers[Stale];
    }
    return {};
}

void SettingsWindow::applyAndClose()
{
    ChannelSettingsSet channels = session_.settings().channelSettings();
    QString problem = readChannels(&channels);
    const QString device = chosenDevice();
    if (problem.isEmpty() && device.isEmpty())
        problem = tr("Port 1 needs a device.");
    if (problem.isEmpty() && baudRate_->currentText().toInt() <= 0)
        problem = tr("Port 1 needs a baud rate.");
    if (problem.isEmpty() && mqtt_)
        problem = mqtt_->problem();
    problem_->setText(problem);
    if (!problem.isEmpty())
        return;
    session_.settings().setChannelSettings(channels);
    session_.settings().setAlarmSound(alarmSound_->isChecked());
    const PortSettings portSettings = chosenPortSettings();
    if (device != session_.reception().device() ||
        portSettings.settings != session_.reception().settings().settings ||
        portSettings.handshaking != session_.reception().settings().handshaking)
        session_.reception().choose(device, portSettings);
    session_.settings().setBudget(budget_->chosen());
    // A refused connection is tried again on OK: the password file or the CA may have been
    // mended meanwhile.
    if (mqtt_ && (mqtt_->chosenSettings() != publisher_->settings() ||
                  publisher_->state().kind == MqttPublisher::State::Kind::Problem))
        publisher_->apply(mqtt_->chosenSettings());
    closeWindow();
}

void SettingsWindow::keyPressEvent(QKeyEvent *event)
{
    // Keys that a control leaves alone; a cell's editor hands its Enter on before its text,
    // and is left to take that text over.
    if (channels_->viewport()->isAncestorOf(focusWidget())) {
        QWidget::keyPressEvent(event);
        return;
    }
    switch (event->key()) {
    case Qt::Key_Escape:
        closeWindow();
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        applyAndClose();
        break;
    default:
        QWidget::keyPressEvent(event);
    }
}

void SettingsWindow::closeWindow()
{
    // Inside the main window, the frame around the window closes with it.
    if (auto *frame = qobject_cast<QMdiSubWindow *>(parentWidget()))
        frame->close();
    else
        close();
}
