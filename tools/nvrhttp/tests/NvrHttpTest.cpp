// The recorders' HTTP side in this process, over socket pairs and loopback TCP: answers only from
// below its folder while links in it are swapped, the framings of a request it takes or refuses,
// when it keeps a connection, HEAD, peers that do not read, the motion windows' update, and the
// ends and the folder looks of the pushed motion-data stream.
#include <nvrhttp/FakeMotion.h>
#include <nvrhttp/NvrHttp.h>
#include <nvrhttp/QueryText.h>
#include <platform/Tick.h>
#include <testsupport/TestEnvironment.h>
#include <testsupport/WaitFor.h>

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <netinet/in.h>
#include <poll.h>
#include <set>
#include <sstream>
#include <string>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

using dud::test::kHangMs;

namespace fs = std::filesystem;
using dud::platform::monotonicMs;

namespace {

// It stands only in the file outside the documents folder, so a reply holding it shows that the
// server followed a link or a path out.
constexpr const char* kSecret = "outside-the-documents";

// The stream is a temporary, closed at the end of the statement, so the bytes are in the file
// before the next request asks for it. Truncating lets a case put a shorter text over a longer one
// and leave no tail behind.
void write(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// A file that is not there gives an empty string, so a comparison with the expected text fails
// instead of throwing.
std::string contentOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// What carries a connection: a Unix socket pair, or TCP on loopback as the programs are reached.
enum class Over { UnixPair, Tcp };

// The client's and the server's ends of a fresh connection over TCP on loopback; false when
// there is none.
bool loopbackPair(int ends[2]) {
    // Port 0 asks the system for a free port; `port` comes back with the one chosen, and the
    // client connects to it below.
    uint16_t port = 0;
    const int listener = dud::nvrhttp::listenLoopback(0, port);
    if (listener < 0)
        return false;
    sockaddr_in addr {};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(port);
    ends[0] = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // One thread can do both sides in turn: the kernel completes the handshake for a listening
    // socket, so connect returns before accept4 is called.
    const bool connected = ends[0] >= 0 && ::connect(ends[0], reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    ends[1] = connected ? ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC) : -1;
    ::close(listener);
    if (ends[1] >= 0)
        return true;
    // The server's end is -1 here, so only the client's may need closing; the caller gets both
    // ends or none.
    if (ends[0] >= 0)
        ::close(ends[0]);
    return false;
}

// One connection served on a thread of its own, as the programs serve each.
class Served {
public:
    // Without a connection client_ stays -1 and done_ has no state: send and ended then return
    // false and readUntil comes back empty after its time, so the case fails at its expectations.
    explicit Served(Over over = Over::UnixPair) {
        int ends[2];
        // Both ways fill `ends` alike, the client's end first and the server's second. socketpair
        // reports success with 0 and loopbackPair with true, hence the opposite tests.
        if (over == Over::UnixPair ? ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0 : !loopbackPair(ends))
            return;
        client_ = ends[0];
        // The server's end goes to serveConnection alone. This object keeps no copy of it, so
        // nothing here holds the connection open once the server closes it. The future becomes
        // ready when serveConnection returns, which is what ended() asks about.
        done_ = std::async(std::launch::async, [fd = ends[1]] { dud::nvrhttp::serveConnection(fd); });
    }
    // The order matters: a streamed folder or motion stream may run on until its client goes, so
    // waiting for the server before closing the client could take as long as the stream lasts.
    ~Served() {
        closeClient();
        if (done_.valid())
            done_.wait();
    }
    Served(const Served&) = delete;
    Served& operator=(const Served&) = delete;

    // True only if the whole request went out in one call. The socket blocks, so a request larger
    // than the buffers holds the caller until the server reads or closes; such requests are sent
    // from a thread of their own. MSG_NOSIGNAL turns a write to a closed connection into a plain
    // failure, where SIGPIPE would end the test process.
    bool send(const std::string& bytes) {
        return client_ >= 0 && ::send(client_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == ssize_t(bytes.size());
    }
    // What came until `mark` (everything when empty) and the server's close, or until `hangMs`.
    std::string readUntil(const std::string& mark = {}, int hangMs = kHangMs) {
        std::string got;
        char buffer[4096];
        for (const int64_t since = monotonicMs(); monotonicMs() - since < hangMs;) {
            // The search runs over all that has come so far, so a mark split between two reads is
            // still found. What came after the mark in the same read is returned with it.
            if (!mark.empty() && got.find(mark) != std::string::npos)
                break;
            // Waiting in slices of 100 ms brings the loop back to its deadline even when the
            // server sends nothing at all.
            pollfd p {client_, POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0)
                continue;
            const ssize_t n = ::recv(client_, buffer, sizeof buffer, 0);
            // 0 is the server's close and -1 an error such as a reset; either way what came before
            // it is returned.
            if (n <= 0)
                break;
            got.append(buffer, size_t(n));
        }
        return got;
    }
    // The reader is joined before the descriptor is closed, or it could go on polling a number the
    // system has meanwhile given to another connection. A second call, as from the destructor,
    // finds -1 and closes nothing.
    void closeClient() {
        stopReading();
        if (client_ >= 0)
            ::close(client_);
        client_ = -1;
    }
    // Takes `chunk` bytes every `everyMs` on a thread of its own until the server closes or the
    // reader is stopped (before the client is closed).
    void readSlowly(size_t chunk, int everyMs) {
        // Use it once for each connection: assigning to a thread that is still joinable ends the
        // process, and stopReading_ is not set back, so a later reader would stop at once.
        reader_ = std::thread([this, chunk, everyMs] {
            std::vector<char> buffer(chunk);
            while (!stopReading_) {
                pollfd p {client_, POLLIN, 0};
                if (::poll(&p, 1, 100) <= 0)
                    continue;
                const ssize_t n = ::recv(client_, buffer.data(), chunk, 0);
                if (n <= 0)
                    break;
                // The sleep comes on top of the read, so chunk and pause give the highest rate:
                // 256 bytes every 100 ms are at most 2560 bytes a second.
                taken_ += size_t(n);
                std::this_thread::sleep_for(std::chrono::milliseconds(everyMs));
            }
        });
    }
    // The reader looks at the flag once a round, so the join takes at most about one poll slice
    // and one pause. Without a reader it only sets the flag.
    void stopReading() {
        stopReading_ = true;
        if (reader_.joinable())
            reader_.join();
    }
    size_t taken() const { return taken_; }
    // True once the server has let the connection go, waiting at most `hangMs`.
    bool ended(int hangMs) {
        // The future comes from launch::async, so its state is never deferred and wait_for gives
        // either ready or timeout. It can be asked again, since nothing here takes the result out.
        return done_.valid() && done_.wait_for(std::chrono::milliseconds(hangMs)) == std::future_status::ready;
    }

private:
    // -1 before a connection is made and after it is closed.
    int client_ = -1;
    std::future<void> done_;
    std::thread reader_;
    std::atomic<bool> stopReading_ {false};
    // Written by the reader thread while the test thread polls it through taken(), hence atomic.
    std::atomic<size_t> taken_ {0};
};

// Two names trade places over and over (rename exchange) until it is destroyed.
class Swapper {
public:
    // The exchange is a single step for the kernel: both names exist at every moment, and a
    // request finds either the real entry or the link, not a gap. Only exchanges that succeeded
    // are counted, so a file system that cannot do them leaves the count at 0 and the case can
    // tell that nothing was swapped.
    Swapper(const std::string& a, const std::string& b)
        : thread_([this, a, b] {
              while (!stop_)
                  if (::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) == 0)
                      ++swaps_;
          }) {}
    // The number of exchanges may be odd, so which of the two names holds the link afterwards is
    // left open; a case must not count on it.
    ~Swapper() {
        stop_ = true;
        thread_.join();
    }
    Swapper(const Swapper&) = delete;
    Swapper& operator=(const Swapper&) = delete;
    int swaps() const { return swaps_; }

private:
    std::atomic<bool> stop_ {false};
    std::atomic<int> swaps_ {0};
    // Declared last because members are initialised in this order: the thread starts in the
    // initialiser and reads stop_ and swaps_ at once.
    std::thread thread_;
};

// The side's one configuration, as a new process has it and then set for each case: documents
// beside a folder "out" they must not reach, a stored upload, the motion windows and a push
// folder. The side holds its documents folder open for the process, so that folder is the
// process's and each case starts with its contents made afresh; the rest is the case's own.
class NvrHttp : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        base = fs::canonical(dud::test::tempDir()).string() + "/nvrhttp";
        root = base + "/documents";
    }
    void SetUp() override {
        // What a case before put there goes; the folder itself stays.
        fs::create_directories(root);
        // remove_all takes away a link itself and does not go through it, so a link to "out" left
        // by an earlier case is dropped without touching what it points to.
        for (const fs::directory_entry& entry : fs::directory_iterator(root))
            fs::remove_all(entry.path());
        fs::remove_all(base + "/out");
        const std::string own = fs::canonical(dud::test::tempDir()).string();
        fs::create_directories(root + "/cgi-bin");
        fs::create_directories(root + "/parts");
        fs::create_directories(base + "/out");
        fs::create_directories(own + "/push");
        write(base + "/out/secret.txt", kSecret);
        // These 11 bytes are counted on elsewhere: the HEAD case expects them as Content-Length
        // and cuts the last 11 bytes off a reply.
        write(root + "/doc.txt", "hello world");
        write(root + "/parts/a", "part-a");
        // The indexes 0 and 3 leave a gap on purpose of the checks: an update names a window by
        // its index, while the list numbers windows by position. The gate is Motion.M3 in an
        // update and MotionData001 in the list.
        write(own + "/motion.xml",
              "<root><Cam000 MaxMotionWnd=\"4\" MotionWndW=\"44\" MotionWndH=\"36\">"
              "<MotionData000 Index=\"0\" Name=\"Door\" WindowType=\"include\" Left=\"0\" Top=\"0\" Right=\"8\" "
              "Bottom=\"8\" ObjectSize=\"10\" Sensitivity=\"50\"/>"
              "<MotionData001 Index=\"3\" Name=\"Gate\" WindowType=\"include\" Left=\"10\" Top=\"10\" Right=\"20\" "
              "Bottom=\"20\" ObjectSize=\"10\" Sensitivity=\"50\"/></Cam000></root>");
        // config() gives a reference to the one configuration of the process. Assigning a fresh
        // one first keeps a bound or an account set by an earlier case, even one that ended early,
        // from reaching this one.
        dud::nvrhttp::Config& config = dud::nvrhttp::config();
        config = dud::nvrhttp::Config {};
        config.root = root;
        config.motion = true;
        config.push = own + "/push";
        // Each pair is the target of an upload and the document below the root that takes its
        // body. The "?" is part of the document's file name, not a query.
        config.storedPosts.emplace_back("cgi-bin/Setting.cgi?action=UpdateCamera", kStored);
        config.storedPosts.emplace_back("cgi-bin/Setting.cgi?action=UpdateLinked", "linked/Setting.xml");
        // A failed ASSERT in SetUp keeps the case's body from running, so no case works on windows
        // that were not loaded.
        ASSERT_TRUE(dud::nvrhttp::loadMotionSeed(own + "/motion.xml"));
    }

    // Asks the motion side directly, with no connection between. The text is decoded as a query
    // first, so "&" splits it and %xx is turned into bytes as in a request's target.
    static std::string motion(const std::string& query) {
        return dud::nvrhttp::answerMotionConfig(dud::nvrhttp::decodeQuery(query));
    }

    static inline std::string base, root;
    static inline const std::string kStored = "cgi-bin/Setting.cgi?action=CameraXML";
};

// Each target has two possible readings, "inside" from the real entry and kSecret through the
// link. The file in the swapped folder bears the same name as the one outside, so the same request
// finds a file whichever of the two is in place.
TEST_F(NvrHttp, NeverAnswersWithAFileOutsideWhileLinksInItsFolderAreSwapped) {
    // A folder below swapped for a link to the folder outside; a streamed folder's file swapped
    // for a link to the file outside. Its last file marks the end of a folder's stream.
    fs::create_directories(root + "/swap");
    write(root + "/swap/secret.txt", "inside");
    fs::create_symlink(base + "/out", root + "/spare");
    fs::create_directories(root + "/feed");
    write(root + "/feed/item", "inside");
    write(root + "/feed/zz-end", "end-mark");
    fs::create_symlink(base + "/out/secret.txt", root + "/spare-item");
    const struct {
        const char* target;
        std::string swapped, spare;
        const char* endMark; // a folder's stream stays open
    } cases[] = {
        {"/swap/secret.txt", root + "/swap", root + "/spare", nullptr},
        {"/feed", root + "/feed/item", root + "/spare-item", "end-mark"},
    };
    for (const auto& c : cases) {
        int inside = 0, outside = 0, swaps = 0;
        {
            Swapper swapper(c.swapped, c.spare);
            // At least 300 requests are made, and up to 3000 while none has yet met the real
            // entry. Without that a run in which every request was refused would pass as never
            // having leaked.
            for (int i = 0; i < 300 || (inside == 0 && i < 3000); ++i) {
                Served served;
                served.send(std::string("GET ") + c.target + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
                // The plain file's reply is read to the server's close, for which an empty mark
                // stands. The folder's stream is read to its end mark, since waiting for a close
                // there would cost the full hang time in each round.
                const std::string reply = served.readUntil(c.endMark ? c.endMark : "");
                inside += reply.find("inside") != std::string::npos;
                outside += reply.find(kSecret) != std::string::npos;
            }
            // Taken while the swapper still lives; the block's end then joins its thread, so
            // nothing is being renamed while the next row is set up.
            swaps = swapper.swaps();
        }
        // The three counts belong together: no leak means something only if the real entry was
        // answered and names were in fact exchanged during the requests.
        EXPECT_EQ(outside, 0) << c.target;
        EXPECT_GT(inside, 0) << c.target << ": what lies below was never answered";
        EXPECT_GT(swaps, 0) << c.target;
    }
}

TEST_F(NvrHttp, TakesOnlyBodiesWhoseLengthItKnowsAndSaysSo) {
    // What the stored document holds before each request; finding it unchanged shows that a
    // refused body was not written.
    const std::string kOld = "<Camera old=\"1\"/>";
    const std::string post =
        "POST /cgi-bin/Setting.cgi?action=UpdateCamera HTTP/1.1\r\nHost: x\r\nConnection: close\r\n";
    // <Camera/> is 9 bytes. In the second row the length 19 is true of the raw chunked bytes (3 +
    // 9 + 2 + 3 + 2), and the request is refused all the same, because a length beside a transfer
    // coding does not make the coding acceptable. Repeating one and the same length is taken, in
    // whatever case the field name is written.
    const struct {
        const char* what;
        std::string request;
        const char* status;
        std::string stored;
    } cases[] = {
        {"chunked", post + "Transfer-Encoding: chunked\r\n\r\n9\r\n<Camera/>\r\n0\r\n\r\n", "411", kOld},
        {"chunked beside a length", post + "Content-Length: 19\r\nTransfer-Encoding: chunked\r\n\r\n9\r\n<Camera/>\r\n0\r\n\r\n",
         "411", kOld},
        {"two lengths", post + "Content-Length: 9\r\nContent-Length: 4\r\n\r\n<Camera/>", "400", kOld},
        {"one length twice", post + "Content-Length: 9\r\ncontent-length: 9\r\n\r\n<Camera/>", "200", "<Camera/>"},
        {"one length", post + "Content-Length: 9\r\n\r\n<Camera/>", "200", "<Camera/>"},
    };
    for (const auto& c : cases) {
        // Written anew for every row, or an upload stored by one row could pass for the result of
        // the next.
        write(root + "/" + kStored, kOld);
        Served served;
        served.send(c.request);
        const std::string reply = served.readUntil();
        // 13 characters are the version, a blank, three digits and a blank, so "HTTP/1.1 411 "
        // must match in full.
        EXPECT_EQ(reply.substr(0, 13), std::string("HTTP/1.1 ") + c.status + " ") << c.what << ": " << reply;
        EXPECT_EQ(contentOf(root + "/" + kStored), c.stored) << c.what;
    }
}

// The target's stored document is "linked/Setting.xml", and the case makes "linked" a link, first
// to a folder outside the root and then to one below it. What decides is where the link leads, not
// that it is one.
TEST_F(NvrHttp, KeepsAnUploadBelowItsFolderWhenTheDocumentsFolderIsALinkOut) {
    fs::create_symlink(base + "/out", root + "/linked");
    Served served;
    served.send("POST /cgi-bin/Setting.cgi?action=UpdateLinked HTTP/1.1\r\nHost: x\r\nConnection: close\r\n"
                "Content-Length: 9\r\n\r\n<Camera/>");
    const std::string reply = served.readUntil();
    // rfind with position 0 can match only at the very beginning, so this asks whether the reply
    // starts with the status.
    EXPECT_EQ(reply.rfind("HTTP/1.1 500 ", 0), 0u) << reply;
    EXPECT_FALSE(fs::exists(base + "/out/Setting.xml")) << "the upload was written outside";
    // A folder that is a link staying below takes it.
    fs::remove(root + "/linked");
    // A relative link is resolved from the folder it lies in, here the root, so the upload ends up
    // in cgi-bin/Setting.xml.
    fs::create_symlink("cgi-bin", root + "/linked");
    Served again;
    again.send("POST /cgi-bin/Setting.cgi?action=UpdateLinked HTTP/1.1\r\nHost: x\r\nConnection: close\r\n"
               "Content-Length: 9\r\n\r\n<Camera/>");
    EXPECT_EQ(again.readUntil().rfind("HTTP/1.1 200 ", 0), 0u);
    EXPECT_EQ(contentOf(root + "/cgi-bin/Setting.xml"), "<Camera/>");
}

// The HEAD and a GET go out together. The GET's answer must follow directly on the first head,
// which shows both that no body was sent and that the connection was kept for the next request.
TEST_F(NvrHttp, AnswersAHeadWithTheHeadAloneAndServesOn) {
    for (const char* target : {"/doc.txt", "/parts"}) {
        Served served;
        served.send(std::string("HEAD ") + target + " HTTP/1.1\r\nHost: x\r\n\r\n"
                    "GET /doc.txt HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
        // A server that streams the folder's parts still waits for its client: the hang bound
        // catches that.
        const std::string reply = served.readUntil();
        // Starting at 1 steps over the first status line, which begins at 0; everything before the
        // second one belongs to the answer to HEAD.
        const size_t second = reply.find("HTTP/1.1 ", 1);
        ASSERT_NE(second, std::string::npos) << target << ": " << reply;
        const std::string head = reply.substr(0, second);
        EXPECT_EQ(head.rfind("HTTP/1.1 200 ", 0), 0u) << target;
        // The blank line must be the last four bytes of the first answer; any body byte after it
        // would move it forward from the end.
        EXPECT_EQ(head.find("\r\n\r\n"), head.size() - 4) << target << ": a body followed the head: " << head;
        // The length is that of the body a GET would bring, though none is sent here. For the
        // folder, which is streamed, no length is asked for.
        if (target == std::string("/doc.txt")) {
            EXPECT_NE(head.find("Content-Length: 11\r\n"), std::string::npos) << head;
        }
        EXPECT_EQ(reply.substr(second, 13), "HTTP/1.1 200 ") << target;
        EXPECT_EQ(reply.substr(reply.size() - 11), "hello world") << target;
    }
}

// It does not ask for a close, so the stream ends by the client's going, by its quiet time or by a
// refusal.
const std::string kStreamRequest = "GET /cgi-bin/motiondata.cgi?camera=0 HTTP/1.1\r\nHost: x\r\n\r\n";

// How many replies a connection got before it closed, and the first one's status and head.
struct Replies {
    int count = 0;
    // Without its line end; all that came when there was no line end, and empty when nothing came.
    std::string firstStatus;
    // Cut before the blank line, so the last field has no line end after it and a search must not
    // ask for one.
    std::string firstHead;
};

// Sends the request and reads to the server's close, so the request should end in one that asks
// for it; otherwise the call lasts the whole hang time.
Replies repliesTo(const std::string& request, int hangMs = kHangMs) {
    Served served;
    // A head of a megabyte is more than the buffers take, and the server may answer before it has
    // read it all. Sending on a thread of its own lets the reply be read meanwhile, and the
    // server's close releases a sender still blocked.
    std::thread sender([&] { served.send(request); });
    const std::string got = served.readUntil({}, hangMs);
    sender.join();
    Replies r;
    // Counts the text wherever it stands, so it fits only answers whose bodies do not hold
    // "HTTP/1.1 " themselves, as doc.txt does not.
    for (size_t at = got.find("HTTP/1.1 "); at != std::string::npos; at = got.find("HTTP/1.1 ", at + 1))
        ++r.count;
    // find gives npos when there is no line end; the minimum then takes the whole text.
    r.firstStatus = got.substr(0, std::min(got.find("\r\n"), got.size()));
    r.firstHead = got.substr(0, std::min(got.find("\r\n\r\n"), got.size()));
    return r;
}

// The first status and the number of replies are judged together: a refusal must be the only
// reply, while after a request that is taken the following one is answered as well.
TEST_F(NvrHttp, FramesRequestsByTheBookAndRefusesTheRestWithAStatusBeforeClosing) {
    // Each request is followed by one the peer means to be answered next; after a refusal nothing
    // more is read, so no request hidden in a body the server would not frame is answered.
    const std::string next = "GET /doc.txt HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";
    // Left open after the Host field, so each row adds its own fields, the blank line and the
    // body.
    const std::string post = "POST /doc.txt HTTP/1.1\r\nHost: x\r\n";
    // The HTTP/1.0 rows ask for keep-alive, because that version closes after an answer by default
    // and the second request would then go unanswered for a reason other than framing. The row of
    // one word hides a request line in a field, and a server that looked for the next likely line
    // would answer it.
    const struct {
        const char* what;
        std::string request;
        int status;
    } cases[] = {
        {"a blank before a colon", post + "Transfer-Encoding : chunked\r\n\r\n0\r\n\r\n", 400},
        {"chunked", post + "Transfer-Encoding: chunked\r\n\r\n0\r\n\r\n", 411},
        {"a request line of one word", "XYZ\r\nHost: x\r\nX: GET /doc.txt HTTP/1.1\r\n\r\n", 400},
        {"a version of another number", "BREW /doc.txt HTTP/9.9\r\nHost: x\r\n\r\n", 505},
        {"HTTP/2.0", "GET /doc.txt HTTP/2.0\r\nHost: x\r\n\r\n", 505},
        {"a method not served", "BREW /doc.txt HTTP/1.1\r\nHost: x\r\n\r\n", 501},
        {"PUT", "PUT /doc.txt HTTP/1.1\r\nHost: x\r\nContent-Length: 0\r\n\r\n", 501},
        {"a version of another shape", "GET /doc.txt HTTP/1.1x\r\nHost: x\r\n\r\n", 400},
        {"another protocol", "GET /doc.txt FTP/1.1\r\nHost: x\r\n\r\n", 400},
        {"a blank in the target", "GET /doc .txt HTTP/1.1\r\nHost: x\r\n\r\n", 400},
        {"a control byte in the target", std::string("GET /doc\x01.txt HTTP/1.1\r\nHost: x\r\n\r\n"), 400},
        {"a length in hex", post + "Content-Length: 0x5\r\n\r\nhello", 400},
        {"a length with a sign", post + "Content-Length: +5\r\n\r\nhello", 400},
        {"a negative zero", post + "Content-Length: -0\r\n\r\n", 400},
        {"an empty length", post + "Content-Length:\r\n\r\n", 400},
        {"a list of lengths that differ", post + "Content-Length: 5, 6\r\n\r\nhello", 400},
        {"lengths that differ", post + "Content-Length: 5\r\nContent-Length: 6\r\n\r\nhello", 400},
        {"bare LF line ends", "GET /doc.txt HTTP/1.1\nHost: x\n\n", 400},
        {"a lone CR", "GET /doc.txt HTTP/1.1\rHost: x\r\n\r\n", 400},
        {"a head of a megabyte", "GET /doc.txt HTTP/1.1\r\nX-Pad: " + std::string(1u << 20, 'p') + "\r\n\r\n", 431},
        {"HTTP/1.1 without a Host", "GET /doc.txt HTTP/1.1\r\nX: y\r\n\r\n", 400},
        {"two Hosts", "GET /doc.txt HTTP/1.1\r\nHost: x\r\nHost: y\r\n\r\n", 400},
        {"the same Host twice", "GET /doc.txt HTTP/1.1\r\nHost: x\r\nHost: x\r\n\r\n", 400},
        {"two Hosts in HTTP/1.0", "GET /doc.txt HTTP/1.0\r\nHost: x\r\nHost: y\r\nConnection: keep-alive\r\n\r\n", 400},
        {"a Host of two words", "GET /doc.txt HTTP/1.1\r\nHost: a b\r\n\r\n", 400},
        {"a Host with a path", "GET /doc.txt HTTP/1.1\r\nHost: x/y\r\n\r\n", 400},
        {"a Host with a port of letters", "GET /doc.txt HTTP/1.1\r\nHost: x:80a\r\n\r\n", 400},
        {"a Host with an unclosed bracket", "GET /doc.txt HTTP/1.1\r\nHost: [::1:80\r\n\r\n", 400},
        {"a Host with a stray percent", "GET /doc.txt HTTP/1.1\r\nHost: x%zz\r\n\r\n", 400},
        // Taken:
        {"a blank after a length", post + "Content-Length: 5 \r\n\r\nhello", 200},
        {"a list of equal lengths", post + "Content-Length: 5, 5\r\n\r\nhello", 200},
        {"no blank after a colon", "GET /doc.txt HTTP/1.1\r\nHost:x\r\n\r\n", 200},
        {"a Host with a port", "GET /doc.txt HTTP/1.1\r\nHost: 127.0.0.1:8080\r\n\r\n", 200},
        {"a Host in brackets", "GET /doc.txt HTTP/1.1\r\nHost: [::1]:8080\r\n\r\n", 200},
        {"an empty Host", "GET /doc.txt HTTP/1.1\r\nHost:\r\n\r\n", 200},
        {"a Host percent-encoded", "GET /doc.txt HTTP/1.1\r\nHost: rec%2Dorder.example\r\n\r\n", 200},
        {"any visible byte in the target", "GET /doc.txt?a=<>\"{}|\\^`\x80\xff HTTP/1.1\r\nHost: x\r\n\r\n", 200},
        {"HTTP/1.0", "GET /doc.txt HTTP/1.0\r\nHost: x\r\nConnection: keep-alive\r\n\r\n", 200},
        {"a later HTTP/1 version", "GET /doc.txt HTTP/1.2\r\nHost: x\r\n\r\n", 200},
        {"an empty line before it", "\r\nGET /doc.txt HTTP/1.1\r\nHost: x\r\n\r\n", 200},
        {"HEAD", "HEAD /doc.txt HTTP/1.1\r\nHost: x\r\n\r\n", 200},
        {"HTTP/1.0 without a Host", "GET /doc.txt HTTP/1.0\r\nConnection: keep-alive\r\n\r\n", 200},
        {"an absolute-form target", "GET http://127.0.0.1:8080/doc.txt HTTP/1.1\r\nHost: 127.0.0.1:8080\r\n\r\n", 200},
    };
    for (const auto& c : cases) {
        const Replies r = repliesTo(c.request + next);
        EXPECT_EQ(r.firstStatus.substr(0, 12), "HTTP/1.1 " + std::to_string(c.status)) << c.what << ": " << r.firstStatus;
        // Two for a taken request, its own and the one to `next`; one for a refused one, the
        // refusal itself. A second reply there would mean that the server went on reading past
        // bytes it could not frame.
        EXPECT_EQ(r.count, c.status == 200 ? 2 : 1) << c.what;
    }
}

// Scheme and authority are taken off the target and the rest is looked up as a path. Scheme names
// in capitals, https and a user before the host are accepted; ftp is not, nor a URL that stands
// behind a slash.
TEST_F(NvrHttp, ServesAnAbsoluteFormTargetAsItsPath) {
    // The file's name includes the query, so the row that asks for it shows that the part from "?"
    // on survives the taking off of the authority.
    write(root + "/cgi-bin/param.cgi?action=systeminfo", "the system");
    const struct {
        const char* target;
        const char* body; // "" for 404
    } cases[] = {
        {"http://127.0.0.1:8080/doc.txt", "hello world"},
        {"HTTP://127.0.0.1/doc.txt", "hello world"},
        {"https://recorder.example/doc.txt", "hello world"},
        {"http://127.0.0.1:8080/cgi-bin/param.cgi?action=systeminfo", "the system"},
        {"http://user@127.0.0.1/doc.txt", "hello world"},
        // The path is still looked at as any other: only below the root, in its plain spelling.
        {"http://127.0.0.1/../out/secret.txt", ""},
        {"http://127.0.0.1//doc.txt", ""},
        {"ftp://127.0.0.1/doc.txt", ""},
        {"/http://127.0.0.1/doc.txt", ""},
    };
    for (const auto& c : cases) {
        Served served;
        served.send(std::string("GET ") + c.target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
        const std::string reply = served.readUntil();
        const std::string body = reply.substr(std::min(reply.find("\r\n\r\n") + 4, reply.size()));
        // An empty expected body marks the rows that must give 404.
        if (*c.body) {
            EXPECT_EQ(reply.rfind("HTTP/1.1 200 ", 0), 0u) << c.target << ": " << reply;
            EXPECT_EQ(body, c.body) << c.target;
        } else {
            EXPECT_EQ(reply.rfind("HTTP/1.1 404 ", 0), 0u) << c.target << ": " << reply;
            // The status alone would not show a refusal that carried the outside file's text in
            // its body.
            EXPECT_EQ(body.find(kSecret), std::string::npos) << c.target;
        }
    }
}

// Covers the Connection field's rules: its tokens are compared whole and without regard to case,
// close wins over keep-alive even from a second field, and with no such field the version decides.
TEST_F(NvrHttp, KeepsTheConnectionAfterAnAnswerUnlessTheRequestOrItsVersionSaysClose) {
    // A second request follows each: it is answered only on a connection kept.
    const std::string next = "GET /doc.txt HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";
    const std::string get11 = "GET /doc.txt HTTP/1.1\r\nHost: x\r\n";
    const std::string get10 = "GET /doc.txt HTTP/1.0\r\nHost: x\r\n";
    // "closed" only begins like the token close, so that row stays connected; a comparison by
    // prefix would wrongly end it.
    const struct {
        const char* what;
        std::string request;
        bool kept;
    } cases[] = {
        {"close", get11 + "Connection: close\r\n\r\n", false},
        {"close spelt in capitals", get11 + "Connection: CLOSE\r\n\r\n", false},
        {"keep-alive, close", get11 + "Connection: keep-alive, close\r\n\r\n", false},
        {"close in a second field", get11 + "Connection: keep-alive\r\nConnection: close\r\n\r\n", false},
        {"HTTP/1.0 without keep-alive", get10 + "\r\n", false},
        {"HTTP/1.0 with keep-alive", get10 + "Connection: keep-alive\r\n\r\n", true},
        {"HTTP/1.1 by default", get11 + "\r\n", true},
        {"a token that only begins with close", get11 + "Connection: closed\r\n\r\n", true},
    };
    for (const auto& c : cases) {
        const Replies r = repliesTo(c.request + next);
        EXPECT_EQ(r.firstStatus.substr(0, 13), "HTTP/1.1 200 ") << c.what << ": " << r.firstStatus;
        // The second request itself asks for a close, so the read ends promptly in the kept rows
        // too. Two replies mean the connection was kept, one that it was closed after the first.
        EXPECT_EQ(r.count, c.kept ? 2 : 1) << c.what;
        // The answer says what becomes of the connection.
        EXPECT_NE(r.firstHead.find(c.kept ? "\r\nConnection: keep-alive" : "\r\nConnection: close"), std::string::npos)
            << c.what << ": " << r.firstHead;
    }
}

// Every kind of answer is asked for without the account: documents, motion windows, the motion
// stream and uploads. The wrong password differs from the right one only in the case of its last
// letter.
TEST_F(NvrHttp, AnswersOnlyTheAccountWhenOneIsAsked) {
    dud::nvrhttp::Config& config = dud::nvrhttp::config();
    config.user = "admin";
    config.password = "secret";
    config.authRequired = true;
    const std::string account = "Authorization: Basic YWRtaW46c2VjcmV0\r\n"; // admin:secret
    const std::string wrong = "Authorization: Basic YWRtaW46c2VjcmVU\r\n";   // admin:secreT
    // Left without its blank line, so a row can add the credentials as one more field before the
    // body.
    const std::string upload = "POST /cgi-bin/Setting.cgi?action=UpdateCamera HTTP/1.1\r\nHost: x\r\n"
                               "Connection: close\r\nContent-Length: 9\r\n";
    const struct {
        const char* what;
        std::string request;
        int status;
        const char* stored; // the stored document after it
    } cases[] = {
        {"a document, no credentials", "GET /doc.txt HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n", 401, "old"},
        {"a document, a wrong password", "GET /doc.txt HTTP/1.1\r\nHost: x\r\nConnection: close\r\n" + wrong + "\r\n", 401,
         "old"},
        {"a document", "GET /doc.txt HTTP/1.1\r\nHost: x\r\nConnection: close\r\n" + account + "\r\n", 200, "old"},
        {"the motion windows",
         "GET /cgi-bin/config.cgi?action=list&camera=0 HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n", 401,
         "old"},
        {"the motion stream", kStreamRequest, 401, "old"},
        {"an upload, no credentials", upload + "\r\n<Camera/>", 401, "old"},
        {"an upload, a wrong password", upload + wrong + "\r\n<Camera/>", 401, "old"},
        {"an upload", upload + account + "\r\n<Camera/>", 200, "<Camera/>"},
    };
    for (const auto& c : cases) {
        write(root + "/" + kStored, "old");
        Served served;
        served.send(c.request);
        // Read to the end of the head only: the request for the stream does not ask for a close,
        // so waiting for one could take the whole hang time.
        const std::string reply = served.readUntil("\r\n\r\n");
        EXPECT_EQ(reply.substr(0, 12), "HTTP/1.1 " + std::to_string(c.status)) << c.what << ": " << reply;
        if (c.status == 401) {
            EXPECT_NE(reply.find("WWW-Authenticate: Basic"), std::string::npos) << c.what;
        }
        // The document is compared only after the server has let the connection go. An upload
        // written after its 401 had been sent would otherwise be missed.
        served.closeClient();
        EXPECT_TRUE(served.ended(kHangMs)) << c.what;
        EXPECT_EQ(contentOf(root + "/" + kStored), c.stored) << c.what;
    }
    config.authRequired = false;
}

// The first half checks the time bounds with clients that read nothing; the second checks the
// bound on connections and that a slot is given back.
TEST_F(NvrHttp, LetsGoOfPeersThatNeitherSendNorReadAndTurnsAwayThoseOverItsBound) {
    dud::nvrhttp::Config& config = dud::nvrhttp::config();
    constexpr int kBoundMs = 300;
    // takeWindowMs bounds the wait for replies to be taken and folderHoldMs the time a folder's
    // stream is held, so both are made short for the three kinds of peer.
    config.takeWindowMs = kBoundMs;
    config.folderHoldMs = kBoundMs;
    std::string many, few;
    // One request is 34 bytes, so 5000 of them are 170,000 bytes and ask for as many replies; the
    // three below are 102 bytes, whose replies fit in the buffers.
    for (int i = 0; i < 5000; ++i)
        many += "GET /doc.txt HTTP/1.1\r\nHost: x\r\n\r\n";
    for (int i = 0; i < 3; ++i)
        few += "GET /doc.txt HTTP/1.1\r\nHost: x\r\n\r\n";
    const struct {
        const char* what;
        std::string request;
    } peers[] = {
        {"replies more than its buffers hold", many},
        {"replies its buffers hold", few},
        {"a streamed folder", "GET /parts HTTP/1.1\r\nHost: x\r\n\r\n"},
    };
    // Over TCP what the peer has not read no longer lies in the server's socket: the bound holds
    // there too.
    for (const Over over : {Over::UnixPair, Over::Tcp})
        for (const auto& peer : peers) {
            const char* const carrier = over == Over::Tcp ? "over TCP" : "over a socket pair";
            Served served(over);
            // Taken before anything is sent, so the time measured cannot come out shorter than the
            // server's own wait.
            const int64_t since = monotonicMs();
            // The server stops reading once its replies are not taken, and a large request then
            // blocks its sender until the connection is let go. On the test's own thread it would
            // keep ended() from being asked.
            std::thread sender([&] { served.send(peer.request); });
            // It reads nothing; the hang bound catches a hang.
            EXPECT_TRUE(served.ended(kHangMs)) << peer.what << ", " << carrier << ": still held";
            // Being let go too early is as wrong as being held: a client that is merely slow to
            // begin must have the whole window.
            EXPECT_GE(monotonicMs() - since, kBoundMs) << peer.what << ", " << carrier;
            served.closeClient();
            sender.join();
        }
    // Set back to longer times, so that the two streams below are still being served when the
    // third connection comes.
    config.takeWindowMs = 5000;
    config.folderHoldMs = 60'000;

    // Two streams served, the third connection is turned away at once.
    config.maxConnections = 2;
    std::vector<std::unique_ptr<Served>> streams;
    for (int i = 0; i < 2; ++i) {
        streams.push_back(std::make_unique<Served>());
        streams.back()->send("GET /parts HTTP/1.1\r\nHost: x\r\n\r\n");
        // A part received proves that the stream has begun and holds its slot. A third connection
        // made sooner could arrive before the others were counted.
        ASSERT_NE(streams.back()->readUntil("part-a").find("part-a"), std::string::npos);
    }
    {
        Served third;
        third.send("GET /doc.txt HTTP/1.1\r\nHost: x\r\n\r\n");
        EXPECT_EQ(third.readUntil().rfind("HTTP/1.1 503 ", 0), 0u);
        EXPECT_TRUE(third.ended(kHangMs));
    }
    // The destructor closes the client and waits for the server's thread, so the stream has ended
    // before the next connection is made.
    streams.pop_back();
    Served again;
    again.send("GET /doc.txt HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    const std::string reply = again.readUntil();
    EXPECT_EQ(reply.rfind("HTTP/1.1 200 ", 0), 0u) << "a slot given back was not taken again: " << reply;
    // The remaining stream ends here, while the small bound still holds.
    streams.clear();
    config.maxConnections = 1024;
}

TEST_F(NvrHttp, AnswersAPeerThatPipelinesRequestsAndReadsNothingOnlyAFewTimes) {
    dud::nvrhttp::Config& config = dud::nvrhttp::config();
    config.takeWindowMs = 300;
    // A body of 4096 bytes makes each reply a little over 4 KB, so 200 requests ask for some 800
    // KB.
    write(root + "/big.txt", std::string(4096, 'b'));
    std::string requests;
    for (int i = 0; i < 200; ++i)
        requests += "GET /big.txt HTTP/1.1\r\nHost: x\r\n\r\n";
    for (const Over over : {Over::UnixPair, Over::Tcp}) {
        const char* const carrier = over == Over::Tcp ? "over TCP" : "over a socket pair";
        Served served(over);
        std::thread sender([&] { served.send(requests); });
        // Nothing is read before the server has ended, so the number of replies is what it made
        // for a client that took none.
        EXPECT_TRUE(served.ended(kHangMs)) << carrier << ": still held";
        // Read only once the server let go: what it answered meanwhile.
        const std::string got = served.readUntil();
        int answers = 0;
        for (size_t at = got.find("HTTP/1.1 200 "); at != std::string::npos; at = got.find("HTTP/1.1 200 ", at + 1))
            ++answers;
        // It waits once 16 KB are left untaken: some 4 KB answers, not the dozens the buffers on
        // the way would take.
        EXPECT_GT(answers, 0) << carrier;
        // 16 KB divided by a little over 4 KB comes to about four replies; 8 leaves room for what
        // the socket may already have passed on and is still far below the 200 asked for.
        EXPECT_LE(answers, 8) << carrier << ": answers made for nobody";
        served.closeClient();
        sender.join();
    }
    config.takeWindowMs = 5000;
}

// A slow taker's bound, small enough for a test: a window of 1 s and a floor of 4 KB a second.
class SlowTakers : public NvrHttp {
protected:
    // The class's cases set their reading speeds against these bounds: 4096 bytes a second are
    // some 410 bytes every 100 ms.
    static constexpr int kWindowMs = 1000;
    // 49,152 bytes.
    static constexpr size_t kLarge = 48u << 10;
    // The base's SetUp comes first: it empties the documents folder and resets the configuration,
    // so run afterwards it would take away both the large file and the bounds.
    void SetUp() override {
        NvrHttp::SetUp();
        dud::nvrhttp::Config& config = dud::nvrhttp::config();
        config.takeWindowMs = kWindowMs;
        config.takeFloorBytesPerSecond = 4096;
        // Less than the buffers on the way hold: it is sent at once, and only taken slowly.
        write(root + "/large.txt", std::string(kLarge, 'l'));
    }
    // Many small replies, more than the server makes before it waits for them to be taken.
    static std::string pipelined() {
        // 300 requests of 34 bytes are about 10 KB, small enough to send, while the replies keep
        // the server waiting for its reader.
        std::string requests;
        for (int i = 0; i < 300; ++i)
            requests += "GET /doc.txt HTTP/1.1\r\nHost: x\r\n\r\n";
        return requests;
    }
};

TEST_F(SlowTakers, AreLetGoBelowTheFloorAndKeptAboveItHoweverLongTheirReply) {
    const std::string large = "GET /large.txt HTTP/1.1\r\nHost: x\r\n\r\n";
    // At one chunk each 100 ms, 256 bytes make 2560 a second, under the floor of 4096, and 1024
    // make 10,240, above it. The large reply then needs 48 reads, about 4.8 s or nearly five
    // windows, so a bound on the whole reply's time would cut off a reader that should be kept.
    // The last row can take it in a few reads.
    const struct {
        const char* what;
        std::string request;
        size_t chunk; // taken every 100 ms
        int leastMs;  // when it may be let go at the soonest; 0: kept
    } cases[] = {
        {"a byte now and then", pipelined(), 1, kWindowMs},
        {"below the floor", large, 256, kWindowMs},
        // Some 5 s for the reply: a steady reader is not let go for its reply's length.
        {"above the floor", large, 1024, 0},
        {"a reader that keeps up", large, 64u << 10, 0},
    };
    for (const auto& c : cases) {
        Served served(Over::Tcp);
        const int64_t since = monotonicMs();
        std::thread sender([&] { served.send(c.request); });
        served.readSlowly(c.chunk, 100);
        if (c.leastMs > 0) {
            // It would be held for as long as it reads; the hang bound catches that.
            EXPECT_TRUE(served.ended(kHangMs)) << c.what << ": still held after taking " << served.taken() << " bytes";
            EXPECT_GE(monotonicMs() - since, c.leastMs) << c.what;
        } else {
            // The head comes on top of the body, so the whole reply is more than kLarge bytes and
            // the loop can end for a reader that was kept.
            for (const int64_t start = monotonicMs(); served.taken() <= kLarge && monotonicMs() - start < kHangMs;)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            EXPECT_GT(served.taken(), kLarge) << c.what;
            // The request did not ask for a close. Once the reply is taken there is nothing left
            // to wait for, and two more windows must pass without the connection being let go.
            EXPECT_FALSE(served.ended(2 * kWindowMs)) << c.what << ": let go after taking " << served.taken();
        }
        served.closeClient();
        sender.join();
    }
}

// Two clients hold both slots by reading 10 bytes a second at most. Since they never stop reading,
// only the floor on their speed can free a slot for others.
TEST_F(SlowTakers, LeaveTheDocumentsAnswered) {
    // Slow takers as many as the connections served.
    dud::nvrhttp::config().maxConnections = 2;
    std::vector<std::unique_ptr<Served>> takers;
    std::vector<std::thread> senders;
    for (int i = 0; i < 2; ++i) {
        takers.push_back(std::make_unique<Served>(Over::Tcp));
        // The threads keep a pointer to the object, which stays where it is when the vector grows;
        // a reference to the vector's element would not.
        Served* taker = takers.back().get();
        senders.emplace_back([taker] { taker->send(pipelined()); });
        taker->readSlowly(1, 100);
    }
    // Both connections served are held by them: each has begun to take its reply.
    for (const int64_t since = monotonicMs(); monotonicMs() - since < 60'000;) {
        // Both must have received something before the probes start, or a probe could be answered
        // simply because a slot had not been taken yet.
        if (takers[0]->taken() > 0 && takers[1]->taken() > 0)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_GT(takers[0]->taken(), 0u);
    EXPECT_GT(takers[1]->taken(), 0u);
    // While they go on reading, a document is answered again; they read until the end, so the
    // hang bound catches a side they hold for as long as they read.
    std::string reply;
    // While both slots are held a probe is turned away, so it is repeated on a new connection
    // until one is answered. If the time runs out, the last reply is the one shown in the failure.
    for (const int64_t since = monotonicMs(); monotonicMs() - since < kHangMs;) {
        Served probe(Over::Tcp);
        probe.send("GET /doc.txt HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
        reply = probe.readUntil();
        if (reply.rfind("HTTP/1.1 200 ", 0) == 0)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_EQ(reply.rfind("HTTP/1.1 200 ", 0), 0u) << reply;
    // The senders use the connections, so they are joined before the takers are destroyed.
    for (std::thread& sender : senders)
        sender.join();
    takers.clear();
}

// The names of the attributes of every window in a list reply, which must parse.
std::set<std::string> windowAttributes(const std::string& list, pugi::xml_node& camera, pugi::xml_document& doc) {
    // A set over all windows: a stray name on a single window is enough to show up in it.
    std::set<std::string> names;
    EXPECT_TRUE(doc.load_string(list.c_str())) << list;
    // `camera` is only a handle into `doc`, which is why the caller passes in the document and
    // must keep it as long as it uses the node. If the reply did not parse, the node is empty and
    // so is the set.
    camera = doc.child("root").child("Cam000");
    for (const pugi::xml_node& window : camera.children())
        for (const pugi::xml_attribute& a : window.attributes())
            names.insert(a.name());
    return names;
}

// The update mixes values the console sends with stray keys, one of which would break the markup
// if written as an attribute name, and with a window that does not exist. Only the first kind may
// reach the list.
TEST_F(NvrHttp, KeepsOnlyTheMotionValuesTheConsoleSendsOfWindowsThatExist) {
    // A name typed with "&" in it makes stray keys; windows 0 and 3 exist, 7 does not.
    motion("action=update&Motion.M0.Left=1&Motion.M0.Top=2&Motion.M0.Right=9&Motion.M0.Bottom=7"
           "&Motion.M0.Name=Back&door&Motion.M0.\"><x=1&Motion.M0.Colour=red&Motion.M0.Sensitivity=60"
           "&Motion.M0.ObjectSize=12&Motion.M0.WindowType=exclude&Motion.M3.Name=Yard <\"&'>"
           "&Motion.M7.Left=5&Motion.M7.Name=Ghost&camera=0");
    pugi::xml_document doc;
    pugi::xml_node camera;
    const std::set<std::string> names = windowAttributes(motion("action=list&group=motion&camera=0"), camera, doc);
    // Compared as a whole set, so neither an extra name such as Colour nor a missing one passes.
    EXPECT_EQ(names, (std::set<std::string> {"Index", "Name", "WindowType", "Left", "Top", "Right", "Bottom",
                                              "ObjectSize", "Sensitivity"}));
    // Window 7 was named twice in the update and must not have been created by it.
    EXPECT_EQ(camera.attribute("MotionDataCount").as_int(), 2);
    const pugi::xml_node door = camera.child("MotionData000");
    // "&" ends the value, so of "Back&door" the name is "Back" and "door" becomes a key of its
    // own.
    EXPECT_EQ(std::string(door.attribute("Name").value()), "Back");
    EXPECT_EQ(door.attribute("Left").as_int(), 1);
    EXPECT_EQ(door.attribute("Bottom").as_int(), 7);
    EXPECT_EQ(std::string(door.attribute("Sensitivity").value()), "60");
    EXPECT_EQ(std::string(door.attribute("WindowType").value()), "exclude");
    // The same cut leaves 'Yard <"' of the gate's name. Both characters have a meaning in markup
    // and come back intact only if the list escapes them.
    EXPECT_EQ(std::string(camera.child("MotionData001").attribute("Name").value()), "Yard <\"");
}

TEST_F(NvrHttp, KeepsTheMotionListReplyTheSameSizeHoweverManyUpdatesCome) {
    const std::string filler(1000, 'f');
    motion("action=update&Motion.M0.Name=Door&camera=0");
    // Measured after an update that sets the same name as the loop does, so the values kept are
    // equal before and after and only stray ones could change the size.
    const size_t before = motion("action=list&group=motion&camera=0").size();
    // Each round brings a new key for window 0 (Extra0 to Extra199) and a new missing window (100
    // to 299), each with 1000 bytes. Were they kept, 200 rounds would add some 400,000 bytes.
    for (int i = 0; i < 200; ++i)
        motion("action=update&Motion.M0.Name=Door&Motion.M0.Extra" + std::to_string(i) + "=" + filler +
               "&Motion.M" + std::to_string(100 + i) + ".Name=" + filler + "&camera=0");
    EXPECT_EQ(motion("action=list&group=motion&camera=0").size(), before);
}

// A refused value leaves the name that stood before it, and an index counts only if written in
// plain digits with no sign, no leading zero and nothing after it.
TEST_F(NvrHttp, KeepsMotionValuesWellFormedAndBoundedForWindowsNamedInWholeDigits) {
    // 4294967296 is 2 to the power of 32 and 4294967299 is three more: cut to 32 bits they would
    // become 0 and 3, both windows that exist, so a wrapped index would show as a changed name.
    // 5000 bytes are the longest name kept and 5001 the first refused.
    const struct {
        const char* what;
        std::string update; // the query's window values
        const char* door;   // window 0's name after it ("" unchanged)
        const char* gate;   // window 3's
    } cases[] = {
        {"a control byte", "Motion.M0.Name=a%01b", "", ""},
        {"a tab", "Motion.M0.Name=a%09b", "", ""},
        {"DEL", "Motion.M0.Name=a%7Fb", "", ""},
        {"a C1 control", "Motion.M0.Name=a%C2%85b", "", ""},
        {"bytes that are not UTF-8", "Motion.M0.Name=%FF%FE", "", ""},
        {"a lone continuation byte", "Motion.M0.Name=a%80", "", ""},
        {"a cut sequence", "Motion.M0.Name=a%E2%82", "", ""},
        {"an overlong slash", "Motion.M0.Name=%C0%AF", "", ""},
        {"a surrogate", "Motion.M0.Name=%ED%A0%80", "", ""},
        {"a non-character", "Motion.M0.Name=%EF%BF%BE", "", ""},
        {"a number past int", "Motion.M4294967296.Name=Wrapped", "", ""},
        {"a number past int naming 3", "Motion.M4294967299.Name=Wrapped", "", ""},
        {"digits and more", "Motion.M3x.Name=Stray", "", ""},
        {"a sign", "Motion.M+3.Name=Stray", "", ""},
        {"a leading zero", "Motion.M03.Name=Stray", "", ""},
        {"no digits", "Motion.M.Name=Stray", "", ""},
        {"longer than the console sends", "Motion.M0.Name=" + std::string(5001, 'n'), "", ""},
        // Kept:
        {"as long as the console sends", "Motion.M0.Name=" + std::string(5000, 'n'), "5000n", ""},
        {"UTF-8", "Motion.M3.Name=Caf%C3%A9 %E9%96%80 %F0%9F%9A%AA", "", "Café 門 🚪"},
        {"window 3", "Motion.M3.Name=Yard", "", "Yard"},
    };
    for (const auto& c : cases) {
        // Both names are set back before each row, so "unchanged" means Door and Gate whatever the
        // row before did.
        motion("action=update&Motion.M0.Name=Door&Motion.M3.Name=Gate&camera=0");
        motion("action=update&" + c.update + "&camera=0");
        const std::string list = motion("action=list&group=motion&camera=0");
        pugi::xml_document doc;
        ASSERT_TRUE(doc.load_string(list.c_str())) << c.what;
        const pugi::xml_node camera = doc.child("root").child("Cam000");
        const std::string door = camera.child("MotionData000").attribute("Name").value();
        const std::string gate = camera.child("MotionData001").attribute("Name").value();
        // The table writes 5000n for a name of 5000 letters n; the name itself is built here.
        const std::string wantDoor = c.door == std::string("5000n") ? std::string(5000, 'n') : c.door;
        EXPECT_EQ(door, wantDoor.empty() ? "Door" : wantDoor) << c.what;
        EXPECT_EQ(gate, *c.gate ? c.gate : "Gate") << c.what;
        EXPECT_EQ(camera.attribute("MotionDataCount").as_int(), 2) << c.what;
    }
    // However many updates of long values come, the reply keeps its size.
    motion("action=update&Motion.M0.Name=Door&camera=0");
    const size_t before = motion("action=list&group=motion&camera=0").size();
    // 60,000 bytes are past the bound for a name, and the second value checks that other fields
    // are bounded as well.
    for (int i = 0; i < 32; ++i)
        motion("action=update&Motion.M0.Name=" + std::string(60'000, 'a') + "&Motion.M0.Sensitivity=" +
               std::string(60'000, 's') + "&camera=0");
    EXPECT_EQ(motion("action=list&group=motion&camera=0").size(), before);
}

// The text is written under a .tmp name and then renamed within the folder. A rename there is a
// single step, so under its final name the part is complete from the start and a stream cannot
// send half of one.
void push(const std::string& name, const std::string& text) {
    const std::string folder = dud::nvrhttp::config().push.string();
    write(folder + "/" + name + ".tmp", text);
    fs::rename(folder + "/" + name + ".tmp", folder + "/" + name);
}

TEST_F(NvrHttp, EndsAMotionStreamWhenItsClientGoesOrItIsQuietTooLong) {
    // Long, so that in the first half the client's going ends the stream and not its quiet.
    dud::nvrhttp::config().motionIdleMs = 60'000;
    {
        Served served;
        served.send(kStreamRequest);
        push("00000001.c0.part", "group=0&motion=1\r\n");
        // Having the part shows that the stream is running before its client leaves; otherwise the
        // case might only test a connection closed at its start.
        EXPECT_NE(served.readUntil("group=0&motion=1").find("group=0&motion=1"), std::string::npos);
        served.closeClient();
        EXPECT_TRUE(served.ended(kHangMs)) << "the stream outlived its client";
    }
    constexpr int kQuietMs = 500;
    dud::nvrhttp::config().motionIdleMs = kQuietMs;
    {
        Served served;
        const int64_t since = monotonicMs();
        served.send(kStreamRequest);
        // With no mark this returns when the server closes, so the quiet stream's end is met here
        // and the expectations below look at its time and at what was sent before.
        const std::string heard = served.readUntil();
        EXPECT_TRUE(served.ended(kHangMs)) << "a quiet stream was kept";
        EXPECT_GE(monotonicMs() - since, kQuietMs);
        EXPECT_EQ(heard.rfind("HTTP/1.1 200 ", 0), 0u) << heard;
    }
}

// Counts how often the folder is opened while twenty streams run, as listing a folder opens it.
// The number must follow from the time passed and not from the number of streams.
TEST_F(NvrHttp, LooksAtThePushFolderNoMoreOftenForManyStreams) {
    // Non-blocking, so reading an empty queue fails at once and ends the counting loop.
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    // Its closes too: the kernel merges a run of like events not yet read into one.
    ASSERT_GE(::inotify_add_watch(watch, dud::nvrhttp::config().push.c_str(), IN_OPEN | IN_CLOSE_NOWRITE), 0);
    // The folder's own opens (its listings) since the last count.
    const auto listings = [watch] {
        int count = 0;
        alignas(inotify_event) char buffer[4096];
        // Reads until the queue is empty, so each call counts only what has happened since the
        // last.
        for (ssize_t n; (n = ::read(watch, buffer, sizeof buffer)) > 0;)
            for (ssize_t at = 0; at < n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                // An event on the watched folder itself carries no name, so its length is 0; one
                // on a file inside it has a name and is left out. The closes are skipped by the
                // mask.
                count += event->len == 0 && (event->mask & IN_OPEN);
                // Events vary in size: the name follows the fixed part, and `len` includes its
                // padding.
                at += ssize_t(sizeof(inotify_event) + event->len);
            }
        return count;
    };
    std::vector<std::unique_ptr<Served>> streams;
    for (int i = 0; i < 20; ++i) {
        streams.push_back(std::make_unique<Served>());
        streams.back()->send(kStreamRequest);
        // The head of each reply is awaited, so all twenty streams are being served when the
        // counting begins.
        ASSERT_NE(streams.back()->readUntil("\r\n\r\n").find("200 OK"), std::string::npos);
    }
    // Throws away the listings made while the streams were starting.
    listings();
    const int64_t since = monotonicMs();
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    const int seen = listings();
    // Measured after the count, since a busy machine may sleep for longer than asked and the bound
    // must allow for the looks made in that time.
    const int64_t elapsedMs = monotonicMs() - since;
    EXPECT_GT(seen, 0) << "the streams never looked";
    // Were pushLookMs 100, a second would allow 1000 / 100 + 2 = 12 looks, while twenty streams
    // each looking for themselves would make about 200. The 2 covers the looks at either edge of
    // the time measured.
    EXPECT_LE(seen, elapsedMs / dud::nvrhttp::config().pushLookMs + 2) << "in " << elapsedMs << " ms";
    ::close(watch);
}

} // namespace
