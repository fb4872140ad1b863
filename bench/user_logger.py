#!/usr/bin/env python3
"""What an operator might write instead of the program: read the unit's bytes from the serial
port and save one record per byte, each in its own commit, with the settings of the program's
log (write-ahead log, full sync, the same journal limit and busy timeout).

    user_logger.py PORT LOG RECORDS

Prints "ready" once the port and the log are open, "done" after RECORDS records, then waits for
its standard input to close, so that whoever started it can read its CPU time first.
"""
import datetime
import os
import sqlite3
import sys
import termios
import tty

try:
    import serial
except ImportError:  # plain termios when pyserial is not installed
    serial = None


def open_port(path):
    if serial is not None:
        port = serial.Serial(path, 9600, timeout=None)
        return lambda: port.read(1)
    fd = os.open(path, os.O_RDONLY | os.O_NOCTTY)
    tty.setraw(fd, termios.TCSANOW)
    return lambda: os.read(fd, 1)


def main():
    port_path, log_path, records = sys.argv[1], sys.argv[2], int(sys.argv[3])
    read_byte = open_port(port_path)
    db = sqlite3.connect(log_path, timeout=5.0, isolation_level=None)
    db.execute("PRAGMA journal_mode=WAL")
    db.execute("PRAGMA synchronous=FULL")
    db.execute("PRAGMA journal_size_limit=4194304")
    insert = ('INSERT INTO daq ("Serial", "Date/Time", "Sensor 1", "Sensor2", "Sensor3", '
              '"Sensor4", "Sensor5", "Sensor6", "Sensor7", "Sensor8") '
              'VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)')
    readings = [0] * 8
    channel = None
    print("ready", flush=True)

    for serial_number in range(1, records + 1):
        byte = read_byte()
        if not byte:
            break
        value = byte[0]
        if channel is None and ord("0") <= value <= ord("7"):
            channel = value - ord("0")
        elif channel is not None:
            readings[channel] = value
            channel = None
        now = datetime.datetime.now().strftime("%Y-%m-%d %H:%M:%S.%f")[:-3]
        db.execute("BEGIN")
        db.execute(insert, [serial_number, now] + readings)
        db.execute("COMMIT")

    print("done", flush=True)
    sys.stdin.read()
    db.close()


if __name__ == "__main__":
    main()
