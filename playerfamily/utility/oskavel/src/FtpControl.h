#pragma once
// The FTP protocol steps the upload client needs, over non-blocking sockets whose every wait is
// bounded by the time-outs given: the control connection with its replies (lines bounded, so a
// server cannot make us hold an endless line), and one data connection at a time, passive (EPSV)
// or active (PORT for IPv4, EPRT otherwise).

#include <cstdint>
#include <string>

namespace dud::oskavel::internal {

struct FtpTimeouts {
    int connectMs = 30;
    int receiveMs = 30;
    int sendMs = 30;
};

struct FtpReply {
    int code = 0;      // 0: no reply (time-out, closed connection, malformed reply)
    std::string text;  // the last line, as the server sent it
};

class FtpControl {
public:
    static constexpr size_t kMaxLineBytes = 2048;
    static constexpr int kMaxReplyLines = 64;

    FtpControl(FtpTimeouts timeouts, bool passive) : timeouts_(timeouts), passive_(passive) {}
    ~FtpControl();
    FtpControl(const FtpControl&) = delete;
    FtpControl& operator=(const FtpControl&) = delete;

    // Connects and reads the greeting; false with the reason in `error`.
    bool connect(const std::string& host, int port, std::string& error);
    // Sends one command line (refused when it holds CR or LF) and reads its reply.
    FtpReply command(const std::string& line);
    // Sends QUIT and closes (no wait for the answer beyond the receive time-out).
    void quit();

    // Opens a data connection for `command` (e.g. "STOR /x"): the reply to the command must be
    // 1xx; false (with the reply) otherwise.
    bool openData(const std::string& command, FtpReply& reply);
    // Sends bytes on the data connection; false when it failed.
    bool sendData(const char* data, size_t length);
    // Ends the data connection in order (all bytes delivered) and reads the closing reply.
    FtpReply closeData();

    static bool hasLineBreak(const std::string& text) { return text.find_first_of("\r\n") != std::string::npos; }

private:
    FtpReply readReply();
    bool readLine(std::string& line);
    bool sendAll(int fd, const char* data, size_t length, int timeoutMs);
    void closeDataSockets();

    FtpTimeouts timeouts_;
    bool passive_;
    int control_ = -1;
    int listener_ = -1;
    int data_ = -1;
    std::string pending_; // bytes read past the last line
    std::string host_;
};

} // namespace dud::oskavel::internal
