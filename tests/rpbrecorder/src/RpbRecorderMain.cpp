// DudRpbRecorder [--root R]... [--db F --prefix P] [--drop-after N] [--stall] [--garbage]
//                [--timeouts keepAliveMs,receiveTimeoutMs]
//                [--backup-answers] [--embedded] [--versions dat,img | --no-versions] [--ragged-index] [--gop-overrun] [--gop-wrong-index]
//                [--stop-after-batches N] [--stall-after-batches N] [--stall-after-files N]
//                [--list-line L]... [--request-log F]
//                [--hang silent|keepalives|cut|cutkeepalives|cutclose|cutreset|tear|tearevery|trickle|pace,type,n]
//                [--noisy-tears] [--tear-from-end bytes] [--alive-fill zeros|fixed|changing] [--trickle bytes,ms]
//                [--alive-between master|random|none,type,n] [--alive-for-last]
// Prints "port <n>" once it listens on 127.0.0.1 and serves until its standard input ends: the
// remote playback side of tools/rpbserve with its switches.

#include <rpbserve/RpbServer.h>

#include <tolliver/CRPBProc.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <iterator>
#include <string>

namespace {

// "<mode>,<message type>,<answer>", the mode one of `names` (in the order of its enum): false
// for any other text.
template <typename Mode, size_t N>
bool modeOption(const char* text, const char* const (&names)[N], Mode& mode, int& type, int& answer) {
    // Room for 15 letters and the closing zero; the longest name, "cutkeepalives", has 13. A
    // longer word leaves a letter where the comma must be, so the scan stops after one field and
    // the option is refused.
    char m[16] = {};
    if (std::sscanf(text, "%15[a-z],%d,%d", m, &type, &answer) != 3)
        return false;
    for (size_t i = 0; i < N; ++i)
        if (std::string(m) == names[i]) {
            // The position in the table is the enum value: "cut,3,1" matches at index 2 of the
            // hang names and becomes the mode with value 2, type 3, answer 1. The type and answer
            // are already stored when the name is looked up, so they change even when false is
            // returned.
            mode = static_cast<Mode>(i);
            return true;
        }
    return false;
}

bool hangOption(const char* text, dud::rpbserve::ServerOptions& o) {
    // The order must follow the enum, since the index is cast to it.
    static const char* const kNames[] = {"silent",   "keepalives", "cut",       "cutkeepalives", "cutclose",
                                         "cutreset", "tear",       "tearevery", "trickle",       "pace"};
    // Stops the build when the number of names and the last enum value drift apart. It does not
    // see two names swapped, so a new mode needs its name at the same place.
    static_assert(std::size(kNames) == size_t(dud::rpbserve::ServerOptions::Hang::Pace) + 1);
    return modeOption(text, kNames, o.hang, o.hangType, o.hangAt);
}

bool aliveBetweenOption(const char* text, dud::rpbserve::ServerOptions& o) {
    static const char* const kNames[] = {"none", "master", "random"};
    // Relies on Random being the last value of its enum; a value added after it must take its
    // place here.
    static_assert(std::size(kNames) == size_t(dud::rpbserve::ServerOptions::AliveBetween::Random) + 1);
    return modeOption(text, kNames, o.aliveBetween, o.aliveType, o.aliveFrom);
}

// An unknown word leaves the options as they were and returns false, which main() reports as an
// unknown argument.
bool aliveFillOption(const std::string& fill, dud::rpbserve::ServerOptions& o) {
    using Fill = dud::rpbserve::ServerOptions::AliveFill;
    if (fill == "zeros")
        o.aliveFill = Fill::Zeros;
    else if (fill == "fixed")
        o.aliveFill = Fill::Fixed;
    else if (fill == "changing")
        o.aliveFill = Fill::Changing;
    else
        return false;
    return true;
}

} // namespace

// Reads the switches into one options object, listens, prints the port and then blocks on standard
// input until the launcher closes it. It returns 2 for bad arguments, 1 when it cannot listen and
// 0 after a normal end.
int main(int argc, char** argv) {
    dud::rpbserve::ServerOptions o;
    std::string db, prefix;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // A switch that needs a value but stands last matches no branch, so it ends in the error
        // below.
        const bool more = i + 1 < argc;
        // Branches that parse their value move i on inside the condition. When the parse fails,
        // the remaining comparisons still test the same switch text, match nothing and reach the
        // final else.
        if (a == "--root" && more)
            o.roots.push_back(argv[++i]);
        else if (a == "--db" && more)
            db = argv[++i];
        else if (a == "--prefix" && more)
            prefix = argv[++i];
        else if (a == "--drop-after" && more)
            o.dropAfter = std::atoi(argv[++i]);
        else if (a == "--stall")
            o.stall = true;
        else if (a == "--garbage")
            o.garbage = true;
        else if (a == "--backup-answers")
            o.backup.answer = true;
        else if (a == "--embedded")
            o.backup.embedded = true;
        else if (a == "--versions" && more &&
                 std::sscanf(argv[++i], "%d,%d", &o.backup.datVersion, &o.backup.imgVersion) == 2)
            continue;
        else if (a == "--no-versions")
            o.backup.versionLines = false;
        else if (a == "--ragged-index")
            o.backup.raggedIndex = true;
        else if (a == "--gop-overrun")
            o.backup.gopOverrun = true;
        else if (a == "--gop-wrong-index")
            o.backup.gopWrongIndex = true;
        else if (a == "--stop-after-batches" && more)
            o.backup.stopAfter = std::atoi(argv[++i]);
        else if (a == "--stall-after-batches" && more)
            o.backup.stallAfter = std::atoi(argv[++i]);
        else if (a == "--stall-after-files" && more)
            o.backup.stallAfterFiles = std::atoi(argv[++i]);
        else if (a == "--list-line" && more)
            o.backup.listLines.push_back(argv[++i]);
        else if (a == "--request-log" && more)
            o.backup.requestLog = argv[++i];
        else if (a == "--hang" && more && hangOption(argv[++i], o))
            continue;
        else if (a == "--noisy-tears")
            o.noisyTears = true;
        else if (a == "--tear-from-end" && more)
            o.tearFromEnd = std::atoi(argv[++i]);
        else if (a == "--alive-fill" && more && aliveFillOption(argv[++i], o))
            continue;
        else if (a == "--alive-between" && more && aliveBetweenOption(argv[++i], o))
            continue;
        else if (a == "--alive-for-last")
            o.aliveForLast = true;
        else if (a == "--trickle" && more && std::sscanf(argv[++i], "%d,%d", &o.trickleBytes, &o.trickleMs) == 2 &&
                 o.trickleBytes > 0)
            continue;
        else if (a == "--timeouts" && more && std::sscanf(argv[++i], "%d,%d", &o.keepAliveMs, &o.receiveTimeoutMs) == 2)
            continue;
        else {
            // Names the switch even when its value was at fault, because the text was copied
            // before i moved on to the value.
            std::fprintf(stderr, "DudRpbRecorder: unknown argument %s\n", a.c_str());
            return 2;
        }
    }
    // Holds pointers into the roots, db and prefix above, so those must stay alive and unchanged
    // while the acceptor is in use. Without --db or --prefix the pointer is null, not an empty
    // string.
    MyDef::st_PB_PathInfo paths {&o.roots, db.empty() ? nullptr : db.c_str(),
                                 prefix.empty() ? nullptr : prefix.c_str()};
    // Declared outside the block below so that it outlives the listener, which is given its
    // address.
    dud::rpbserve::ServerSet acceptor(&paths, o);
    {
        MyLib::CStdSocket listener(1);
        // Port 0 lets the system pick a free port; the number it chose is asked for afterwards,
        // and 0 there means that listening failed.
        listener.m_F_n_CreateListenThread(0, &acceptor);
        if (listener.m_F_n_GetListenPort() == 0) {
            std::fprintf(stderr, "DudRpbRecorder: cannot listen\n");
            return 1;
        }
        std::printf("port %d\n", listener.m_F_n_GetListenPort());
        // Standard output to a pipe is buffered in full, so without the flush the launcher would
        // wait for the port line until its time-out.
        std::fflush(stdout);
        std::string line;
        // The lines themselves are thrown away; only the end of the input counts. Leaving the
        // block then destroys the listener before the acceptor.
        while (std::getline(std::cin, line)) {
        }
    }
    return 0;
}
