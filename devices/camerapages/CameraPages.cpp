/*
 * Picks the parameter sheet or motion editor that fits a camera object's run-time type. Both entry
 * points try the camera classes one after another through small templates, each of which casts,
 * acts and reports whether it matched; the || chain stops at the first match. If none matches, a
 * debug line with the family number is written. registerCameraPages hands the single instance to
 * CCamObjPages.
 */
#include "CameraPages.h"

#include "CWndCameraMotion.h"
#include "ParameterSheets.h"

#include <devices/CCamMotionEditor.h>
#include <devices/CCamObjPages.h>
#include <devices/CCamObj_DYNACOLOR.h>
#include <devices/CCamObj_FITI.h>
#include <devices/CCamObj_ONVIF.h>
#include <devices/CCamObj_PIXORD.h>
#include <devices/CCamObj_SMAX.h>
#include <devices/CCamObj_ZAVIO.h>
#include <devices/CCamObj_ZolvV5.h>
#include <devices/CCamObj_ZolvV6.h>

#include <platform/Debug.h>

namespace dud::devices {

namespace {

// True means that the type matched and the sheet was run, not that it was accepted; this is what
// ends the caller's chain. The sheet lives on the stack and is gone on return.
template <class Sheet, class Camera>
bool runSheet(CCamObj_Base* camera) {
    auto* typed = dynamic_cast<Camera*>(camera);
    if (!typed)
        return false;
    Sheet sheet(typed);
    // The result is not used: OK and Cancel differ only in what the page wrote.
    sheet.exec();
    return true;
}

// Leaves `out` untouched when the type does not fit, so the next attempt still finds it empty. On
// a match the caller owns the new editor.
template <class Editor, class Camera>
bool makeEditor(CCamObj_Base* camera, std::unique_ptr<CCamMotionEditor>& out) {
    auto* typed = dynamic_cast<Camera*>(camera);
    if (!typed)
        return false;
    out = std::make_unique<Editor>(typed);
    return true;
}

// For an editor that takes no camera: the cast only tests the type.
template <class Editor, class Camera>
bool makeBareEditor(CCamObj_Base* camera, std::unique_ptr<CCamMotionEditor>& out) {
    if (!dynamic_cast<Camera*>(camera))
        return false;
    out = std::make_unique<Editor>();
    return true;
}

class CameraPages final : public CCamObjPages {
public:
    void m_S_RunParameterSheet(CCamObj_Base* camera) override {
        // The message at the end reads the family number from the camera, so null has to leave
        // here.
        if (!camera)
            return;
        if (runSheet<CDlgSetupPageParameter_ZolvV5, CCamObj_ZolvV5>(camera) ||
            runSheet<CDlgSetupPageParameter_ZolvV6, CCamObj_ZolvV6>(camera) ||
            runSheet<CDlgSetupPageParameter_DYNACOLOR, CCamObj_DYNACOLOR>(camera))
            return;
        if (runSheet<CDlgSetupPageParameter_PIXORD, CCamObj_PIXORD>(camera) ||
            runSheet<CDlgSetupPageParameter_SMAX, CCamObj_SMAX>(camera) ||
            runSheet<CDlgSetupPageParameter_ZAVIO, CCamObj_ZAVIO>(camera) ||
            runSheet<CDlgSetupPageParameter_FITI, CCamObj_FITI>(camera) ||
            runSheet<CDlgSetupPageParameter_ONVIF, CCamObj_ONVIF>(camera))
            return;
        platform::debugLine("CameraPages: the parameter sheet of vendor " +
                            std::to_string(camera->m_F_n_GetFamilyID()) + " is not part of this build yet");
    }
    std::unique_ptr<CCamMotionEditor> m_F_p_CreateMotionEditor(CCamObj_Base* camera) override {
        std::unique_ptr<CCamMotionEditor> editor;
        if (makeEditor<CWndCameraMotion_ZolvV5, CCamObj_ZolvV5>(camera, editor) ||
            makeEditor<CWndCameraMotion_ZolvV6, CCamObj_ZolvV6>(camera, editor) ||
            makeEditor<CWndCameraMotion_DYNACOLOR, CCamObj_DYNACOLOR>(camera, editor) ||
            makeEditor<CWndCameraMotion_FITI, CCamObj_FITI>(camera, editor) ||
            makeEditor<CWndCameraMotion_PIXORD, CCamObj_PIXORD>(camera, editor) ||
            makeEditor<CWndCameraMotion_SMAX, CCamObj_SMAX>(camera, editor) ||
            makeEditor<CWndCameraMotion_ZAVIO, CCamObj_ZAVIO>(camera, editor) ||
            makeBareEditor<CWndCameraMotion_ONVIF, CCamObj_ONVIF>(camera, editor))
            return editor;
        // A null camera fails every cast above and ends here too, reported as -1.
        platform::debugLine("CameraPages: no motion editor for vendor " +
                            std::to_string(camera ? camera->m_F_n_GetFamilyID() : -1));
        return nullptr;
    }
};

} // namespace

void registerCameraPages() {
    // Lives for the process, like the registration.
    static CameraPages pages;
    CCamObjPages::s_S_Register(&pages);
}

} // namespace dud::devices
