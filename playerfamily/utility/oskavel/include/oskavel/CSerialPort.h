#pragma once
// A serial port run by one monitoring thread: it waits at once for the end request, a queued
// write and received bytes, and hands every received byte to the owner's callback (on the
// monitoring thread). Port n is the device of the setting "SerialPort/COM<n>" (store
// "PlayerUtilities"), /dev/ttyS<n-1> when unset; it is opened raw with the settings text
// "baud=%d parity=%c data=%d stop=%d", no flow control, DTR and RTS on.
//
// WriteToPort queues a copy of the data for the thread; a second write waits until the thread
// has sent the first. Not copyable.

#include <oskavel/MyLibTypes.h>
#include <oskavel/OskavelExport.h>

#include <memory>
#include <string>

namespace MyLib {

// The port settings as applied (the fields of the Windows record that matter here).
struct DCB {
    DWORD BaudRate = 0;
    BYTE ByteSize = 8;
    BYTE Parity = 0;   // 0 none, 1 odd, 2 even, 3 mark, 4 space
    BYTE StopBits = 0; // 0 one, 1 one and a half, 2 two
    bool fOutxCtsFlow = false;
    bool fOutxDsrFlow = false;
    bool fOutX = false;
    bool fInX = false;
    bool fDtrControl = false; // DTR raised
    bool fRtsControl = false; // RTS raised
};

class OSKAVEL_EXPORT CSerialPort {
public:
    static constexpr DWORD EV_RXCHAR = 0x0001; // the only communication event handled
    using ReceiveCallback = void (*)(void* owner, BYTE* data, DWORD count);

    CSerialPort();
    // Ends the monitoring thread, frees the write buffer and closes the port.
    virtual ~CSerialPort();
    CSerialPort(const CSerialPort&) = delete;
    CSerialPort& operator=(const CSerialPort&) = delete;

    // Ends a running monitoring thread, takes a new write buffer of `writeBufferSize` bytes,
    // (re)opens the port `portNumber` and applies the settings; the port is purged. FALSE when
    // the port cannot be opened (or is 0); settings the device refuses are not reported.
    bool InitPort(void* owner, unsigned portNumber = 1, unsigned baud = 19200, char parity = 'N',
                  unsigned dataBits = 8, unsigned stopBits = 1, DWORD eventMask = EV_RXCHAR,
                  unsigned writeBufferSize = 512);
    // Starts the monitoring thread and returns once it has purged the port and watches it;
    // FALSE without an open port or when it already runs.
    bool StartMonitoring();
    // Lets a stopped thread go on / makes it wait (it takes no bytes and sends nothing meanwhile).
    bool RestartMonitoring();
    bool StopMonitoring();

    // Queues `length` bytes for the thread; refused (nothing queued) for null data, a length
    // below 1 or above the write buffer size. Waits while an earlier write is still queued and
    // the thread runs.
    void WriteToPort(const BYTE* data, int length);

    DCB GetDCB() const;
    DWORD GetCommEvents() const;
    DWORD GetWriteBufferSize() const;
    void ProcessErrorMessage(const char*) {}

    // The settings text for the four values, as InitPort applies it.
    static std::string s_F_s_SettingsText(unsigned baud, char parity, unsigned dataBits, unsigned stopBits);
    // The device of port `portNumber` (empty for 0): the setting "SerialPort/COM<n>", else
    // "<deviceFolder>/ttyS<n-1>".
    static std::string s_F_s_DevicePath(unsigned portNumber, const std::string& deviceFolder = "/dev");

    // Called once per received byte on the monitoring thread; null: received bytes are dropped.
    ReceiveCallback m_pfnReceive = nullptr;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace MyLib
