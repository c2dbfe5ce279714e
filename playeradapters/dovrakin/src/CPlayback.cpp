#include <dovrakin/CPlayback.h>

#include "CRemoteRecordSource.h"
#include "ConsoleSlotOutput.h"

#include <consoleshared/CEnvObj.h>
#include <consoleshared/CShareMemSystem.h>
#include <corvanel/PlaybackNotify.h>
#include <platform/CancelToken.h>
#include <platform/HandOver.h>
#include <sarnoth/CEnvObj.h>
#include <sarnoth/ShareRecords.h>

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

namespace dud::dovrakin::internal {
namespace {

// The owner's messages, run on its context object's thread.
class OwnerNotifier : public dud::corvanel::Notifier {
public:
    void setOwner(CPlaybackOwner* owner, QObject* context) {
        std::lock_guard lock(m_mutex);
        m_pOwner = owner;
        m_pContext = context;
    }
    void post(int wParam, intptr_t lParam) override {
        if (wParam == dud::corvanel::kPlaybackNoRecording)
            deliver([slot = static_cast<int>(lParam)](CPlaybackOwner* o) { o->m_S_OnNoRecording(slot); }, false);
        else
            deliver([=](CPlaybackOwner* o) { o->m_S_OnPlaybackMessage(wParam, lParam); }, false);
    }
    void send(int wParam, intptr_t lParam) override {
        if (wParam == dud::corvanel::kPlaybackNoRecording)
            deliver([slot = static_cast<int>(lParam)](CPlaybackOwner* o) { o->m_S_OnNoRecording(slot); }, true);
        else
            deliver([=](CPlaybackOwner* o) { o->m_S_OnPlaybackMessage(wParam, lParam); }, true);
    }
    void postText(std::u16string text) {
        deliver([text = std::move(text)](CPlaybackOwner* o) { o->m_S_OnPlaybackText(text); }, false);
    }
    void postConnection(int wParam, std::unique_ptr<stDef_ConnectionNotice> notice) {
        // The notice travels in a shared holder (queued calls copy their functor) and is handed
        // on once.
        auto holder = std::make_shared<std::unique_ptr<stDef_ConnectionNotice>>(std::move(notice));
        deliver([wParam, holder](CPlaybackOwner* o) { o->m_S_OnConnection(wParam, std::move(*holder)); }, false);
    }

private:
    template <typename Call>
    void deliver(Call call, bool wait) {
        std::unique_lock lock(m_mutex);
        CPlaybackOwner* owner = m_pOwner;
        QPointer<QObject> context = m_pContext;
        lock.unlock();
        if (!owner || !context)
            return;
        if (wait && QThread::currentThread() == context->thread()) {
            call(owner);
            return;
        }
        auto run = [owner, context, call = std::move(call)]() mutable {
            if (context)
                call(owner);
        };
        // Qt hands the call over under a lock the race detector does not see.
        const char answered = 0;
        QMetaObject::invokeMethod(context.data(), platform::HandedCall(std::move(run), wait ? &answered : nullptr),
                                  wait ? Qt::BlockingQueuedConnection : Qt::QueuedConnection);
        if (wait)
            platform::takeOver(&answered);
    }

    std::mutex m_mutex;   // guards m_pOwner and m_pContext
    CPlaybackOwner* m_pOwner = nullptr;
    QPointer<QObject> m_pContext;
};

} // namespace
} // namespace dud::dovrakin::internal

using namespace dud::dovrakin::internal;

class CPlayback::Impl {
public:
    Impl() : m_pNotifier(std::make_shared<OwnerNotifier>()) {
        // The engine's player-family records are this process's own.
        m_oEngineEnv.m_F_n_Init(true);
        m_oEngine.m_S_SetSysInfo(&m_oEngineEnv, nullptr);
        m_oEngine.m_S_SetPorts([this](const MyDef::st_PB_PathInfo*) { return makeSource(); }, m_pNotifier, nullptr);
        m_thSync = std::thread([this] { syncLoop(); });
    }
    ~Impl() {
        m_oStop.cancel();
        m_thSync.join();
        m_oEngine.m_S_DelChild();
    }

    std::unique_ptr<dud::corvanel::RecordingSource> makeSource() {
        const RemoteTarget* target = currentTarget();
        RemoteTarget t = target ? *target : RemoteTarget {};
        return std::make_unique<CRemoteRecordSource>(
            std::move(t), [this](int code, std::unique_ptr<MyLib::CStdSocket::SocketNotice> notice) {
                onNotice(code, std::move(notice));
            });
    }

    // A recorder connection closed or could not be made: the owner hears of it once per
    // recorder and set-up, with a text when it could not be reached.
    void onNotice(int code, std::unique_ptr<MyLib::CStdSocket::SocketNotice> notice) {
        auto out = std::make_unique<stDef_ConnectionNotice>();
        if (notice) {
            out->nConnection = notice->nId;
            out->sHost = notice->szHost;
            out->nPort = notice->nPort;
            out->nSocket = static_cast<int32_t>(notice->nSocket);
        }
        bool firstFailure = false;
        std::string text;
        if (code == MyLib::CStdSocket::SOCKET_CONNECT_FAILED || code == CRemoteRecordSource::vs_nNoAnswer) {
            std::lock_guard lock(m_mutex);
            firstFailure = m_setUnreachable.insert(out->sHost + ":" + std::to_string(out->nPort)).second;
            text = code == CRemoteRecordSource::vs_nNoAnswer ? m_sNoAnswer : m_sUnreachable;
        }
        const std::string host = out->sHost;
        const int port = out->nPort;
        // 2224 tells connections lost or not made; a silent recorder is told by its text only.
        if (code != CRemoteRecordSource::vs_nNoAnswer)
            m_pNotifier->postConnection(code, std::move(out));
        if (firstFailure)
            m_pNotifier->postText(
                QString::fromStdString(text).arg(QString::fromStdString(host)).arg(port).toStdU16String());
    }

    // The console's system record decides whose sound is heard and the recordings' time zone;
    // the engine reads them from its own record, kept current here.
    void syncLoop() {
        dud::platform::setThreadName("dovrakin-sync");
        do {
            std::lock_guard lock(m_mxEnv);
            CEnvObj* env = m_pEnv;
            nsDUD::stDef_SYS_INFO* console = env ? env->m_F_p_GetShmSystem(false) : nullptr;
            MyLib::SYS_INFO_S* own = m_oEngineEnv.m_F_p_GetShmSystem();
            if (console && own) {
                dud::sarnoth::setAudioSlot(*own, dud::consoleshared::playerFocus(*console));
                dud::sarnoth::setAudioMode(*own, dud::consoleshared::audioSource(*console));
            }
        } while (!m_oStop.waitFor(50));
    }

    // The texts of a recorder not reached and of one that did not answer, in the environment's
    // language (English without one).
    void loadTexts() {
        std::string unreachable = "Cannot connect to the recorder %1:%2.";
        std::string noAnswer = "The recorder %1:%2 did not answer.";
        {
            std::lock_guard lock(m_mxEnv);
            if (m_pEnv) {
                m_pEnv->m_F_n_LoadString("PbRecorderUnreachable", unreachable, std::string(unreachable));
                m_pEnv->m_F_n_LoadString("PbRecorderNoAnswer", noAnswer, std::string(noAnswer));
            }
        }
        std::lock_guard lock(m_mutex);
        m_sUnreachable = std::move(unreachable);
        m_sNoAnswer = std::move(noAnswer);
    }

    void copyTimeZone() {
        std::lock_guard lock(m_mxEnv);
        CEnvObj* env = m_pEnv;
        nsDUD::stDef_SYS_INFO* console = env ? env->m_F_p_GetShmSystem(false) : nullptr;
        MyLib::SYS_INFO_S* own = m_oEngineEnv.m_F_p_GetShmSystem();
        if (console && own) {
            static_assert(sizeof own->TimeZone == sizeof console->byTimeZonePlayer);
            std::memcpy(&own->TimeZone, console->byTimeZonePlayer, sizeof own->TimeZone);
        }
    }

    MyLib::CEnvObj m_oEngineEnv;
    MyLib::CPlayBack m_oEngine;
    std::shared_ptr<OwnerNotifier> m_pNotifier;
    std::mutex m_mxEnv;   // the sync thread uses the environment only while holding it
    CEnvObj* m_pEnv = nullptr;
    std::mutex m_mutex;   // guards the texts and the recorders told of in this set-up
    std::string m_sUnreachable = "Cannot connect to the recorder %1:%2.";
    std::string m_sNoAnswer = "The recorder %1:%2 did not answer.";
    std::set<std::string> m_setUnreachable;
    dud::platform::CancelToken m_oStop;
    std::thread m_thSync;
};

namespace {

RemoteTarget targetOf(const CShmPlaybackCamInfo::stDef_Info* info, int connection,
                      const std::shared_ptr<const dud::platform::CancelToken>& cancel) {
    RemoteTarget t;
    if (!info)
        return t;
    t.host.assign(info->szAddress, strnlen(info->szAddress, sizeof info->szAddress));
    t.port = info->nPort;
    t.connectionId = connection;
    t.cancel = cancel;
    t.connectTimeoutMs = remoteTimeouts().connectMs;
    t.replyTimeoutMs = remoteTimeouts().replyMs;
    t.keepAliveMs = remoteTimeouts().keepAliveMs;
    return t;
}

// A set-up's or an export's own cancel, held by the sources made for it (they outlive the call);
// the caller's token, which may go once the call returns, reaches it only during the call.
class CallCancel {
public:
    explicit CallCancel(const dud::platform::CancelToken* caller) {
        if (caller)
            m_oLink.emplace(*caller, [token = m_pToken.get()] { token->cancel(); });
    }
    const std::shared_ptr<dud::platform::CancelToken>& token() const { return m_pToken; }
    // Ends the caller's reach; afterwards the token changes no more.
    void unlink() { m_oLink.reset(); }

private:
    std::shared_ptr<dud::platform::CancelToken> m_pToken = std::make_shared<dud::platform::CancelToken>();
    std::optional<dud::platform::CancelToken::Subscription> m_oLink;
};

} // namespace

CPlayback::CPlayback() : m_pImpl(std::make_unique<Impl>()) {}

CPlayback::~CPlayback() = default;

void CPlayback::m_S_SetOwner(CPlaybackOwner* owner, QObject* context) { m_pImpl->m_pNotifier->setOwner(owner, context); }

void CPlayback::m_S_SetSysInfo(CEnvObj* env, void*) {
    {
        std::lock_guard lock(m_pImpl->m_mxEnv);
        m_pImpl->m_pEnv = env;
    }
    m_pImpl->loadTexts();
}

void CPlayback::m_S_SetPlayInfo(stDef_SetPlayInfo info) {
    // The owner may have loaded its language since the environment was given.
    m_pImpl->loadTexts();
    {
        std::lock_guard lock(m_pImpl->m_mutex);
        m_pImpl->m_setUnreachable.clear();
    }
    m_pImpl->copyTimeZone();
    // The engine looks between its steps at a flag the cancel clears.
    std::atomic<bool> going {true};
    CallCancel cancel(info.pCancel);
    const dud::platform::CancelToken::Subscription flag(*cancel.token(), [&going] { going = false; });
    const int n = std::clamp(info.nChannel, 0, static_cast<int>(dud::dovrakin::kSlotCount));
    std::vector<std::unique_ptr<dud::corvanel::SlotOutput>> outputs;
    for (int i = 0; i < n; ++i)
        outputs.push_back(std::make_unique<ConsoleSlotOutput>(info.pInfo[i], info.pVideo[i], info.pText[i], info.pAudio,
                                                              targetOf(info.pInfo[i], i, cancel.token())));
    m_pImpl->m_oEngine.m_S_SetPlayInfo(std::move(outputs), info.nStartTime, info.nEndTime, info.pRecordMask, &going);
    // A cancel that came after the engine's last look still ends the set-up: no slot plays on
    // with a cancelled connection.
    cancel.unlink();
    if (cancel.token()->isCancelled())
        m_pImpl->m_oEngine.m_S_DelChild();
    vm_nChannel = m_pImpl->m_oEngine.m_F_n_SlotCount();
}

void CPlayback::m_S_SetControl(PLAYBACK_CONTROL control, void* argument) {
    m_pImpl->m_oEngine.m_S_SetControl(control, argument);
}

CPlayback::PLAYBACK_CONTROL CPlayback::m_F_n_GetCurState() const { return m_pImpl->m_oEngine.m_F_n_GetCurState(); }

uint64_t CPlayback::m_F_n_GetStartTime() const { return m_pImpl->m_oEngine.m_F_n_GetStartTime(); }
uint64_t CPlayback::m_F_n_GetEndTime() const { return m_pImpl->m_oEngine.m_F_n_GetEndTime(); }
uint64_t CPlayback::m_F_n_GetPlayTime() const { return m_pImpl->m_oEngine.m_F_n_GetPlayTime(); }

void CPlayback::m_S_SetMaxSlider(int maximum) { m_pImpl->m_oEngine.m_S_SetMaxSlider(maximum); }
int CPlayback::m_F_n_GetSliderPos() const { return m_pImpl->m_oEngine.m_F_n_GetSliderPos(); }
void CPlayback::m_S_SetSliderPos(int position) { m_pImpl->m_oEngine.m_S_SetSliderPos(position); }

uint64_t CPlayback::m_F_n_GetTmFormSliderPos(int position) const {
    return m_pImpl->m_oEngine.m_F_b_Ready() ? m_pImpl->m_oEngine.m_F_n_GetTmFormSliderPos(position) : 0;
}

void CPlayback::m_S_SetPlayTime(uint64_t time, bool reload) { m_pImpl->m_oEngine.m_S_SetPlayTime(time, reload); }

void CPlayback::m_S_GetSelFileTime(int slot, int64_t* start, int64_t* end) const {
    m_pImpl->m_oEngine.m_S_GetSelFileTime(slot, start, end);
}

int CPlayback::m_F_n_GetCamID(int slot) const { return m_pImpl->m_oEngine.m_F_n_GetCamID(slot); }

void CPlayback::m_S_GetSequentialSeachGOP(void* dialog) { m_pImpl->m_oEngine.m_S_GetFastSeachGOP(dialog); }

bool CPlayback::m_F_b_ConvertToAvi(stDef_ConvertToAvi info) {
    if (!info.pCamInfo)
        return false;
    // The export has a connection of its own: the recorder of the given camera record. Its
    // cancel reaches the source's waits and the export's through one token.
    const CallCancel cancel(info.pCancel);
    const RemoteTarget target = targetOf(info.pCamInfo, -1, cancel.token());
    MyLib::PB_INFO_S camera {};
    camera.Channel = info.pCamInfo->nCamera;
    camera.SecondStream = info.pCamInfo->byLowBitRate;
    setCurrentTarget(&target);
    m_pImpl->copyTimeZone();
    const bool done = m_pImpl->m_oEngine.m_F_b_ConvertToAvi(
        info.sFolder.c_str(), info.nStartTime, info.nEndTime, &camera, info.pRecordMask, info.nAudio != 0,
        static_cast<unsigned long>(std::max(info.nMaxFileSize, 0)), info.pPercent, *cancel.token(),
        info.sNameTemplate.c_str());
    setCurrentTarget(nullptr);
    return done;
}
