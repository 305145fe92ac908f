#pragma once

#include <string>
#include <vector>

// Serial port names. "COM1" to "COM16" (the names the settings and the dialog use) are the
// serial ports /dev/ttyS0 to /dev/ttyS15, and further numbers continue the row; a name that
// starts with "/" is a device path, such as /dev/ttyUSB0 for a serial-to-USB adapter.
// Returns an empty path for a name that is neither.
std::string SerialDevicePath(const std::string& name);

// The serial devices present under `devRoot`: USB adapters (ttyUSB*, ttyACM*), the built-in
// ports ttyS* that answer as a serial port with a UART behind them (most of the 32 nodes a
// kernel makes have none), and the adapters' stable names under serial/by-id, which stay the
// same when an adapter is plugged in elsewhere. Full paths, each group in sorted order.
std::vector<std::string> PresentSerialDevices(const std::string& devRoot = "/dev");

// The port of settings that name none: the first serial device present, else "COM1".
std::string DefaultSerialPort(const std::string& devRoot = "/dev");
