// The demo recorder program against the clients the product uses: its documents and what a
// setup sheet posts, its live streams over RTSP by TCP, by UDP and tunnelled through its HTTP
// port (libavformat, as the RTSP client), and its recordings over the remote playback protocol
// on the same HTTP port (the playback endpoint).
#include <demorecorder/DemoRecorder.h>
#include <drumlet/RecordFormats.h>
#include <oskavel/MyFunc.h>
#include <tolliver/CRPBProc.h>

#include <gtest/gtest.h>

extern "C" {
#include <libavformat/avformat.h>
}

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>

namespace {

class DemoRecorder : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        recorder = new dud::test::DemoRecorder;
        // Two cameras, the first with sound, and recordings of the last three minutes.
        ASSERT_TRUE(recorder->start({"--cameras", "2", "--recorded-minutes", "3"})) << recorder->error();
        httpPort = recorder->httpPort();
        rtspPort = recorder->rtspPort();
    }
    static void TearDownTestSuite() {
        delete recorder;
        recorder = nullptr;
    }

    // One HTTP exchange on the HTTP port; the whole reply (the server closes on "Connection: close").
    static std::string exchange(const std::string& request) {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr {};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(uint16_t(httpPort));
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        std::string reply;
        if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
            ::send(fd, request.data(), request.size(), MSG_NOSIGNAL) == ssize_t(request.size())) {
            char buffer[4096];
            for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;)
                reply.append(buffer, size_t(n));
        }
        ::close(fd);
        return reply;
    }
    static std::string get(const std::string& target) {
        return exchange("GET /" + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
    }

    // The media types of the stream at `url`, once a key picture of it came over `transport`.
    static std::set<AVMediaType> watch(const std::string& url, const char* transport) {
        AVFormatContext* ctx = nullptr;
        AVDictionary* opts = nullptr;
        av_dict_set(&opts, "rtsp_transport", transport, 0);
        av_dict_set(&opts, "timeout", "20000000", 0);
        std::set<AVMediaType> types;
        if (avformat_open_input(&ctx, url.c_str(), nullptr, &opts) == 0) {
            AVPacket* packet = av_packet_alloc();
            bool key = false;
            for (int i = 0; i < 500 && !key && av_read_frame(ctx, packet) >= 0; ++i) {
                const AVMediaType type = ctx->streams[packet->stream_index]->codecpar->codec_type;
                key = type == AVMEDIA_TYPE_VIDEO && (packet->flags & AV_PKT_FLAG_KEY) && packet->size > 0;
                av_packet_unref(packet);
            }
            if (key)
                for (unsigned s = 0; s < ctx->nb_streams; ++s)
                    types.insert(ctx->streams[s]->codecpar->codec_type);
            av_packet_free(&packet);
            avformat_close_input(&ctx);
        }
        av_dict_free(&opts);
        return types;
    }

    static inline dud::test::DemoRecorder* recorder = nullptr;
    static inline int httpPort = 0;
    static inline int rtspPort = 0;
};

TEST_F(DemoRecorder, ServesTheDocumentsForItsCamerasAndKeepsWhatIsPosted) {
    const std::string info = get("cgi-bin/param.cgi?action=systeminfo");
    EXPECT_NE(info.find("200 OK"), std::string::npos);
    EXPECT_NE(info.find("MaxCam=\"2\""), std::string::npos) << info;
    const std::string cameras = get("cgi-bin/DUD.cgi?action=CamXml");
    EXPECT_NE(cameras.find("Count=\"2\""), std::string::npos) << cameras;
    EXPECT_NE(cameras.find("<Cam001 Name=\"Reception\""), std::string::npos) << cameras;
    EXPECT_NE(get("cgi-bin/param.cgi?action=list&camera=1&group=preset").find("Name002=\"Window\""), std::string::npos);
    EXPECT_NE(get("cgi-bin/ptz.cgi?move=up&camera=1&speed=3").find("\r\n\r\nOK"), std::string::npos);
    EXPECT_NE(get("cgi-bin/config.cgi?action=list&group=motion&camera=1").find("Aisle"), std::string::npos);

    const std::string posted = "<root><Camera count=\"1\"><Cam000 Name=\"Renamed\"/></Camera></root>";
    const std::string reply = exchange("POST /cgi-bin/SyncSetting.cgi?action=UpdateCamera HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                                       "Connection: close\r\nContent-Length: " + std::to_string(posted.size()) +
                                       "\r\n\r\n" + posted);
    EXPECT_NE(reply.find("200 OK"), std::string::npos) << reply;
    EXPECT_NE(get("cgi-bin/SyncSetting.cgi?action=CameraXML").find(posted), std::string::npos);
}

TEST_F(DemoRecorder, StreamsEveryQualityOverTcpUdpAndThroughTheHttpPort) {
    const std::string rtsp = "rtsp://admin:admin@127.0.0.1:" + std::to_string(rtspPort);
    const std::string tunnel = "rtsp://admin:admin@127.0.0.1:" + std::to_string(httpPort);
    const std::set<AVMediaType> withSound {AVMEDIA_TYPE_VIDEO, AVMEDIA_TYPE_AUDIO};
    const std::set<AVMediaType> silent {AVMEDIA_TYPE_VIDEO};
    const struct {
        std::string url;
        const char* transport;
        std::set<AVMediaType> types;
    } cases[] = {
        {rtsp + "/stream/CH0", "tcp", withSound},
        {rtsp + "/stream/SCH1", "udp", silent},
        {tunnel + "/stream/CH1", "http", silent},
        {tunnel + "/stream/SCH0", "http", withSound},
    };
    for (const auto& c : cases)
        EXPECT_EQ(watch(c.url, c.transport), c.types) << c.url << " over " << c.transport;
    // A wrong password is refused.
    EXPECT_TRUE(watch("rtsp://admin:wrong@127.0.0.1:" + std::to_string(rtspPort) + "/stream/CH0", "tcp").empty());
}

TEST_F(DemoRecorder, PlaysItsRecordingsBackThroughTheHttpPort) {
    MyLib::CRPBProc client;
    ASSERT_EQ(client.m_F_n_ConnectTo(nullptr, 1, "127.0.0.1", httpPort, 5000, 0), 1);
    const uint64_t now = MyLib::g_F_n_GetCurTm();
    std::string mask = "11";
    MyDef::st_PB_SearchInfo search {now - 10 * 60'000, now + 60'000, mask.data(), 0xFFFF};
    client.m_S_RequestRecPeriodsList(&search);
    char* data = nullptr;
    int length = 0;
    ASSERT_TRUE(client.m_F_b_GetDirectData(&data, &length, nullptr));
    // One period a camera, each of 19 bytes: the camera, its kind, then its start and end.
    std::set<int> cameras;
    for (int at = 0; at + 19 <= length; at += 19) {
        const auto* p = reinterpret_cast<const uint8_t*>(data) + at;
        cameras.insert(dud::drumlet::getU16(p));
        EXPECT_GE(dud::drumlet::getU64(p + 3), now - 4 * 60'000);
        EXPECT_LE(dud::drumlet::getU64(p + 3), now);
    }
    EXPECT_EQ(cameras, (std::set<int> {0, 1}));
    client.m_S_Uninit();
}

} // namespace
