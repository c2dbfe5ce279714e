#pragma once
// The motion editors of the eight camera families (one engine, MotionEditor): the ZolvV5 handler
// family (ZolvV5, ZolvV6) with Included / Excluded and ObjectSize, the DYNACOLOR handler family
// (DYNACOLOR, FITI, PIXORD, SMAX, ZAVIO) with the family's second value, and the bare ONVIF
// window. Each is made for its family's camera object, which owns it.

#include "MotionEditor.h"

class CCamObj_DYNACOLOR;
class CCamObj_FITI;
class CCamObj_PIXORD;
class CCamObj_SMAX;
class CCamObj_ZAVIO;
class CCamObj_ZolvV5;
class CCamObj_ZolvV6;

class CWndCameraMotion_ZolvV5 : public dud::devices::MotionEditor {
public:
    explicit CWndCameraMotion_ZolvV5(CCamObj_ZolvV5* camera);
};

class CWndCameraMotion_ZolvV6 : public dud::devices::MotionEditor {
public:
    explicit CWndCameraMotion_ZolvV6(CCamObj_ZolvV6* camera);
};

class CWndCameraMotion_DYNACOLOR : public dud::devices::MotionEditor {
public:
    explicit CWndCameraMotion_DYNACOLOR(CCamObj_DYNACOLOR* camera);

protected:
    // The family's members: their own second value and Name edit.
    CWndCameraMotion_DYNACOLOR(CCamObj_Base* camera, const dud::devices::MotionEditorKind& kind);
};

class CWndCameraMotion_FITI : public CWndCameraMotion_DYNACOLOR {
public:
    explicit CWndCameraMotion_FITI(CCamObj_FITI* camera);
};

class CWndCameraMotion_PIXORD : public CWndCameraMotion_DYNACOLOR {
public:
    explicit CWndCameraMotion_PIXORD(CCamObj_PIXORD* camera);
};

class CWndCameraMotion_SMAX : public CWndCameraMotion_DYNACOLOR {
public:
    explicit CWndCameraMotion_SMAX(CCamObj_SMAX* camera);
};

class CWndCameraMotion_ZAVIO : public CWndCameraMotion_DYNACOLOR {
public:
    explicit CWndCameraMotion_ZAVIO(CCamObj_ZAVIO* camera);
};

class CWndCameraMotion_ONVIF : public dud::devices::MotionEditorWnd {};
