/*
 * Turns an options struct into the command line of the test recorder, starts it as a child and
 * reads the port from its first output line. The switches must match those parsed in
 * RpbRecorderMain.cpp, which exits on one it does not know. The child serves until its standard
 * input closes, which is how the destructor ends it.
 */
#include <rpbrecorder/RpbRecorder.h>

#include <testsupport/TestEnvironment.h>

#include "BuildPaths.h"

namespace dud::test {

namespace {
// Only a hang bound: a sanitised program on a loaded machine ends slowly.
constexpr int kEndMs = 30000;
} // namespace

RpbRecorder::~RpbRecorder() {
    if (!child_.running())
        return;
    // Must come before the wait: the program leaves its reading loop only at the end of its input,
    // so waiting first would use up the whole bound.
    child_.closeInput();
    child_.waitExit(kEndMs);
}

bool RpbRecorder::start(const RpbRecorderOptions& o) {
    std::vector<std::string> args;
    for (const std::string& root : o.roots)
        args.insert(args.end(), {"--root", root});
    if (!o.dbPath.empty())
        args.insert(args.end(), {"--db", o.dbPath, "--prefix", o.dbPrefix});
    // Zero is a real count here and is passed on; only a negative value leaves the switch out.
    if (o.dropAfter >= 0)
        args.insert(args.end(), {"--drop-after", std::to_string(o.dropAfter)});
    if (o.stall)
        args.push_back("--stall");
    if (o.garbage)
        args.push_back("--garbage");
    if (o.backupAnswers)
        args.push_back("--backup-answers");
    if (o.embedded)
        args.push_back("--embedded");
    if (!o.versionLines)
        args.push_back("--no-versions");
    else
        args.insert(args.end(), {"--versions", std::to_string(o.datVersion) + "," + std::to_string(o.imgVersion)});
    if (o.raggedIndex)
        args.push_back("--ragged-index");
    if (o.gopOverrun)
        args.push_back("--gop-overrun");
    if (o.gopWrongIndex)
        args.push_back("--gop-wrong-index");
    if (o.stopAfterBatches >= 0)
        args.insert(args.end(), {"--stop-after-batches", std::to_string(o.stopAfterBatches)});
    if (o.stallAfterBatches >= 0)
        args.insert(args.end(), {"--stall-after-batches", std::to_string(o.stallAfterBatches)});
    if (o.stallAfterFiles >= 0)
        args.insert(args.end(), {"--stall-after-files", std::to_string(o.stallAfterFiles)});
    for (const std::string& line : o.listLines)
        args.insert(args.end(), {"--list-line", line});
    if (!o.requestLog.empty())
        args.insert(args.end(), {"--request-log", o.requestLog});
    // Mode, type and answer travel as one argument: "cut" with type 3 and answer 1 becomes
    // "cut,3,1". Without a type the mode is not sent at all.
    if (o.hangType >= 0)
        args.insert(args.end(), {"--hang", o.hang + "," + std::to_string(o.hangType) + "," + std::to_string(o.hangAt)});
    if (o.noisyTears)
        args.push_back("--noisy-tears");
    if (o.tearFromEnd > 0)
        args.insert(args.end(), {"--tear-from-end", std::to_string(o.tearFromEnd)});
    args.insert(args.end(), {"--alive-fill", o.aliveFill});
    if (o.aliveType >= 0)
        args.insert(args.end(), {"--alive-between", o.aliveBetween + "," + std::to_string(o.aliveType) + "," +
                                                        std::to_string(o.aliveFrom)});
    if (o.aliveForLast)
        args.push_back("--alive-for-last");
    // Sent whatever the hang mode is. The program refuses a piece size below 1 and exits, so
    // start() then fails even when nothing is to trickle.
    args.insert(args.end(), {"--trickle", std::to_string(o.trickleBytes) + "," + std::to_string(o.trickleMs)});
    args.insert(args.end(), {"--timeouts", std::to_string(o.keepAliveMs) + "," + std::to_string(o.receiveTimeoutMs)});
    if (!child_.start(DUD_RPB_RECORDER, args))
        return false;
    // Only a hang bound: a sanitised start on a loaded machine can take many seconds.
    const auto line = child_.readLine(60000);
    // A program that refused its arguments prints its message on standard error and no port line,
    // so it ends up here.
    if (!line || line->rfind("port ", 0) != 0)
        return false;
    port_ = std::stoi(line->substr(5));
    return port_ > 0;
}

} // namespace dud::test
