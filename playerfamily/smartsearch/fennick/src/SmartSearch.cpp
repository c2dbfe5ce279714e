// The exported call set: each call checks its handle against the live dialogs first.

#include <fennick/SearchEnvironment.h>
#include <fennick/SmartSearch.h>

#include "CFastSearchDlg.h"
#include "CMotionSearchDlg.h"
#include "SearchSupport.h"

using dud::fennick::HandleKind;
using dud::fennick::HandleRegistry;

namespace {

// Registers the dialog for the length of its modal run.
class LiveHandle {
public:
    // The handle counts as live from here, so construct this before anything that may pass the
    // handle to the caller.
    LiveHandle(void* handle, HandleKind kind) : m_pHandle(handle) { HandleRegistry::add(handle, kind); }
    // Removal is tied to scope exit, so the entry also goes when the modal run ends by an
    // exception.
    ~LiveHandle() { HandleRegistry::remove(m_pHandle); }
    // A copy would remove the same handle in its own destructor and so end the registration while
    // the dialog is still running.
    LiveHandle(const LiveHandle&) = delete;
    LiveHandle& operator=(const LiveHandle&) = delete;

private:
    void* m_pHandle;
};

// A void pointer is cast back without adjustment or type check. The handle must therefore be the
// very address registered for a CFastSearchDlg, which is why the callers look it up as Sequential
// first.
MyLib::CFastSearchDlg* sequential(void* handle) {
    return static_cast<MyLib::CFastSearchDlg*>(handle);
}

MyLib::CMotionSearchDlg* motion(void* handle) {
    return static_cast<MyLib::CMotionSearchDlg*>(handle);
}

} // namespace

namespace dud::fennick {

SearchTime sequentialSearch(SearchEnvironment& environment, int channel, SearchTime start, SearchTime end,
                            void* owner, SearchEventCallback callback) {
    MyLib::CFastSearchDlg dialog(environment, channel, start, end, owner, callback);
    SearchTime chosen = 0;
    {
        // Registered before init(), so calls made with the handle during init() already find the
        // dialog. The inner block ends the registration before the dialog is destroyed.
        LiveHandle live(&dialog, HandleKind::Sequential);
        dialog.init();
        dialog.exec();
        // The result has to be copied out while the dialog exists, since the caller gets only this
        // value.
        chosen = dialog.result();
    }
    return chosen;
}

void motionSearch(SearchEnvironment& environment, void* owner, SearchEventCallback callback) {
    MyLib::CMotionSearchDlg dialog(environment, owner, callback);
    // Locals are destroyed in reverse order: the handle leaves the registry first, then the dialog
    // goes. Swapping the two declarations would leave a registered handle to a destroyed dialog.
    LiveHandle live(&dialog, HandleKind::Motion);
    dialog.init();
    dialog.exec();
}

} // namespace dud::fennick

extern "C" {

SearchTime gLib_F_n_SequentialSearch(MyLib::CEnvObj* env, int channel, SearchTime start, SearchTime end, void* owner,
                                     SearchEventCallback callback, const TIME_ZONE_INFORMATION* timeZone) {
    // This function owns the environment and lends it by reference. The search blocks until the
    // dialog closes, so the environment outlives the dialog.
    const auto environment = dud::fennick::makePlayerEnvironment(env, timeZone);
    return dud::fennick::sequentialSearch(*environment, channel, start, end, owner, callback);
}

void gLib_S_SetPicture(void* handle, int index, SearchTime time, const void* header, const uint8_t* pixels) {
    // The Use object is named in the condition and so lives until the call below has returned, not
    // just for the test.
    if (HandleRegistry::Use use {handle, HandleKind::Sequential})
        sequential(handle)->storePicture(index, time, header, pixels);
}

int gLib_F_n_GetCamID(void* handle) {
    if (HandleRegistry::Use use {handle, HandleKind::Sequential})
        return sequential(handle)->channel();
    return 0;
}

bool gLib_F_b_FastSecSearch(void* handle) {
    if (HandleRegistry::Use use {handle, HandleKind::Sequential})
        return sequential(handle)->perSecondOpen();
    return false;
}

SearchTimeArray* gLib_F_p_GetTimeArray(void* handle) {
    if (HandleRegistry::Use use {handle, HandleKind::Sequential})
        return sequential(handle)->timeArray();
    return nullptr;
}

void gLib_S_MotionSearch(MyLib::CEnvObj* env, void* owner, SearchEventCallback callback,
                         const TIME_ZONE_INFORMATION* timeZone) {
    const auto environment = dud::fennick::makePlayerEnvironment(env, timeZone);
    dud::fennick::motionSearch(*environment, owner, callback);
}

void gLib_S_SetImage(void* handle, BITMAPINFOHEADER header, const uint8_t* pixels, SearchTime time, bool reference) {
    if (HandleRegistry::Use use {handle, HandleKind::Motion})
        motion(handle)->setImage(header, pixels, time, reference);
}

// A handle that is no longer live gives false, the same answer as a frame that does not stop the
// search. An engine loop needs its own way to end once the dialog is gone.
bool gLib_F_b_Detect(void* handle, const uint8_t* pixels, BITMAPINFOHEADER header, SearchTime time) {
    if (HandleRegistry::Use use {handle, HandleKind::Motion})
        return motion(handle)->detect(pixels, header, time);
    return false;
}

void gLib_S_Pause(void* handle) {
    if (HandleRegistry::Use use {handle, HandleKind::Motion})
        motion(handle)->requestPause();
}

void gLib_S_Stop(void* handle) {
    if (HandleRegistry::Use use {handle, HandleKind::Motion})
        motion(handle)->requestStop();
}

int gLib_F_n_GetIntervalTime(void* handle) {
    if (HandleRegistry::Use use {handle, HandleKind::Motion})
        return motion(handle)->intervalTime();
    return 0;
}

// Ask while the dialog is open: after the modal run the handle is out of the registry and the
// answer is false whatever was found.
bool gLib_F_b_Find(void* handle) {
    if (HandleRegistry::Use use {handle, HandleKind::Motion})
        return motion(handle)->found();
    return false;
}

} // extern "C"
