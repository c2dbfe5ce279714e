#pragma once
// The camera parameter sheets and motion editors, as the camera objects see them. They live with
// the camera pages beside the device layer and register themselves at start-up; the camera objects
// rely on nothing more of them than these two operations. Until pages are registered, showing a
// sheet or an editor does nothing but say so on the diagnostic output.

#include <devices/VessamonExport.h>

#include <memory>

class CCamMotionEditor;
class CCamObj_Base;

class VESSAMON_EXPORT CCamObjPages {
public:
    virtual ~CCamObjPages();

    // Runs the parameter sheet of the camera object's family (CDlgSetupPageParameter_<family>)
    // modally; its page edits the camera's entry in the owner's camera document in memory.
    virtual void m_S_RunParameterSheet(CCamObj_Base* camera) = 0;
    // A new motion editor of the camera object's family (CWndCameraMotion_<family>) for that
    // object, with no window yet; null when it cannot be made. The caller owns it.
    virtual std::unique_ptr<CCamMotionEditor> m_F_p_CreateMotionEditor(CCamObj_Base* camera) = 0;

    // The pages the camera objects use (not owned; null to unregister), and the registered ones.
    // GUI thread only.
    static void s_S_Register(CCamObjPages* pages);
    static CCamObjPages* s_F_p_Get();
};
