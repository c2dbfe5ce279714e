/*
 * Stands in for playback with plain fields: the getters return what a test wrote, and nothing
 * advances by itself. Controls and slider moves go into one list, so a test can compare the exact
 * order of the player's calls. A start, end and play time of zero stand for no loaded play list,
 * which is the condition until load runs.
 */
#pragma once
// An engine the player tests set the state, times and slider of, and that records the calls the
// player makes.

#include <consoleplayer/PlayEngine.h>

#include <functional>
#include <string>
#include <vector>

namespace dud::test {

class FakeEngine : public consoleplayer::PlayEngine {
public:
    struct Control {
        int control;
        double speed;   // 0 without a speed
        bool operator==(const Control&) const = default;
    };

    void setOwner(CPlaybackOwner* o, QObject*) override { owner = o; }
    void setPlayInfo(const CPlayback::stDef_SetPlayInfo& info) override {
        lastInfo = info;
        channels = info.nChannel;
        ++setUps;
        // A missing entry adds an empty string, so positions keep matching slots; a second set-up
        // appends after the first.
        for (int i = 0; i < info.nChannel && i < 16; ++i)
            users.push_back(info.pInfo[i] ? std::string(info.pInfo[i]->szUser) : std::string());
    }
    int channelCount() const override { return channels; }
    void setControl(int control, void* argument) override {
        const bool speedArg = control == consoleplayer::kBack || control == consoleplayer::kPlay;
        controls.push_back({control, speedArg && argument ? *static_cast<double*>(argument) : 0.0});
        // Codes above kStop are recorded but leave the state as it was.
        if (control <= consoleplayer::kStop)
            state = control;
    }
    int curState() const override { return state; }
    uint64_t startTime() const override { return start; }
    uint64_t endTime() const override { return end; }
    uint64_t playTime() const override { return play; }
    void setMaxSlider(int maximum) override { maxSlider = maximum; }
    int sliderPos() const override { return slider; }
    void setSliderPos(int position) override {
        // Control -1 marks a slider move, with the position in the speed field: position 120 gives
        // {-1, 120}.
        controls.push_back({-1, double(position)});   // in order with the controls
        slider = position;
    }
    // One slider step is one second: position 90 is start + 90000 ms.
    uint64_t timeFromSliderPos(int position) const override { return start == 0 ? 0 : start + uint64_t(position) * 1000; }
    bool convertToAvi(const CPlayback::stDef_ConvertToAvi& info) override {
        // Recorded before onConvert runs, so an export that is then refused is still listed.
        exports.push_back({info.nStartTime, info.pCamInfo->nCamera, info.pCamInfo->szAddress, info.sNameTemplate,
                           info.sFolder});
        return onConvert ? onConvert(info) : true;
    }
    void setPlayTime(uint64_t time, bool) override { play = time; }
    bool selectedFileEnd(int, uint64_t& e) const override {
        e = end;
        return end != 0;
    }
    int cameraId(int slot) const override { return slot; }
    void feedSequentialSearch(void*) override {}

    // A loaded play list of an hour from 2026/03/02 10:00 UTC, at its start.
    void load(int withState) {
        // Written straight to the fields, so loading leaves no entry in controls.
        start = 1772445600000ull;
        end = start + 3600000;
        // One minute in, 10:01; a play time other than zero matters when the frame closes.
        play = start + 60000;
        state = withState;
    }

    CPlaybackOwner* owner = nullptr;
    CPlayback::stDef_SetPlayInfo lastInfo;
    std::vector<std::string> users;
    int setUps = 0;
    int channels = 0;
    int state = consoleplayer::kStop;
    uint64_t start = 0, end = 0, play = 0;
    int maxSlider = 0;
    int slider = 0;
    std::vector<Control> controls;
    struct Export {
        uint64_t start;
        int camera;
        std::string address;
        std::string nameTemplate;
        std::string folder;
    };
    std::vector<Export> exports;
    std::function<bool(const CPlayback::stDef_ConvertToAvi&)> onConvert;
};

} // namespace dud::test
