#include <rpbrecorder/RpbRecorder.h>

#include <testsupport/TestEnvironment.h>

namespace dud::test {

bool RpbRecorder::start(const RpbRecorderOptions& o) {
    std::vector<std::string> args;
    for (const std::string& root : o.roots)
        args.insert(args.end(), {"--root", root});
    if (!o.dbPath.empty())
        args.insert(args.end(), {"--db", o.dbPath, "--prefix", o.dbPrefix});
    if (o.dropAfter >= 0)
        args.insert(args.end(), {"--drop-after", std::to_string(o.dropAfter)});
    if (o.stall)
        args.push_back("--stall");
    if (o.garbage)
        args.push_back("--garbage");
    args.insert(args.end(), {"--timeouts", std::to_string(o.keepAliveMs) + "," + std::to_string(o.receiveTimeoutMs)});
    if (!child_.start(DUD_RPB_RECORDER, args))
        return false;
    const auto line = child_.readLine(10000);
    if (!line || line->rfind("port ", 0) != 0)
        return false;
    port_ = std::stoi(line->substr(5));
    return port_ > 0;
}

} // namespace dud::test
