// The serial port on a pseudo-terminal pair: the port is the slave side, the test plays the
// device on the master side.

#include <oskavel/CSerialPort.h>
#include <oskavel/MyFunc.h>

#include <platform/SettingsStore.h>
#include <testsupport/TestEnvironment.h>
#include <testsupport/WaitFor.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

using namespace MyLib;

namespace {

// Filled by onReceive and read by the test body. The callback can run on the port's monitoring
// thread while the test is polling, so calls is touched only under the mutex.
struct Received {
    std::mutex mutex; // guards calls
    std::vector<std::string> calls; // one entry per callback
};

// Holds the lock just long enough to take the size, so a test that polls through waitUntil doesn't
// keep the callback out between two looks.
size_t callCount(Received& r) {
    const std::lock_guard lock(r.mutex);
    return r.calls.size();
}

// owner is the first argument of InitPort, handed back untyped, so a test that sets this callback
// must pass a Received there. The text is built with its count, so a zero byte would not cut it
// short.
void onReceive(void* owner, BYTE* data, DWORD count) {
    auto* r = static_cast<Received*>(owner);
    const std::lock_guard lock(r->mutex);
    r->calls.emplace_back(reinterpret_cast<const char*>(data), count);
}

bool waitUntil(const std::function<bool()>& done) { return dud::test::waitFor(done, dud::test::kHangMs, 2); }

class CSerialPortTest : public testing::Test {
protected:
    // Stores the slave's path as the setting for COM3, which is how InitPort with port number 3
    // reaches this pseudo-terminal. Tests that use another number store a setting of their own.
    void SetUp() override {
        char name[128] = {};
        ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
        slavePath = name;
        // The master reads the bytes as sent.
        termios t {};
        // The settings are read first because cfmakeraw changes only some of the fields. On Linux
        // these calls on the master act on the terminal settings of the slave side.
        tcgetattr(master, &t);
        cfmakeraw(&t);
        tcsetattr(master, TCSANOW, &t);
        dud::platform::SettingsStore store(QStringLiteral("PlayerUtilities"));
        ASSERT_TRUE(store.setValue(QStringLiteral("SerialPort"), QStringLiteral("COM3"), QString::fromStdString(slavePath)));
    }
    // Runs after the locals of the test body are gone, so the port is destroyed before the pair is
    // closed. It also runs when SetUp failed.
    void TearDown() override {
        ::close(master);
        ::close(slave);
    }

    // Bytes waiting to be read by the port (the input queue is the tty's, seen from any of its fds).
    int unread() const {
        // Stays -1 if the ioctl fails, so a failure can't pass for an empty queue.
        int n = -1;
        ioctl(slave, FIONREAD, &n);
        return n;
    }

    // Returns fewer than count bytes when the device side falls silent or the read fails; the
    // caller's comparison then shows what is missing.
    std::string readMaster(size_t count) {
        std::string out;
        while (out.size() < count) {
            pollfd p {master, POLLIN, 0};
            // The 5000 ms hold for each wait, not for the whole read. A time-out (0) and an error
            // (-1) both end the loop with what has come so far.
            if (::poll(&p, 1, 5000) <= 0)
                break;
            char b[64];
            // Asks for no more than is still missing: with count 4 and one byte read, at most 3.
            // Later bytes stay queued for the next read or poll.
            const ssize_t n = ::read(master, b, std::min(sizeof b, count - out.size()));
            if (n <= 0)
                break;
            out.append(b, size_t(n));
        }
        return out;
    }

    int master = -1;
    int slave = -1;
    std::string slavePath;
};

} // namespace

// Port numbers count from 1 and the devices from 0, so port 12 is ttyS11. Port 0 has no device and
// gives an empty path.
TEST(CSerialPortText, TheSettingsTextAndTheDeviceOfAPort) {
    EXPECT_EQ(CSerialPort::s_F_s_SettingsText(9600, 'N', 8, 1), "baud=9600 parity=N data=8 stop=1");
    EXPECT_EQ(CSerialPort::s_F_s_DevicePath(1), "/dev/ttyS0");
    EXPECT_EQ(CSerialPort::s_F_s_DevicePath(12), "/dev/ttyS11");
    EXPECT_EQ(CSerialPort::s_F_s_DevicePath(0), "");
}

TEST_F(CSerialPortTest, TheListedPortsAreTheTerminalsThatOpen) {
    // The device folder of the test: only ttyS2 is a terminal (the pseudo-terminal).
    const std::string folder = dud::test::tempDir() + "/serial-devices";
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    ASSERT_EQ(::symlink(slavePath.c_str(), (folder + "/ttyS2").c_str()), 0);
    // close returns 0 only for a valid descriptor, so this one check also covers the open.
    ASSERT_EQ(::close(::open((folder + "/ttyS0").c_str(), O_CREAT | O_WRONLY, 0600)), 0);   // a plain file
    ASSERT_EQ(::symlink((folder + "/gone").c_str(), (folder + "/ttyS4").c_str()), 0);      // dangling
    ASSERT_EQ(::mkdir((folder + "/ttyS6").c_str(), 0700), 0);                              // a folder
    // The two old entries must vanish: the call replaces the list and does not append to it.
    std::vector<unsigned> ports {77, 78};
    g_S_GetCOMPort(ports, folder);
    // ttyS2 is port 3. It is also named by the setting from SetUp, yet is listed once. The other
    // entries would have been ports 1, 5 and 7.
    EXPECT_EQ(ports, (std::vector<unsigned> {3}));

    // A port's setting names its device wherever it lies; an unreadable one is not listed.
    dud::platform::SettingsStore store(QStringLiteral("PlayerUtilities"));
    ASSERT_TRUE(store.setValue(QStringLiteral("SerialPort"), QStringLiteral("COM200"), QString::fromStdString(slavePath)));
    // The folder still holds the working ttyS2, but the setting for COM3 goes before it, so port 3
    // drops off the list.
    ASSERT_TRUE(store.setValue(QStringLiteral("SerialPort"), QStringLiteral("COM3"), QStringLiteral("/dev/no-such-tty")));
    g_S_GetCOMPort(ports, folder);
    EXPECT_EQ(ports, (std::vector<unsigned> {200}));
    // The listed port opens as a serial port.
    CSerialPort port;
    EXPECT_TRUE(port.InitPort(nullptr, 200));
}

TEST_F(CSerialPortTest, AMissingPortIsFalse) {
    dud::platform::SettingsStore store(QStringLiteral("PlayerUtilities"));
    ASSERT_TRUE(store.setValue(QStringLiteral("SerialPort"), QStringLiteral("COM9"), QStringLiteral("/dev/no-such-tty")));
    CSerialPort port;
    EXPECT_FALSE(port.InitPort(nullptr, 9));
    EXPECT_FALSE(port.InitPort(nullptr, 0));
    // Asked of the same object after two failed InitPort calls, so it has no open device.
    EXPECT_FALSE(port.StartMonitoring()) << "nothing to monitor";
}

// Terminal settings belong to the device and not to a descriptor, so the test reads through its
// own slave descriptor what the port has set through another.
TEST_F(CSerialPortTest, SettingsAreAppliedToTheDevice) {
    struct Case {
        unsigned baud;
        char parity;
        unsigned data, stop;
        speed_t speed;
        tcflag_t flags; // expected of PARODD | CMSPAR | CSTOPB (a pty clears PARENB, forces CS8)
        BYTE dcbParity;
    };
    // Even parity sets neither of the two parity flags looked at, mark sets both, and space sets
    // CMSPAR alone. The lower-case 'o' shows that the letter's case doesn't matter.
    const Case cases[] = {
        {9600, 'N', 8, 1, B9600, 0, 0},
        {19200, 'E', 7, 2, B19200, CSTOPB, 2},
        {115200, 'o', 8, 1, B115200, PARODD, 1},
        {4800, 'M', 6, 1, B4800, PARODD | CMSPAR, 3},
        {2400, 'S', 5, 2, B2400, CMSPAR | CSTOPB, 4},
    };
    for (const Case& c : cases) {
        CSerialPort port;
        ASSERT_TRUE(port.InitPort(nullptr, 3, c.baud, c.parity, c.data, c.stop, CSerialPort::EV_RXCHAR, 64));
        termios t {};
        ASSERT_EQ(tcgetattr(slave, &t), 0);
        EXPECT_EQ(cfgetospeed(&t), c.speed) << c.baud;
        EXPECT_EQ(t.c_cflag & (PARODD | CMSPAR | CSTOPB), c.flags) << c.baud;
        EXPECT_EQ(t.c_cflag & CRTSCTS, 0u);
        EXPECT_EQ(t.c_iflag & (IXON | IXOFF), 0u);
        const DCB dcb = port.GetDCB();
        EXPECT_EQ(dcb.BaudRate, c.baud);
        EXPECT_EQ(dcb.Parity, c.dcbParity);
        // The DCB tells what was asked for, such as 7 data bits, even where the pseudo-terminal
        // itself stays at CS8.
        EXPECT_EQ(dcb.ByteSize, c.data);
        EXPECT_FALSE(dcb.fOutxCtsFlow || dcb.fOutX || dcb.fInX);
        EXPECT_EQ(port.GetWriteBufferSize(), 64u);
        EXPECT_EQ(port.GetCommEvents(), CSerialPort::EV_RXCHAR);
    }
}

TEST_F(CSerialPortTest, EveryReceivedByteIsOneCallback) {
    Received received;
    CSerialPort port;
    // Set before monitoring starts, so the first byte already finds its callback.
    port.m_pfnReceive = onReceive;
    ASSERT_TRUE(port.InitPort(&received, 3, 9600, 'N', 8, 1));
    ASSERT_TRUE(port.StartMonitoring());
    ASSERT_EQ(::write(master, "abc", 3), 3);
    ASSERT_TRUE(waitUntil([&] { return callCount(received) >= 3; }));
    // The wait above ends at three callbacks; this pause gives a surplus fourth one time to show
    // up.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // The thread is still running, so the comparison needs the lock. Being declared after the
    // port, the lock is released before the port is destroyed.
    const std::lock_guard lock(received.mutex);
    EXPECT_EQ(received.calls, (std::vector<std::string> {"a", "b", "c"}));
}

TEST_F(CSerialPortTest, AWritePurgesUnreadBytesFirst) {
    CSerialPort port;
    // No receive events watched: bytes from the device stay unread.
    ASSERT_TRUE(port.InitPort(nullptr, 3, 9600, 'N', 8, 1, 0, 8));
    ASSERT_TRUE(port.StartMonitoring());
    ASSERT_EQ(::write(master, "old", 3), 3);
    // The bytes must have reached the slave's queue before the write. Otherwise the purge could
    // run too early and leave them unread.
    ASSERT_TRUE(waitUntil([&] { return unread() == 3; }));
    const BYTE first[] = {'1', '2', '3', '4'};
    port.WriteToPort(first, 4);
    EXPECT_EQ(readMaster(4), "1234");
    EXPECT_EQ(unread(), 0) << "the write purged the unread bytes";

    const BYTE big[9] = {};
    port.WriteToPort(big, 9); // longer than the 8-byte buffer: refused
    pollfd p {master, POLLIN, 0};
    // poll gives 0 only when the whole 200 ms pass without a byte.
    EXPECT_EQ(::poll(&p, 1, 200), 0) << "nothing was sent";
}

// A FIFO as the device: no terminal settings and no purge, so every byte written stays there.
TEST_F(CSerialPortTest, ASecondWriteWaitsForTheFirstInsteadOfOverwritingIt) {
    const std::string fifo = dud::test::tempDir() + "/port.fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // The reading end is opened first and without blocking, so it needs no writer yet, and the
    // port's later open finds a reader there.
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    dud::platform::SettingsStore store(QStringLiteral("PlayerUtilities"));
    ASSERT_TRUE(store.setValue(QStringLiteral("SerialPort"), QStringLiteral("COM4"), QString::fromStdString(fifo)));
    CSerialPort port;
    // A 4-byte buffer holds one 3-byte write but not two, so a second write has to wait until the
    // first has gone out.
    ASSERT_TRUE(port.InitPort(nullptr, 4, 9600, 'N', 8, 1, 0, 4));
    ASSERT_TRUE(port.StartMonitoring());
    std::string expected;
    for (char c = 'a'; c <= 'z'; ++c) {
        // 32 is the distance between the cases in ASCII: 'a' (97) gives 'A' (65), so the first
        // write is "aAa". The 26 writes make 78 bytes, and a lost or overwritten one shows in the
        // comparison.
        const BYTE data[] = {BYTE(c), BYTE(c - 32), BYTE(c)};
        port.WriteToPort(data, 3);
        expected += {c, char(c - 32), c};
    }
    std::string got;
    ASSERT_TRUE(waitUntil([&] {
        char b[64];
        // An empty FIFO gives -1 here, and both that and 0 just mean another try. One read takes
        // at most 64 of the 78 bytes, so at least two are needed.
        const ssize_t n = ::read(reader, b, sizeof b);
        if (n > 0)
            got.append(b, size_t(n));
        return got.size() >= expected.size();
    }));
    EXPECT_EQ(got, expected);
    ::close(reader);
}

TEST_F(CSerialPortTest, StoppedMonitoringTakesNoBytesUntilRestarted) {
    Received received;
    CSerialPort port;
    port.m_pfnReceive = onReceive;
    ASSERT_TRUE(port.InitPort(&received, 3));
    ASSERT_TRUE(port.StartMonitoring());
    EXPECT_TRUE(port.StopMonitoring());
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_EQ(::write(master, "xy", 2), 2);
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_EQ(callCount(received), 0u);
    EXPECT_TRUE(port.RestartMonitoring());
    // The bytes sent during the stop were kept in the terminal's queue and are delivered now, one
    // callback each.
    EXPECT_TRUE(waitUntil([&] { return callCount(received) == 2; }));
}

TEST_F(CSerialPortTest, InitPortAgainEndsTheRunningThreadAndTheNewOneWorks) {
    Received received;
    CSerialPort port;
    port.m_pfnReceive = onReceive;
    ASSERT_TRUE(port.InitPort(&received, 3));
    ASSERT_TRUE(port.StartMonitoring());
    // The same object is opened again at another speed while its thread is still running, with no
    // StopMonitoring in between.
    ASSERT_TRUE(port.InitPort(&received, 3, 38400));
    EXPECT_TRUE(port.StartMonitoring()) << "the earlier thread has ended";
    ASSERT_EQ(::write(master, "z", 1), 1);
    EXPECT_TRUE(waitUntil([&] { return callCount(received) == 1; }));
    // Destruction ends the thread (the sanitizer and the test's end would show one left).
}
