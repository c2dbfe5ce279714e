/*
 * Binds each camera family to the common motion editor by handing it a kind: the layout family,
 * the text key of the second value and whether the name can be edited. The constructors do nothing
 * else; MotionEditor reads the kind when it builds its controls and its commands.
 */
#include "CWndCameraMotion.h"

#include <devices/CCamObj_DYNACOLOR.h>
#include <devices/CCamObj_FITI.h>
#include <devices/CCamObj_PIXORD.h>
#include <devices/CCamObj_SMAX.h>
#include <devices/CCamObj_ZAVIO.h>
#include <devices/CCamObj_ZolvV5.h>
#include <devices/CCamObj_ZolvV6.h>

using dud::devices::MotionEditorKind;
using dud::devices::MotionFamily;

namespace {

constexpr MotionEditorKind kZolv{MotionFamily::Zolv, "ObjectSize", "ObjectSize", false};

// The key doubles as the default text, so "Threshold" is both looked up and the fallback label.
constexpr MotionEditorKind dynacolor(const char* valueKey, bool nameReadOnly) {
    return {MotionFamily::Dynacolor, valueKey, valueKey, nameReadOnly};
}

} // namespace

CWndCameraMotion_ZolvV5::CWndCameraMotion_ZolvV5(CCamObj_ZolvV5* camera) : MotionEditor(camera, kZolv) {}

CWndCameraMotion_ZolvV6::CWndCameraMotion_ZolvV6(CCamObj_ZolvV6* camera) : MotionEditor(camera, kZolv) {}

CWndCameraMotion_DYNACOLOR::CWndCameraMotion_DYNACOLOR(CCamObj_DYNACOLOR* camera)
    : MotionEditor(camera, dynacolor("Threshold", true)) {}

// Takes the camera as CCamObj_Base, so that each derived editor can pass its own camera class.
CWndCameraMotion_DYNACOLOR::CWndCameraMotion_DYNACOLOR(CCamObj_Base* camera, const MotionEditorKind& kind)
    : MotionEditor(camera, kind) {}

CWndCameraMotion_FITI::CWndCameraMotion_FITI(CCamObj_FITI* camera)
    : CWndCameraMotion_DYNACOLOR(camera, dynacolor("Percentage", true)) {}

CWndCameraMotion_PIXORD::CWndCameraMotion_PIXORD(CCamObj_PIXORD* camera)
    : CWndCameraMotion_DYNACOLOR(camera, dynacolor("Trigger", true)) {}

CWndCameraMotion_SMAX::CWndCameraMotion_SMAX(CCamObj_SMAX* camera)
    : CWndCameraMotion_DYNACOLOR(camera, dynacolor("Percentage", false)) {}

CWndCameraMotion_ZAVIO::CWndCameraMotion_ZAVIO(CCamObj_ZAVIO* camera)
    : CWndCameraMotion_DYNACOLOR(camera, dynacolor("Threshold", false)) {}
