#pragma once

#include "acquisition/qserialportservice.h"
#include "logging/channelsettings.h"

#include <QTimer>
#include <QWidget>

class DashboardSession;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class SerialPortList;

// The settings window: port 1's device and line settings, and each channel's name, unit,
// calibration, decimals and alarm limits. It opens on the values in force, above what the setup
// file held and is not used; OK (Enter) applies what it shows, Cancel (Escape) leaves everything
// as it was.
class SettingsWindow : public QWidget
{
    Q_OBJECT
public:
    // The list of ports is read again this often while the window is open, so that a device
    // plugged in meanwhile shows up.
    static constexpr int portRefreshMs = 1000;

    SettingsWindow(DashboardSession &session, const SerialPortList &ports,
                   QWidget *parent = nullptr);

    // The columns of the channel table, in their order.
    enum Column { Name, Unit, Raw1, Value1, Raw2, Value2, Decimals, LowLimit, HighLimit };

protected:
    // Escape cancels, Enter applies, wherever the focus is.
    void keyPressEvent(QKeyEvent *event) override;

private:
    QWidget *createPortBox();
    QWidget *createChannelBox();
    void refreshPorts();
    void showPort(const QString &device, const PortSettings &settings);
    void showChannels(const ChannelSettingsSet &channels);
    void showOtherPortField();
    QString chosenDevice() const;
    PortSettings chosenPortSettings() const;
    // Empty when every field reads; else the first field that does not, in words.
    QString readChannels(ChannelSettingsSet *channels) const;
    void applyAndClose();
    void closeWindow();

    DashboardSession &session_;
    const SerialPortList &ports_;
    QComboBox *portList_ = nullptr;
    QLineEdit *otherPort_ = nullptr;
    QComboBox *baudRate_ = nullptr;
    QComboBox *dataBits_ = nullptr;
    QComboBox *parity_ = nullptr;
    QComboBox *stopBits_ = nullptr;
    QComboBox *flowControl_ = nullptr;
    QTableWidget *channels_ = nullptr;
    QLabel *problem_ = nullptr;
    QPushButton *okButton_ = nullptr;
    QPushButton *cancelButton_ = nullptr;
    QTimer portRefresh_;
};
