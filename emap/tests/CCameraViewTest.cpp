// The camera live window against the shared channels: demand stamps read from a second mapping,
// retargeting, and a ring writer's states and pictures shown once each.
#include "EMapTestSupport.h"

#include <emap/CCameraView.h>

#include <consoleshared/CEnvObj.h>
#include <consoleshared/CShmDecVideo.h>
#include <consoleshared/CShmEncVideo.h>
#include <consoleshared/CShmRunTick.h>

#include <gtest/gtest.h>

#include <mutex>
#include <vector>

namespace dud::test {
namespace {

// Records what the worker shows instead of painting it.
class RecordingView : public CCameraView {
public:
    explicit RecordingView(const CEnvObj& env) : env(env) {}
    ~RecordingView() override { m_S_Stop(); }

    std::vector<int> states() const {
        std::lock_guard lock(mutex);
        return shownStates;
    }
    std::vector<uint64_t> frames() const {
        std::lock_guard lock(mutex);
        return shownFrames;
    }

protected:
    void m_S_ShowStatus(const QImage* image) override {
        std::lock_guard lock(mutex);
        int state = -1;
        for (int i = 0; i < CEnvObj::vs_nStateImages; ++i)
            if (env.pm_pImgConnectStat[i].get() == image)
                state = i;
        shownStates.push_back(state);
    }
    dud::common::PictureRead m_S_ShowVideo(const dud::common::LivePicture& picture,
                                           dud::common::PictureHead* shown) override {
        dud::common::PictureHead head;
        const dud::common::PictureRead read = dud::common::readHead(picture, head);
        if (read == dud::common::PictureRead::Whole) {
            std::lock_guard lock(mutex);
            EXPECT_GE(picture.pixelRoom(), head.bytes);
            shownFrames.push_back(head.frameTime);
        }
        *shown = head;
        return read;
    }

private:
    const CEnvObj& env;
    // Guards shownStates and shownFrames: the view shows from its worker, the test reads them.
    mutable std::mutex mutex;
    std::vector<int> shownStates;
    std::vector<uint64_t> shownFrames;
};

class CameraViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (int i = 0; i < CEnvObj::vs_nStateImages; ++i)
            env.pm_pImgConnectStat[i] = std::make_unique<QImage>(4, 4, QImage::Format_RGB32);
        ASSERT_EQ(reader.m_F_n_Init(false), 0) << "no table before the window makes it";
    }

    // The slot's stamps change `times` more times, as seen through the second mapping.
    bool stampsMove(int slot, int times) {
        for (int i = 0; i < times; ++i) {
            const uint32_t stream = reader.m_F_n_GetStreamTick(slot), decode = reader.m_F_n_GetDecodeTick(slot);
            if (!waitUntil([&] {
                    return reader.m_F_n_GetStreamTick(slot) != stream && reader.m_F_n_GetDecodeTick(slot) != decode;
                }))
                return false;
        }
        return true;
    }

    // An environment of the test's own: the demand table its window makes goes with it (the last
    // holder removes the block), so the next test starts without one, as a new process does.
    CEnvObj env;
    CShmRunTick reader;
};

TEST_F(CameraViewTest, StampsItsSlotAndMovesToTheNewOneOnRetarget) {
    RecordingView view(env);
    view.m_S_CreateWindow(QPoint(10, 10), QStringLiteral("A"));
    view.m_S_SetCamera(&env, 1, 2, 1);
    ASSERT_EQ(reader.m_F_n_Init(false), 1);
    const int slotA = CShmRunTick::s_F_n_CalcID(1, 2, 1);
    ASSERT_TRUE(stampsMove(slotA, 3));
    EXPECT_TRUE(waitUntil([&] { return view.states() == std::vector<int>{4}; })) << "no ring yet: closed";

    view.m_S_Retarget(3, 63, 0);
    const int slotB = CShmRunTick::s_F_n_CalcID(3, 63, 0);
    ASSERT_TRUE(stampsMove(slotB, 1));
    const uint32_t lastA = reader.m_F_n_GetStreamTick(slotA);
    ASSERT_TRUE(stampsMove(slotB, 3));
    EXPECT_EQ(reader.m_F_n_GetStreamTick(slotA), lastA) << "A is no longer asked for";

    // A destroyed window goes on stamping its channel.
    view.m_S_DestroyWindow();
    EXPECT_TRUE(stampsMove(slotB, 2));
    view.m_S_Stop();
}

TEST_F(CameraViewTest, InvalidChannelShowsStateZeroAndStampsNothing) {
    RecordingView view(env);
    view.m_S_CreateWindow(QPoint(10, 10), QStringLiteral("A"));
    view.m_S_SetCamera(&env, 16, 0, 1);
    EXPECT_EQ(view.m_F_o_GetTarget().nSlot, -1);
    ASSERT_TRUE(waitUntil([&] { return !view.states().empty(); }));
    EXPECT_EQ(view.states(), std::vector<int>{0});
    ASSERT_EQ(reader.m_F_n_Init(false), 1);
    for (int id = 0; id < CShmRunTick::vs_nMaxNum; ++id)
        ASSERT_EQ(reader.m_F_n_GetStreamTick(id), 0u) << id;
}

void writePicture(CShmDecVideo_DUD& picture, uint64_t frameTime) {
    CShmDecVideo::st_VideoDecInfo* out = picture.m_F_p_GetWriteData();
    out->stBmpInfo.biWidth = 352;
    out->stBmpInfo.biHeight = 288;
    out->stBmpInfo.biBitCount = 12;
    out->stBmpInfo.biCompression = CShmDecVideo::vs_nFourccYV12;
    std::fill_n(picture.m_F_p_GetPixels(), 352 * 288 * 3 / 2, uint8_t(frameTime));
    picture.m_S_PublishFrameTime(frameTime);
}

TEST_F(CameraViewTest, ShowsEachStateAndEachNewPictureOnce) {
    CShmEncVideo_DUD ring(4, 5, 1, true);
    CShmDecVideo_DUD picture(4, 5, 1, true);
    ASSERT_NE(ring.m_F_p_GetData(), nullptr);
    ASSERT_NE(picture.m_F_p_GetWriteData(), nullptr);
    ring.m_F_p_GetData()->nConnectStat = 1;

    RecordingView view(env);
    view.m_S_CreateWindow(QPoint(10, 10), QStringLiteral("A"));
    view.m_S_SetCamera(&env, 4, 5, 1);
    ASSERT_TRUE(waitUntil([&] { return view.states() == std::vector<int>{4, 1}; }))
        << "closed for the run that opened the ring, then connecting";

    writePicture(picture, 100);
    ring.m_F_p_GetData()->nConnectStat = 2;
    ASSERT_TRUE(waitUntil([&] { return view.frames() == std::vector<uint64_t>{100}; }));
    ASSERT_EQ(reader.m_F_n_Init(false), 1);
    ASSERT_TRUE(stampsMove(CShmRunTick::s_F_n_CalcID(4, 5, 1), 3));
    EXPECT_EQ(view.frames(), std::vector<uint64_t>{100}) << "a picture is shown once";
    writePicture(picture, 200);
    ASSERT_TRUE(waitUntil([&] { return view.frames() == std::vector<uint64_t>({100, 200}); }));

    ring.m_F_p_GetData()->nConnectStat = 6;
    ASSERT_TRUE(waitUntil([&] { return view.states() == std::vector<int>({4, 1, 6}); }));
    // Back to streaming with the same picture: shown again, once, as the state change reset it.
    ring.m_F_p_GetData()->nConnectStat = 2;
    ASSERT_TRUE(waitUntil([&] { return view.frames() == std::vector<uint64_t>({100, 200, 200}); }));
    EXPECT_EQ(view.states(), std::vector<int>({4, 1, 6}));
}

} // namespace
} // namespace dud::test
