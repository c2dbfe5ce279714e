#pragma once
// The demo recorder's one reserve of descriptors, and the floor it names at start. A peer of
// either port is taken only while kReserve descriptors stay free beside what its pipelines may
// still open: every camera stream once watched keeps its pipeline prepared (LiveSide.h), which then
// holds kPipeline descriptors (its bus's pair and its wake-up, GStreamer 1.22), kUdpStream more
// for each of its streams once a viewer took it over UDP (that stream's RTP and RTCP sockets and
// their sources' wake-ups), and kMixed more once it was set up over UDP and TCP both; a viewer over
// TCP or a tunnel opens no UDP socket. Counted on that GStreamer, one camera after another. What they may still
// open is counted down as they open it, and what is free is counted in the process as it is then,
// never taken at start. The floor it names is the least limit that serves the demo's console's wall
// (every camera at once, over any transport) with kMoreViewers more viewers beside it: below it lie
// what the process holds once ready (counted in the process), all its pipelines may hold, a place
// for each of those viewers as the costliest transport takes one, and the reserve; past that a
// newcomer hears 503. The counts are all here; what they were measured on is checked by the
// program's floor tests, which play that wall at the floor.

#include <atomic>
#include <vector>

namespace dud::demorecorder {

class DescriptorRoom {
public:
    // What the peers leave free: the HTTP port's own reserve (TcpListener::kReserveDescriptors)
    // and room for its documents, tunnels and playback.
    static constexpr int kReserve = 32;
    // The costliest viewer's own: a tunnel, its GET and its POST halves (one peer over TCP or UDP).
    static constexpr int kViewer = 2;
    // Viewers the floor has room for beside one for every camera.
    static constexpr int kMoreViewers = 3;
    // What serving opens beside what the process holds before it, whatever the cameras: four
    // event descriptors, two epoll sets, the two listening sockets, two descriptors on /dev/null,
    // a timer and the look at peers' sockets (nvrhttp/UntakenBytes.h). The floor named before
    // serving counts them; once ready it counts what is held.
    static constexpr int kServing = 12;
    static constexpr int kPipeline = 3;
    static constexpr int kUdpStream = 7;
    static constexpr int kMixed = 3;

    // For cameras with sound or none (`sound`), each served at two qualities.
    explicit DescriptorRoom(const std::vector<bool>& sound);
    DescriptorRoom(const DescriptorRoom&) = delete;
    DescriptorRoom& operator=(const DescriptorRoom&) = delete;

    // What every pipeline may hold at most.
    int mostHeld() const { return mostHeld_; }
    // The least descriptor limit that serves a viewer of every camera at once and kMoreViewers
    // more, while the process holds what it holds now and `opening` more besides its pipelines.
    // Only descriptors numbered below a limit take room under it (one inherited above it takes none).
    int floor(int opening) const;
    // The pipelines now hold `descriptors` more (fewer when negative) of what they may hold; any thread.
    void held(int descriptors) { promised_ -= descriptors; }
    // Whether the reserve and what the pipelines may still open are free now; any thread.
    bool leavesReserve() const;
    // The descriptors the process holds now.
    static int openNow();

private:
    const int viewers_;   // a place for each camera's viewer and kMoreViewers more
    const int mostHeld_;
    std::atomic<int> promised_;   // what the pipelines may still open
};

} // namespace dud::demorecorder
