/*
 * Speaks the client side of FTP over non-blocking sockets. After connect has taken the greeting,
 * command sends one line and reads its reply, and a transfer runs openData, sendData and closeData
 * in that order. Replies match commands only by their order, so a reply left unread would be taken
 * for the answer to the next command. Bytes received past a line wait in pending_, and a reply
 * code of 0 means that no valid reply came.
 */
#include "FtpControl.h"

#include <platform/Debug.h>
#include <platform/LeadingNumber.h>
#include <platform/Tick.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace dud::oskavel::internal {

namespace {

void closeFd(int& fd) {
    if (fd >= 0)
        ::close(fd);
    // The caller's variable becomes -1, so closing twice cannot hit a descriptor number that was
    // reused meanwhile.
    fd = -1;
}

// Waits for `events` on `fd`; false on time-out or error.
bool waitFor(int fd, short events, int timeoutMs) {
    pollfd p {fd, events, 0};
    for (;;) {
        const int rc = ::poll(&p, 1, timeoutMs);
        // poll also returns here for an error or hang-up on the socket; the caller's next socket
        // call then finds it.
        if (rc > 0)
            return true;
        // A signal starts the wait again with the full timeoutMs.
        if (rc == 0 || errno != EINTR)
            return false;
    }
}

int connectTo(const sockaddr* address, socklen_t length, int timeoutMs, std::string& error) {
    int fd = ::socket(address->sa_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        error = std::strerror(errno);
        return -1;
    }
    if (::connect(fd, address, length) != 0) {
        // A non-blocking connect normally reports EINPROGRESS and finishes in the background.
        if (errno != EINPROGRESS) {
            error = std::strerror(errno);
            closeFd(fd);
            return -1;
        }
        int soError = 0;
        socklen_t size = sizeof soError;
        if (!waitFor(fd, POLLOUT, timeoutMs)) {
            error = "The operation timed out";
            closeFd(fd);
            return -1;
        }
        // The socket turns writable after a failed connect too, so only SO_ERROR tells whether it
        // succeeded.
        if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &soError, &size) != 0 || soError != 0) {
            error = std::strerror(soError ? soError : errno);
            closeFd(fd);
            return -1;
        }
    }
    return fd;
}

// "(|||port|)" of an EPSV reply; 0 when malformed.
int epsvPort(const std::string& text) {
    const size_t open = text.find('(');
    if (open == std::string::npos || open + 4 >= text.size())
        return 0;
    const char d = text[open + 1];
    unsigned port = 0;
    char d1 = 0, d2 = 0, d3 = 0, d4 = 0, close = 0;
    // In "(|||50000|)" the four delimiters must equal the first one, whichever character it is,
    // and the result is 50000.
    if (std::sscanf(text.c_str() + open, "(%c%c%c%u%c%c", &d1, &d2, &d3, &port, &d4, &close) != 6 || d1 != d ||
        d2 != d || d3 != d || d4 != d || close != ')' || port == 0 || port > 65535)
        return 0;
    return int(port);
}

} // namespace

FtpControl::~FtpControl() {
    closeDataSockets();
    closeFd(control_);
}

bool FtpControl::connect(const std::string& host, int port, std::string& error) {
    addrinfo hints {};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    const std::string service = std::to_string(port > 0 ? port : 21);
    if (const int rc = getaddrinfo(host.c_str(), service.c_str(), &hints, &list); rc != 0) {
        error = gai_strerror(rc);
        return false;
    }
    // Each address gets the full connectMs, so a host with several can take a multiple of it;
    // error keeps the last failure. The loop needs a negative control_, so an open connection must
    // be ended with quit first.
    for (addrinfo* a = list; a && control_ < 0; a = a->ai_next)
        control_ = connectTo(a->ai_addr, a->ai_addrlen, timeouts_.connectMs, error);
    freeaddrinfo(list);
    if (control_ < 0)
        return false;
    host_ = host;
    const FtpReply greeting = readReply();
    // Any 2xx greeting is accepted, such as 220. The socket is closed otherwise, so a failed
    // connect can be tried again.
    if (greeting.code / 100 != 2) {
        error = greeting.code ? greeting.text : "The server did not greet";
        closeFd(control_);
        return false;
    }
    return true;
}

bool FtpControl::sendAll(int fd, const char* data, size_t length, int timeoutMs) {
    while (length > 0) {
        const ssize_t n = ::send(fd, data, length, MSG_NOSIGNAL);
        if (n > 0) {
            data += n;
            length -= size_t(n);
        } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
            // The time-out covers each wait for room and not the whole transfer, so a slow but
            // moving peer is not cut off.
            if (!waitFor(fd, POLLOUT, timeoutMs))
                return false;
        } else {
            return false;
        }
    }
    return true;
}

bool FtpControl::readLine(std::string& line) {
    // One deadline covers the whole line, so a server sending a byte now and then cannot stretch
    // the wait.
    const int64_t end = dud::platform::monotonicMs() + timeouts_.receiveMs;
    for (;;) {
        const size_t eol = pending_.find('\n');
        if (eol != std::string::npos) {
            line = pending_.substr(0, eol);
            pending_.erase(0, eol + 1);
            // Lines ending in a bare line feed are accepted as well as those ending in carriage
            // return and line feed.
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            return true;
        }
        // Checked only while no line end has been found, which keeps pending_ from growing without
        // limit.
        if (pending_.size() > kMaxLineBytes) {
            dud::platform::debugLine("FTP: a reply line passes " + std::to_string(kMaxLineBytes) + " bytes");
            return false;
        }
        const int64_t left = end - dud::platform::monotonicMs();
        if (left <= 0 || !waitFor(control_, POLLIN, int(left)))
            return false;
        char buffer[512];
        const ssize_t n = ::recv(control_, buffer, sizeof buffer, 0);
        if (n <= 0) {
            if (n < 0 && (errno == EAGAIN || errno == EINTR))
                continue;
            return false;
        }
        pending_.append(buffer, size_t(n));
    }
}

FtpReply FtpControl::readReply() {
    FtpReply reply;
    std::string line;
    if (control_ < 0 || !readLine(line))
        return reply;
    auto codeOf = [](const std::string& l) {
        // A code is three digits with the first from 1 to 5; anything else gives 0.
        if (l.size() < 3 || l[0] < '1' || l[0] > '5' || !isdigit(static_cast<unsigned char>(l[1])) ||
            !isdigit(static_cast<unsigned char>(l[2])))
            return 0;
        return int(dud::platform::leadingInt(std::string_view(l).substr(0, 3)));
    };
    const int code = codeOf(line);
    if (code == 0)
        return reply;
    // A reply of several lines ends with the line "code " (RFC 959 4.2).
    if (line.size() > 3 && line[3] == '-') {
        for (int i = 0;; ++i) {
            // reply.code is still 0 here, so a reply that is cut short or too long counts as none.
            if (i == kMaxReplyLines || !readLine(line))
                return reply;
            // After "220-Hello", lines such as "220-More" or plain text are skipped, and "220
            // Ready" ends the reply. Only that last line reaches reply.text.
            if (line.size() >= 4 && codeOf(line) == code && line[3] == ' ')
                break;
        }
    }
    reply.code = code;
    reply.text = line;
    return reply;
}

FtpReply FtpControl::command(const std::string& line) {
    // A line break inside the line would make the server see two commands, and replies would no
    // longer match.
    if (control_ < 0 || hasLineBreak(line))
        return {};
    const std::string wire = line + "\r\n";
    if (!sendAll(control_, wire.data(), wire.size(), timeouts_.sendMs))
        return {};
    return readReply();
}

void FtpControl::quit() {
    if (control_ >= 0) {
        const std::string wire = "QUIT\r\n";
        // The answer is read but ignored, as the connection is closed either way.
        if (sendAll(control_, wire.data(), wire.size(), timeouts_.sendMs))
            readReply();
    }
    closeDataSockets();
    closeFd(control_);
}

// In passive mode the data connection is made before commandLine is sent; in active mode the
// socket listens before it and accepts after the server's 1xx reply. reply keeps the last answer
// read, which may belong to the set-up command.
bool FtpControl::openData(const std::string& commandLine, FtpReply& reply) {
    closeDataSockets();
    sockaddr_storage local {};
    socklen_t localLength = sizeof local;
    if (getsockname(control_, reinterpret_cast<sockaddr*>(&local), &localLength) != 0)
        return false;
    sockaddr_storage peer {};
    socklen_t peerLength = sizeof peer;
    if (getpeername(control_, reinterpret_cast<sockaddr*>(&peer), &peerLength) != 0)
        return false;
    if (passive_) {
        reply = command("EPSV");
        const int port = reply.code == 229 ? epsvPort(reply.text) : 0;
        if (port == 0)
            return false;
        // The data connection goes to the server we talk to, whatever address it might name.
        if (peer.ss_family == AF_INET)
            reinterpret_cast<sockaddr_in*>(&peer)->sin_port = htons(uint16_t(port));
        else
            reinterpret_cast<sockaddr_in6*>(&peer)->sin6_port = htons(uint16_t(port));
        std::string error;
        data_ = connectTo(reinterpret_cast<sockaddr*>(&peer), peerLength, timeouts_.connectMs, error);
        if (data_ < 0)
            return false;
    } else {
        // Listen on the address the control connection uses, on a port the system picks.
        if (local.ss_family == AF_INET)
            reinterpret_cast<sockaddr_in*>(&local)->sin_port = 0;
        else
            reinterpret_cast<sockaddr_in6*>(&local)->sin6_port = 0;
        listener_ = ::socket(local.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        // The second getsockname puts the port the system picked into local, from which the PORT
        // or EPRT text is built.
        if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&local), localLength) != 0 ||
            ::listen(listener_, 1) != 0 ||
            getsockname(listener_, reinterpret_cast<sockaddr*>(&local), &localLength) != 0) {
            closeDataSockets();
            return false;
        }
        char text[128];
        if (local.ss_family == AF_INET) {
            const auto* in = reinterpret_cast<const sockaddr_in*>(&local);
            const uint32_t a = ntohl(in->sin_addr.s_addr);
            const unsigned p = ntohs(in->sin_port);
            // PORT sends the port as two bytes: 50000 goes out as 195,80, since 195 * 256 + 80 =
            // 50000.
            std::snprintf(text, sizeof text, "PORT %u,%u,%u,%u,%u,%u", a >> 24, (a >> 16) & 0xFF, (a >> 8) & 0xFF,
                          a & 0xFF, p >> 8, p & 0xFF);
        } else {
            const auto* in6 = reinterpret_cast<const sockaddr_in6*>(&local);
            char address[INET6_ADDRSTRLEN] = {};
            inet_ntop(AF_INET6, &in6->sin6_addr, address, sizeof address);
            std::snprintf(text, sizeof text, "EPRT |2|%s|%u|", address, unsigned(ntohs(in6->sin6_port)));
        }
        reply = command(text);
        if (reply.code / 100 != 2) {
            closeDataSockets();
            return false;
        }
    }
    reply = command(commandLine);
    // A 1xx reply such as 150 announces the transfer; its final reply comes after the data and is
    // read by closeData.
    if (reply.code / 100 != 1) {
        closeDataSockets();
        return false;
    }
    if (!passive_) {
        if (!waitFor(listener_, POLLIN, timeouts_.connectMs)) {
            closeDataSockets();
            return false;
        }
        // An accepted socket does not inherit the listener's non-blocking mode on Linux, so the
        // flag is given again; sendAll relies on it for its time-out.
        data_ = ::accept4(listener_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        closeFd(listener_);
        if (data_ < 0)
            return false;
    }
    return true;
}

bool FtpControl::sendData(const char* data, size_t length) {
    return data_ >= 0 && sendAll(data_, data, length, timeouts_.sendMs);
}

FtpReply FtpControl::closeData() {
    if (data_ >= 0) {
        // An orderly end: the server reads every byte before it sees the end of the file.
        ::shutdown(data_, SHUT_WR);
        char sink[256];
        // Drains until the server closes its side or stays silent for receiveMs, so that the close
        // does not discard unread input and reset the connection.
        while (waitFor(data_, POLLIN, timeouts_.receiveMs) && ::recv(data_, sink, sizeof sink, 0) > 0) {
        }
    }
    closeDataSockets();
    // Call this after each successful openData, even when sendData failed, or the next command
    // would read this transfer's final reply.
    return readReply();
}

void FtpControl::closeDataSockets() {
    closeFd(data_);
    closeFd(listener_);
}

} // namespace dud::oskavel::internal
