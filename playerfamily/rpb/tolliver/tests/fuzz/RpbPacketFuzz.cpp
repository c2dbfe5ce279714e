// The reassembly of a remote playback connection's byte stream into messages (PacketReceiver),
// cut into reads the way a socket cuts it; every whole command goes on to the request readers.
// File messages are accepted for names of even length, into one scratch file (or, for names
// whose length is also a multiple of three, into a folder that does not exist); a file told as
// written is there, any other end leaves none.
#include "RpbRequests.h"

#include <testsupport/ScratchFolder.h>
#include <tolliver/PacketReceiver.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

const std::string& scratchFile() {
    static const dud::test::ScratchFolder folder("RpbPacketFuzz");
    static const std::string path = folder.path() + "/received";
    return path;
}

const std::string& missingFolderFile() {
    static const std::string path = scratchFile() + "-missing/received";
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2)
        return 0;
    // The first two bytes choose the read size, 1 to 4096 bytes.
    const size_t read = (size_t(data[0]) | size_t(data[1]) << 8) % 4096 + 1;
    data += 2;
    size -= 2;
    dud::tolliver::PacketReceiver::Handler handler;
    handler.onMessage = [](uint8_t type, std::vector<uint8_t>&& content) {
        if (type == RPBDef::MSG_COMMAND)
            dud::test::readAsEveryRequest(content.data(), content.size());
    };
    handler.acceptFile = [](const std::string& name, std::string& localPath) {
        localPath = name.size() % 3 == 0 ? missingFolderFile() : scratchFile();
        return name.size() % 2 == 0;
    };
    handler.onFileDone = [](dud::tolliver::PacketReceiver::FileEnd end) {
        std::error_code ec;
        if ((end == dud::tolliver::PacketReceiver::FileEnd::Written) != std::filesystem::exists(scratchFile(), ec))
            std::abort();
        std::remove(scratchFile().c_str());
    };
    // Some keep-alive heads taken as content, as an owner that saw them in another shape does.
    handler.keepAliveHead = [](const dud::tolliver::PacketReceiver::KeepAliveHead& head) {
        using HeadIs = dud::tolliver::PacketReceiver::HeadIs;
        return head.offset % 2 == 0 ? HeadIs::Content : head.offset % 3 == 0 ? HeadIs::Tear : HeadIs::Undecided;
    };
    dud::tolliver::PacketReceiver receiver(handler);
    for (size_t at = 0; at < size;) {
        const size_t n = std::min(read, size - at);
        if (!receiver.feed(data + at, n))
            break;
        at += n;
    }
    receiver.dropFile();
    return 0;
}
