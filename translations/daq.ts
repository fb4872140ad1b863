<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1">
<context>
    <name>AboutWindow</name>
    <message>
        <source>Author: A. Developer</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Email: daq@example.org</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Web: http://www.example.org</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>About...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source> Data Acquisition and Logging System </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>This software is a part of the Data Acquisition Project. This Application receives data from the serial port of PC and saves the data in the file which can be read on the dash board.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Close</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>AlarmExport</name>
    <message>
        <source>Cannot read &quot;%1&quot;: %2.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cannot write the CSV: %1.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Will not write the CSV to &quot;%1&quot;: %2.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cannot write &quot;%1&quot;: %2.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>AlarmText</name>
    <message>
        <source>Serial port 1 lost</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 below %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 low</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 above %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 high</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 stale</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Alarm: %1, nothing received for %2 s</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Alarm: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Alarm: %1: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Alarm over: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Alarm over: %1, lowest %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Alarm over: %1, highest %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Alarm acknowledged: %1</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>AlarmsWindow</name>
    <message>
        <source>Acknowledge</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Alarms</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Alarm</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Started</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Value</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ended</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Extreme</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Acknowledged</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>active</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>not seen to end</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>BlockSummaries</name>
    <message>
        <source>its table %1 cannot be written: %2</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>BudgetBox</name>
    <message>
        <source>Disk budget</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>All</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source> days</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No bound</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source> GB</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Keep the last:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>At most:</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>Channel</name>
    <message>
        <source>Sensor %1</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>CommandLine</name>
    <message>
        <source>Show this help and end.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Show the version and end.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1: %2
Try &apos;%1 --help&apos;.
</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>CsvExport</name>
    <message>
        <source>a time as stored, yyyy-MM-dd HH:mm:ss.zzz, or a leading part of it (2026-12-22, 2026-12-22 14, 2026-12-22 14:30), with a blank or T between the date and the hour (2026-12-22T14:30)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>it is the log &quot;%1&quot; itself</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>it is %1, which SQLite keeps beside the log</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Will not write the CSV to &quot;%1&quot;: %2.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cannot write &quot;%1&quot;: %2.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Nothing to export from &quot;%1&quot;: the log holds no records.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The export was cancelled.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cannot write the CSV: %1.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cannot read &quot;%1&quot;: %2.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>DashboardSession</name>
    <message>
        <source>Viewing only: %1 logs into this log.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The disk that holds the log &quot;%1&quot; has %2 free, less than a day of records at the line rate (%3); set a disk budget in the Settings or free some room.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>DashboardWindow</name>
    <message>
        <source>Saving %1...

Reception goes on once they are in the log. If another program holds the log, closing it lets them in.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Deleting the records...

Reception goes on meanwhile. If another program holds the log, closing it lets the delete run.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source> Data Acqusition cum logging system ... Ver 0.01</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source> Data Acquisition and Logging System </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Total Records -</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>EXIT</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>About</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Channel Values</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sensor 1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sensor 8</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Delete All Records</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Start</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Stop</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sensor 7</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sensor 6</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sensor 5</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sensor 4</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sensor 3</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sensor 2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Select Working Channels</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>U will lose all previous records..Do u want to continue??</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Confirmation Box</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Do u really want to quit ???</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Confirmation box</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>DatasheetWindow</name>
    <message>
        <source>the file cannot be read</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>file not found</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>not a PDF file</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>it is protected by a password</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>its security scheme is not supported</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>unknown error</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Datasheet</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The datasheet %1 could not be opened: %2.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ExportChoiceDialog</name>
    <message>
        <source>Export CSV</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>What is shown: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The whole log: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Export...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The CSV takes:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>no records</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>1 record at %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 records from %2 to %3</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>all eight channels</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>no channel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the channels %1</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>FileHolders</name>
    <message>
        <source>process %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1, process %2</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>KeptRecords</name>
    <message>
        <source>Cannot write &quot;%1&quot;: %2.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>LogFile</name>
    <message>
        <source>it is held by another program</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>it does not exist</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>it does not exist, nor does its folder &quot;%1&quot;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>it does not exist, and its folder cannot be made: &quot;%1&quot; is a file, where a folder must be</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>its folder cannot be written, and the log needs to make %1-wal and %1-shm beside it</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the disk that holds it is full</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>LogPlace</name>
    <message>
        <source>daq.mdb beside the program where its folder holds one, else %1 in the user&apos;s data folder, $XDG_DATA_HOME/daq or ~/.local/share/daq</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cannot create the folder &quot;%1&quot;.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Made a new, empty log &quot;%1&quot;.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>LogSchema</name>
    <message>
        <source>Cannot create &quot;%1&quot;: %2.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&quot;%1&quot; exists already; it is left as it is.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>LogStore</name>
    <message>
        <source>Cannot open the log file &quot;%1&quot;: %2.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cannot delete the records of the log file &quot;%1&quot;: %2.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cannot save a record in the log file &quot;%1&quot;: %2.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cannot delete the oldest records of the log file &quot;%1&quot;: %2.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cannot summarize the records of the log file &quot;%1&quot;: %2.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the table daq lacks the field %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the table daq lacks the fields %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>it has no table daq</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Qt&apos;s SQLite driver gives no handle to its connection</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>its table %1 cannot be read: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>it is not open</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The records could not all be folded into &quot;%1&quot;: it is whole only with &quot;%1-wal&quot; beside it. Keep the two together.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>LoggerLock</name>
    <message>
        <source>process %1 (%2) on %3</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <source>Saving %1...

The program ends as soon as they are on disk. If another program holds the log, closing it lets them in.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Opening the log &quot;%1&quot;...

The dashboard opens as soon as the log is ready. If another program holds the log, closing it lets it in.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Data Acqusition Cum Logging System </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Dash Board</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Schematic</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Help</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>About</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Settings</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Trend</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Alarms</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Exit</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1

The dashboard opens once that program lets go of the log. Try again, or cancel and leave the dashboard closed?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Log held by another program</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Try Again</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1

%2 records received are not saved. Try again, save them to another file, or quit and lose them?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Records not saved</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save to Another File...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Quit and Lose Them</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save the records that are not saved</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Log files (*.mdb);;CSV files (*.csv)</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>Messages</name>
    <message>
        <source>1 record</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 records</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>MqttPublisher</name>
    <message>
        <source>MQTT: connecting</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>MQTT: connected</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>MQTT: catching up (%1 behind)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>MQTT: away since %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>MQTT: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the broker refused the user name or password</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the broker refused the client id</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the broker refused the connection (%1)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>cannot make an MQTT client</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>cannot use the CA file or client certificate: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the broker&apos;s certificate is not trusted (CA file &quot;%1&quot;) or the TLS handshake failed</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>MqttSettings</name>
    <message>
        <source>The broker &quot;%1&quot; is not of the form mqtt://host:1883 or mqtts://host:8883.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>cannot read the password file &quot;%1&quot;: %2.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>MqttSettingsBox</name>
    <message>
        <source>MQTT: publish every record to a broker</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Broker:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>mqtt://host:1883 or mqtts://host:8883</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Topic prefix:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>User name:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Password file:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>a file whose first line is the password</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>CA file:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Client id:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Client certificate:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Client key:</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>PortAdvice</name>
    <message>
        <source>Choose the unit&apos;s port in Settings.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Members of the group %1 may open it: join it with &quot;sudo adduser %2 %1&quot;, then log out and in again; or choose another port in Settings.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No group of users may open it: ask the administrator for access, or choose another port in Settings.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>PortLock</name>
    <message>
        <source>another program (process %1) is using it</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>another program is using it</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>PortStateLabel</name>
    <message>
        <source>Port 1: receiving on %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Port 1: lost, trying again</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Port 1: stopped</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>; %1 from the next Start</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>QSerialPort</name>
    <message>
        <source>Permission error while locking the device</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>QSerialPortService</name>
    <message>
        <source>Invalid settings &quot;%1&quot;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Invalid handshaking %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the device hung up</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>RescueLog</name>
    <message>
        <source>%1 records that the log could not take are saved in the rescue log &quot;%2&quot;.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 records received are lost: neither the log nor a rescue log can take them. %2</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>SchematicWindow</name>
    <message>
        <source>Schematic Diagram For Data Logger</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>SerialLink</name>
    <message>
        <source>Serial port 1 (%1) could not be opened: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Serial port 1 (%1): reading held back, the log&apos;s disk cannot keep up with the input; bytes that arrive while the port&apos;s buffer is full may be lost, and this port cannot count them</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Serial port 1 (%1): reading held back, the log&apos;s disk could not keep up with the input; the port dropped %2 bytes meanwhile</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Serial port 1 (%1) stopped: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Serial port 1 (%1) is receiving again</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>SettingsWindow</name>
    <message>
        <source>Other device:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Settings</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>OK</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Port 1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>None</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Even</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Odd</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Mark</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Space</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>XON/XOFF</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>RTS/CTS</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Baud</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Data bits</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Parity</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Stop bits</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Flow control</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Device:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Channels</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unit</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Raw 1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Value 1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Raw 2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Value 2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Decimals</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Low alarm</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>High alarm</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Deadband</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Delay (s)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Stale (s)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>A calibration is a straight line through two points, raw 1 -&gt; value 1 and raw 2 -&gt; value 2; leave all four empty to show the raw count. Alarm limits are in the unit. An alarm starts once the value has been beyond its limit for the delay, and ends once it is back inside by the deadband (in the unit). A ticked channel that receives nothing for its stale time while the port receives is an alarm too.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sound at an alarm&apos;s start</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Channel %1: </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>it needs a name.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>a calibration needs both points, raw and value.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>a deadband or a delay is never below 0, a stale time is more than 0.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Port 1 needs a device.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Port 1 needs a baud rate.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>SetupFile</name>
    <message>
        <source>The entry is not used.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The entries are not used.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>a channel needs a name.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>a calibration needs both points, raw and value.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>it cannot be below 0.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1: the channels go from 1 to 8.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The others are used.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>SetupRules</name>
    <message>
        <source>&quot;.&quot; or &quot;%1&quot;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&quot;%1&quot; is beyond the range of numbers.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&quot;%1&quot; is no number: write it without a group separator, with %2 before any decimals.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&quot;%1&quot; is no number.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>decimals go from 0 to %1.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the two points of a calibration need two raw values.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the calibration gives no number for raw %1.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the low alarm lies above the high one.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&quot;%1&quot; is no line: baud rate, parity (N, E, O, M or S), data bits (5 to 8) and stop bits (1, 1.5 or 2), as in &quot;9600,N,8,1&quot;.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&quot;%1&quot; is no flow control: 0 for none, 1 for XON/XOFF, 2 for RTS/CTS.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>SpanStatisticsDialog</name>
    <message>
        <source>Statistics</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Channel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Min</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Max</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Mean</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Count</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Copy</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>none</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TrendCursors</name>
    <message>
        <source>Cursor %1: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Δt: %1 s</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>none</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source> to </source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TrendImage</name>
    <message>
        <source>Cannot write &quot;%1&quot;: %2.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Nothing to draw from &quot;%1&quot;: the log holds no records.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cannot read &quot;%1&quot;: %2.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TrendSource</name>
    <message>
        <source>Cannot read &quot;%1&quot;: %2.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>it is not a file</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>there is no such file</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>it is locked by another program&apos;s write; reading it again shortly</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>it is not a data log, it has no table daq</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>it is not a data log, its table daq has no field &quot;%1&quot;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&quot;%1&quot; is locked by another program&apos;s write; reading it again shortly.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TrendView</name>
    <message>
        <source>Counts</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Reading</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 to %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>none</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Serial %1, %2</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TrendWindow</name>
    <message>
        <source>All</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Last 10 minutes</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Last hour</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;File</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Export CSV...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save &amp;Image...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Print...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>View</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>from 2026-12-22 14:00</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>to</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Show</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Follow</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>New records move a view of the log&apos;s end along</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>End</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The log&apos;s end at the width shown, followed (End)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 - Data Logger Trend</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Open...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Open Log</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Data logs (*.mdb);;All files (*)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Recent Logs</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The log holds no records.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 shown, from %2 to %3</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Reading the records</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source> records</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>; block summaries built for %1 %</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Export CSV</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>CSV files (*.csv);;All files (*)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Exporting %1 to &quot;%2&quot;...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the whole log</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the records shown</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save Image</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>PNG images (*.png);;SVG drawings (*.svg);;PDF documents (*.pdf)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Show a Range</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 &quot;%2&quot; is not a time; give %3.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>From</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>To</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>From &quot;%1&quot; is after to &quot;%2&quot;.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>UnitLine</name>
    <message>
        <source>not a terminal device</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the line failed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the device hung up</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>WindowlessRun</name>
    <message>
        <source>Signal %1: ending.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Logging into &quot;%1&quot; from %2.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>daq</name>
    <message>
        <source>The PC side of the eight-channel data acquisition unit: shows, logs and stores every reading that arrives on serial port 1.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The serial device that stands for port 1 (default: %1).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>device</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The log file (default: %1, made empty on the first run); daq-initdb makes one.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>path</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>When port 1 hangs up or cannot be opened, try it again every second and receive again as soon as it opens; each loss and return is told here, with its time.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Log with no window and no display, until SIGTERM or SIGINT; every message goes here, with its time. Implies --reconnect.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Keep the records of the last &lt;days&gt; days only; the oldest go as new ones come (default: as in the Settings, else every record).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>days</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Keep the log within &lt;gigabytes&gt; GB; the oldest records go as new ones come, and the file grows no further (default: as in the Settings, else no bound).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>gigabytes</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Publish every record to the MQTT broker at this URL (mqtt://host:1883, mqtts://host:8883) for this run; the other MQTT settings, a password file among them, come from the settings.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>url</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unexpected argument &apos;%1&apos;.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the serial device</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the log file</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the broker&apos;s URL</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The value of &apos;--%1&apos; is empty; give %2.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The value of &apos;--keep-days&apos; is not a number of days: &apos;%1&apos;.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The value of &apos;--keep-gb&apos; is not a size in GB: &apos;%1&apos;.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>another process</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 logs into &quot;%2&quot; already.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>daq-demo</name>
    <message>
        <source>daq-sim did not name its pseudo-terminal</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The data logger with port 1 on a pseudo-terminal fed by daq-sim.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Read this device instead of starting daq-sim.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>path</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The log file (default: %1, made empty on the first run).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Print the record count label to standard output at each change, and &quot;received N&quot; at the end: the records made of what was read.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>For tests: how long another program&apos;s lock on the log is waited out before a save fails (default: %1).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>milliseconds</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Passed to daq-sim, after --.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The value of &apos;--%1&apos; is empty; give a path.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The value of &apos;--busy-timeout&apos; is not a number of milliseconds: &apos;%1&apos;.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>daq-initdb</name>
    <message>
        <source>Creates an empty log file with its tables daq and channel_settings at PATH, which must not exist.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The log file to create.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Give the PATH of the log to create.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unexpected argument &apos;%1&apos;: one PATH only.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The PATH is empty; give the file to create.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>daq-sim</name>
    <message>
        <source>The acquisition unit&apos;s side of the serial line, simulated.

Sends selector and value pairs to a pseudo-terminal of its own, or to --device, until --count
pairs are sent or SIGINT or SIGTERM arrives; then prints &quot;sent B bytes, P pairs&quot; (P = B / 2).

Patterns:
  cycle   pair k (from 0) is the selector &apos;0&apos; + k mod 8, then the value byte
          (k + k div 256) mod 256: every channel meets every value 0 to 255, 0 and 48 to 55
          included, within 2048 pairs.
  random  bytes 0 to 255, each the top 8 bits of the next output of std::mt19937 seeded with
          --seed, taken two at a time as pairs: selectors and values alike are arbitrary. The
          same seed always gives the same bytes.

On a pseudo-terminal the first line of output is the slave&apos;s path. Sending starts --settle ms
after a reader opens the slave (the reader empties its receive buffer on opening), pauses while
no one holds the slave open and goes on, where it left off, when a reader opens it again. Once
the count is sent, the pseudo-terminal stays until the reader closes it, so that the reader gets
every byte. A --device is set raw at 9600,N,8,1 and written at once, without waiting.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Make PATH a symbolic link to the slave; an existing link is replaced, any other file kept.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>PATH</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Write to this terminal device instead of a pseudo-terminal of its own.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Pairs a second (default 480, the 9600-baud line full).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>PAIRS_PER_SECOND</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>As fast as the reader takes them.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Pairs to send (default: until stopped).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>PAIRS</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>cycle (default) or random.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>NAME</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Seed of the random pattern (default 1).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>N</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Milliseconds from a reader&apos;s open to the first byte (default 200).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>MS</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unexpected argument &apos;%1&apos;; no arguments are taken besides the options.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The value of &apos;--%1&apos; is empty.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>--link names the slave of a pseudo-terminal, so not with --device.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Either --rate or --fast.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&apos;%1&apos; is no value of &apos;--%2&apos;: give %3.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>a number above 0 and up to 1000000</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>a whole number, 0 or more</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>a whole number of milliseconds, 0 or more</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>a whole number from 0 to 4294967295</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>cycle or random</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 is no symbolic link; it is left alone</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>cannot link %1: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>cannot open the line: %1</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>daq-trend</name>
    <message>
        <source>&amp;Quit</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Will not write the CSV to standard output: %1.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cannot write to standard output: %1.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Draws the eight channels of a data log against time, also while the logger writes to it; with --csv or --image, writes a time range of it as CSV or as a picture instead, without a window or a display.
Keys: + and - zoom, the arrows pan, Home shows the whole log; the wheel zooms around the mouse and a drag pans.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Write the records as CSV to &lt;file&gt; (- for standard output) and end.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>file</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Draw the plot to &lt;file&gt;, PNG, SVG or PDF by its suffix, and end.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>With --image: the picture&apos;s width and height in pixels (default 1280x720).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>With --csv or --image: the first time, as stored (yyyy-MM-dd HH:mm:ss.zzz) or a leading part, also with T in place of the blank.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>time</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>With --csv or --image: the last time, included, or a leading part of it: every time that starts with it is included.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Tell the readings as the raw counts of the table daq, under the names Sensor 1 to Sensor 8: no names, values or units from the channel settings kept in the log, and a CSV of the table&apos;s fields alone; with --image, the lines in counts.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Write the log&apos;s alarms as CSV to &lt;file&gt; (- for standard output) and end: each alarm&apos;s kind, channel, start, end, extreme value and acknowledgement.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The log file (default: %1).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>one log file at most.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the name of the log file is empty.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the value of --csv is empty; give a file, or - for standard output.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>--csv and --image: one at a time.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>--image &quot;%1&quot; does not end in %2.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>--from and --to go with --csv or --image.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>--size goes with --image.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>--size &quot;%1&quot; is not WxH, two numbers of pixels from 100 to 20000 (1280x720).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the value of --alarms-csv is empty; give a file, or - for standard output.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>--alarms-csv goes alone, without --csv or --image.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>--%1 &quot;%2&quot; is not a time; give %3.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>--from &quot;%1&quot; is after --to &quot;%2&quot;.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
</TS>
