/*
 * Runs a serial port through termios, with one monitoring thread for both directions. InitPort
 * ends an earlier thread, then opens, locks and sets up the device; StartMonitoring starts the
 * thread, which waits in poll for shutdown, a wake-up through wakeFd or received bytes.
 * WriteToPort copies data into the shared buffer and wakes the thread, where send puts it out;
 * receive hands incoming bytes to the callback on that same thread. The flags under mutex say
 * whether the buffer is in use and whether the thread is suspended, and changed announces when
 * they change.
 */
#include <oskavel/CSerialPort.h>
#include <oskavel/MyFunc.h>

#include "UtilitySettings.h"

#include <platform/CancelToken.h>
#include <platform/Debug.h>

#include <condition_variable>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace MyLib {

namespace {

struct Speed {
    DWORD baud;
    speed_t code;
};

constexpr Speed kSpeeds[] = {
    {110, B110},       {300, B300},       {600, B600},       {1200, B1200},     {2400, B2400},
    {4800, B4800},     {9600, B9600},     {19200, B19200},   {38400, B38400},   {57600, B57600},
    {115200, B115200}, {230400, B230400}, {460800, B460800}, {921600, B921600},
};

// BuildCommDCB's reading of the settings text; false when a value is not one a port takes.
bool parseSettings(const std::string& text, DCB& dcb) {
    unsigned baud = 0, data = 0;
    char parity = 0;
    char stop[8] = {};
    // All four values must be read. The width 7 leaves room for the terminating zero in stop.
    if (std::sscanf(text.c_str(), "baud=%u parity=%c data=%u stop=%7s", &baud, &parity, &data, stop) != 4)
        return false;
    static const char kParities[] = "NOEMS";
    // The position in kParities is the parity code, so e gives 2. strchr also finds the
    // terminating zero, which the test of *p rules out.
    const char* p = std::strchr(kParities, std::toupper(static_cast<unsigned char>(parity)));
    if (!p || !*p || data < 5 || data > 8)
        return false;
    BYTE stopBits = 0;
    if (std::strcmp(stop, "1") == 0)
        stopBits = 0;
    else if (std::strcmp(stop, "1.5") == 0)
        stopBits = 1;
    else if (std::strcmp(stop, "2") == 0)
        stopBits = 2;
    else
        return false;
    dcb.BaudRate = baud;
    dcb.Parity = static_cast<BYTE>(p - kParities);
    dcb.ByteSize = static_cast<BYTE>(data);
    dcb.StopBits = stopBits;
    return true;
}

bool applySettings(int fd, const DCB& dcb) {
    termios t {};
    if (tcgetattr(fd, &t) != 0)
        return false;
    const Speed* speed = nullptr;
    for (const Speed& s : kSpeeds)
        if (s.baud == dcb.BaudRate)
            speed = &s;
    if (!speed)
        return false;
    cfmakeraw(&t);
    cfsetispeed(&t, speed->code);
    cfsetospeed(&t, speed->code);
    t.c_cflag &= ~tcflag_t(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
    t.c_cflag |= CLOCAL | CREAD;
    static const tcflag_t kSizes[] = {CS5, CS6, CS7, CS8};
    // parseSettings lets through 5 to 8 data bits, which keeps the index within the table: 8 gives
    // kSizes[3], CS8.
    t.c_cflag |= kSizes[dcb.ByteSize - 5];
    // CMSPAR makes the parity bit constant: with PARODD it is mark, code 3, and without it space,
    // code 4.
    switch (dcb.Parity) {
    case 1: t.c_cflag |= PARENB | PARODD; break;
    case 2: t.c_cflag |= PARENB; break;
    case 3: t.c_cflag |= PARENB | PARODD | CMSPAR; break;
    case 4: t.c_cflag |= PARENB | CMSPAR; break;
    default: break;
    }
    // termios has no setting for one and a half stop bits, so the codes 1 and 2 both turn on
    // CSTOPB.
    if (dcb.StopBits != 0)
        t.c_cflag |= CSTOPB;
    t.c_iflag &= ~tcflag_t(IXON | IXOFF | IXANY);
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    return tcsetattr(fd, TCSANOW, &t) == 0;
}

} // namespace

struct CSerialPort::Impl {
    // The thread polls both descriptors, so it has to end before they are closed.
    ~Impl() {
        endThread();
        closePort();
        if (wakeFd >= 0)
            ::close(wakeFd);
    }

    void closePort() {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }

    // Call it without holding mutex, because run locks it on its way out and the join would never
    // return. It must not be reached from the receive callback either, as a thread cannot join
    // itself. Clearing writePending releases writers that wait for the thread, and the rearm makes
    // the token usable for the next start.
    void endThread() {
        shutdown.cancel();
        if (thread.joinable())
            thread.join();
        {
            const std::lock_guard lock(mutex);
            writePending = false;
            suspended = false;
        }
        changed.notify_all();
        shutdown.rearm();
    }

    void wake() const {
        const uint64_t one = 1;
        if (wakeFd >= 0 && ::write(wakeFd, &one, sizeof one) < 0)
            dud::platform::debugLine("CSerialPort: cannot wake the monitoring thread");
    }

    void run(CSerialPort* self);
    void receive(CSerialPort* self);
    void send();

    // mutex guards fd's use, the write buffer and the flags below it; changed pairs with it.
    mutable std::mutex mutex;
    std::condition_variable changed;
    int fd = -1;
    std::vector<BYTE> writeBuffer;
    DWORD toWrite = 0;
    // While this is set, the buffer holds bytes the thread has not finished sending.
    bool writePending = false;
    bool suspended = false;
    bool alive = false;
    bool started = false; // the thread has purged the port and watches it

    dud::platform::CancelToken shutdown;
    int wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    std::thread thread;
    void* owner = nullptr;
    unsigned portNumber = 0;
    DWORD eventMask = 0;
    DCB dcb;
};

void CSerialPort::Impl::run(CSerialPort* self) {
    dud::platform::setThreadName("SerialPort");
    {
        const std::lock_guard lock(mutex);
        if (fd >= 0)
            tcflush(fd, TCIOFLUSH);
        started = true;
    }
    changed.notify_all();
    for (;;) {
        {
            std::unique_lock lock(mutex);
            changed.wait(lock, [&] { return !suspended || shutdown.isCancelled(); });
        }
        // The port is polled with no events when EV_RXCHAR is not in the mask; poll still reports
        // a hang-up then.
        pollfd fds[3] = {{shutdown.fd(), POLLIN, 0}, {wakeFd, POLLIN, 0}, {fd, 0, 0}};
        if (eventMask & EV_RXCHAR)
            fds[2].events = POLLIN;
        // With no descriptor for the token, look at it at least every 100 ms.
        const int rc = ::poll(fds, 3, shutdown.fd() >= 0 ? -1 : 100);
        if (shutdown.isCancelled())
            break;
        if (rc < 0)
            continue;
        if (fds[1].revents & POLLIN) {
            // The read resets the counter, so several wake-ups can end in one call of send.
            uint64_t count = 0;
            if (::read(wakeFd, &count, sizeof count) < 0) {
                // another wake-up already took the count
            }
            send();
        }
        if (fds[2].revents & POLLIN)
            receive(self);
        else if (fds[2].revents & (POLLHUP | POLLERR | POLLNVAL))
            shutdown.waitFor(50); // the other end went away: do not spin
    }
    const std::lock_guard lock(mutex);
    alive = false;
    changed.notify_all();
}

void CSerialPort::Impl::send() {
    std::unique_lock lock(mutex);
    if (!writePending || suspended)
        return;
    if (fd >= 0) {
        // Unsent and unread bytes are dropped first.
        tcflush(fd, TCIOFLUSH);
        size_t done = 0;
        // A write may take only part of the data; with 100 bytes to send and 60 taken, the next
        // round starts at byte 60. A full output queue is given up to one second to make room
        // before the rest is abandoned.
        while (done < toWrite) {
            const ssize_t n = ::write(fd, writeBuffer.data() + done, toWrite - done);
            if (n > 0) {
                done += size_t(n);
            } else if (n < 0 && errno == EAGAIN) {
                pollfd p {fd, POLLOUT, 0};
                if (::poll(&p, 1, 1000) <= 0)
                    break;
            } else {
                break;
            }
        }
        if (done < toWrite)
            dud::platform::debugLine("CSerialPort: the write ended early");
        // Finished means sent: the next write's purge must not drop these bytes.
        tcdrain(fd);
    }
    // Cleared after a short write too, or a caller in WriteToPort would wait for good.
    writePending = false;
    changed.notify_all();
}

// Reads until nothing is left, one byte per callback. The lock is released before the callback, so
// the callback can call StopMonitoring, and the check of suspended then ends the loop before the
// next byte.
void CSerialPort::Impl::receive(CSerialPort* self) {
    for (;;) {
        BYTE byte = 0;
        ssize_t n = 0;
        {
            const std::lock_guard lock(mutex);
            if (fd < 0 || suspended)
                return;
            n = ::read(fd, &byte, 1);
        }
        if (n != 1)
            return;
        if (ReceiveCallback callback = self->m_pfnReceive)
            callback(owner, &byte, 1);
    }
}

CSerialPort::CSerialPort() : d(std::make_unique<Impl>()) {}

CSerialPort::~CSerialPort() = default;

// The layout must match the format string in parseSettings: baud=9600 parity=N data=8 stop=1.
std::string CSerialPort::s_F_s_SettingsText(unsigned baud, char parity, unsigned dataBits, unsigned stopBits) {
    char text[96];
    std::snprintf(text, sizeof text, "baud=%u parity=%c data=%u stop=%u", baud, parity, dataBits, stopBits);
    return text;
}

std::string CSerialPort::s_F_s_DevicePath(unsigned portNumber, const std::string& deviceFolder) {
    // Port numbers start at 1 and device numbers at 0, so port 3 gives ttyS2. Port 0 has no
    // device, and InitPort takes the empty path as a failure.
    if (portNumber == 0)
        return {};
    const QString key = QStringLiteral("COM%1").arg(portNumber);
    return dud::oskavel::internal::utilitySetting(
               QStringLiteral("SerialPort"), key,
               QString::fromStdString(deviceFolder) + QStringLiteral("/ttyS%1").arg(portNumber - 1))
        .toString()
        .toStdString();
}

void g_S_GetCOMPort(std::vector<unsigned>& ports, const std::string& deviceFolder) {
    ports.clear();
    for (unsigned n = 1; n <= 255; ++n) {
        const std::string path = CSerialPort::s_F_s_DevicePath(n, deviceFolder);
        // Non-blocking, so a port waiting for its carrier does not hold the caller.
        const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        termios settings {};
        // A port has a configuration to read, as a device that is no terminal has not.
        if (::tcgetattr(fd, &settings) == 0)
            ports.push_back(n);
        ::close(fd);
    }
}

bool CSerialPort::InitPort(void* owner, unsigned portNumber, unsigned baud, char parity, unsigned dataBits,
                           unsigned stopBits, DWORD eventMask, unsigned writeBufferSize) {
    Impl& p = *d;
    p.endThread();
    std::lock_guard lock(p.mutex);
    p.owner = owner;
    p.writeBuffer.assign(writeBufferSize, 0);
    p.toWrite = 0;
    p.portNumber = portNumber;
    p.eventMask = eventMask;
    p.closePort();
    p.dcb = DCB {};
    const std::string path = s_F_s_DevicePath(portNumber);
    if (path.empty())
        return false;
    // O_NOCTTY keeps the port from becoming the program's controlling terminal. O_NONBLOCK lets
    // receive read until the port is empty without getting stuck while it holds the mutex.
    p.fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (p.fd < 0) {
        dud::platform::debugLine("CSerialPort: cannot open " + path + ": " + std::strerror(errno));
        return false;
    }
    // No sharing between programs that ask the same.
    if (flock(p.fd, LOCK_EX | LOCK_NB) != 0) {
        dud::platform::debugLine("CSerialPort: " + path + " is in use");
        p.closePort();
        return false;
    }
    DCB dcb;
    if (parseSettings(s_F_s_SettingsText(baud, parity, dataBits, stopBits), dcb) && applySettings(p.fd, dcb)) {
        // Stored only after the port took the settings; otherwise GetDCB returns the default DCB
        // set above.
        p.dcb = dcb;
        int lines = TIOCM_DTR | TIOCM_RTS;
        // A pseudo terminal has no modem lines; that is no failure of the port.
        const bool raised = ioctl(p.fd, TIOCMBIS, &lines) == 0;
        p.dcb.fDtrControl = raised;
        p.dcb.fRtsControl = raised;
    }
    tcflush(p.fd, TCIOFLUSH);
    return true;
}

bool CSerialPort::StartMonitoring() {
    Impl& p = *d;
    std::unique_lock lock(p.mutex);
    // A thread that has ended is still joinable until endThread joins it, so a new start needs
    // InitPort first.
    if (p.fd < 0 || p.alive || p.thread.joinable())
        return false;
    p.alive = true;
    p.started = false;
    p.suspended = false;
    p.thread = std::thread([this] { d->run(this); });
    // Back once the thread's first purge is done, so bytes that come after the call are kept.
    p.changed.wait(lock, [&] { return p.started; });
    return true;
}

bool CSerialPort::RestartMonitoring() {
    {
        const std::lock_guard lock(d->mutex);
        d->suspended = false;
    }
    d->changed.notify_all();
    // A write left pending during the suspension was skipped by send; the wake-up makes the thread
    // try it again.
    d->wake();
    return true;
}

bool CSerialPort::StopMonitoring() {
    {
        const std::lock_guard lock(d->mutex);
        d->suspended = true;
    }
    d->wake();
    return true;
}

void CSerialPort::WriteToPort(const BYTE* data, int length) {
    Impl& p = *d;
    std::unique_lock lock(p.mutex);
    // A write is taken whole or refused: with a 512-byte buffer, 600 bytes are not split.
    if (!data || length < 1 || size_t(length) > p.writeBuffer.size()) {
        dud::platform::debugLine("CSerialPort: a write of " + std::to_string(length) +
                                 " bytes does not fit the write buffer; refused");
        return;
    }
    // The thread sends the earlier write first; without a running thread it is replaced.
    p.changed.wait(lock, [&] { return !p.writePending || !p.alive || p.suspended; });
    std::memcpy(p.writeBuffer.data(), data, size_t(length));
    p.toWrite = DWORD(length);
    p.writePending = true;
    lock.unlock();
    p.wake();
}

DCB CSerialPort::GetDCB() const {
    const std::lock_guard lock(d->mutex);
    return d->dcb;
}

DWORD CSerialPort::GetCommEvents() const {
    const std::lock_guard lock(d->mutex);
    return d->eventMask;
}

DWORD CSerialPort::GetWriteBufferSize() const {
    const std::lock_guard lock(d->mutex);
    return DWORD(d->writeBuffer.size());
}

} // namespace MyLib
