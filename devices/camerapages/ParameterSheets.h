#pragma once
// The "Camera Parameter" sheets: one modal sheet per camera family with the family's one page
// (tab "Base"), OK and Cancel. OK runs the page's OnApply, which writes the camera's entry in the
// recorder object's camera document; Cancel writes nothing. The sheet's object name is its class
// name. GUI thread only.

#include <devices/PropertySheet.h>

class CCamObj_Base;
class CCamObj_DYNACOLOR;
class CCamObj_FITI;
class CCamObj_ONVIF;
class CCamObj_PIXORD;
class CCamObj_SMAX;
class CCamObj_ZAVIO;
class CCamObj_ZolvV5;
class CCamObj_ZolvV6;

namespace dud::devices {

class ParameterPage;

class VESSAMON_EXPORT ParameterSheet : public PropertySheet {
public:
    // Deletes the page.
    ~ParameterSheet() override;
    ParameterPage* parameterPage() const { return m_pPage; }

protected:
    // Takes `page` (owned) for `camera`, whose recorder object's window is the parent.
    ParameterSheet(CCamObj_Base* camera, ParameterPage* page, const char* className);
    // Title, button texts, page 0 made current and its tab text.
    void onInitDialog() override;

private:
    CCamObj_Base* m_pCamObj = nullptr; // not owned
    ParameterPage* m_pPage = nullptr;
};

} // namespace dud::devices

class VESSAMON_EXPORT CDlgSetupPageParameter_ZolvV5 : public dud::devices::ParameterSheet {
public:
    explicit CDlgSetupPageParameter_ZolvV5(CCamObj_ZolvV5* camera);
};

class VESSAMON_EXPORT CDlgSetupPageParameter_ZolvV6 : public dud::devices::ParameterSheet {
public:
    explicit CDlgSetupPageParameter_ZolvV6(CCamObj_ZolvV6* camera);
};

class VESSAMON_EXPORT CDlgSetupPageParameter_DYNACOLOR : public dud::devices::ParameterSheet {
public:
    explicit CDlgSetupPageParameter_DYNACOLOR(CCamObj_DYNACOLOR* camera);
};

class VESSAMON_EXPORT CDlgSetupPageParameter_PIXORD : public dud::devices::ParameterSheet {
public:
    explicit CDlgSetupPageParameter_PIXORD(CCamObj_PIXORD* camera);
};

class VESSAMON_EXPORT CDlgSetupPageParameter_SMAX : public dud::devices::ParameterSheet {
public:
    explicit CDlgSetupPageParameter_SMAX(CCamObj_SMAX* camera);
};

class VESSAMON_EXPORT CDlgSetupPageParameter_ZAVIO : public dud::devices::ParameterSheet {
public:
    explicit CDlgSetupPageParameter_ZAVIO(CCamObj_ZAVIO* camera);
};

class VESSAMON_EXPORT CDlgSetupPageParameter_FITI : public dud::devices::ParameterSheet {
public:
    explicit CDlgSetupPageParameter_FITI(CCamObj_FITI* camera);
};

class VESSAMON_EXPORT CDlgSetupPageParameter_ONVIF : public dud::devices::ParameterSheet {
public:
    explicit CDlgSetupPageParameter_ONVIF(CCamObj_ONVIF* camera);
};
