/*
 * Wraps one parameter page per camera family in a property sheet with OK and Cancel. Each family's
 * constructor creates its page and hands it to the shared ParameterSheet, which adds it as the
 * single tab and owns it from then on. The texts are looked up later, in onInitDialog, through the
 * camera's recorder object.
 */
#include "ParameterSheets.h"

#include "CDlgParameter_DYNACOLOR.h"
#include "CDlgParameter_FITI.h"
#include "CDlgParameter_ONVIF.h"
#include "CDlgParameter_PIXORD.h"
#include "CDlgParameter_SMAX.h"
#include "CDlgParameter_ZAVIO.h"
#include "CDlgParameter_ZolvV5.h"
#include "CDlgParameter_ZolvV6.h"
#include "src/CWaitCursor.h"
#include "setup/SetupTexts.h"

#include <devices/CCamObj_DYNACOLOR.h>
#include <devices/CCamObj_FITI.h>
#include <devices/CCamObj_ONVIF.h>
#include <devices/CCamObj_PIXORD.h>
#include <devices/CCamObj_SMAX.h>
#include <devices/CCamObj_ZAVIO.h>
#include <devices/CCamObj_ZolvV5.h>
#include <devices/CCamObj_ZolvV6.h>
#include <devices/CWndNvrEmbedded.h>

#include <QPushButton>
#include <QTabWidget>

namespace dud::devices {

namespace {
// A null camera or a camera without an owner gives a null parent, and the sheet then opens without
// one.
QWidget* parentOf(CCamObj_Base* camera) {
    CWndNvrEmbedded* nvr = camera ? camera->m_F_p_GetOwner() : nullptr;
    return nvr ? nvr->m_F_p_GetWnd() : nullptr;
}
} // namespace

ParameterSheet::ParameterSheet(CCamObj_Base* camera, ParameterPage* page, const char* className)
    : PropertySheet(QStringLiteral("Camera Parameter"), parentOf(camera), 0), m_pCamObj(camera), m_pPage(page) {
    setObjectName(QString::fromLatin1(className));
    addPage(m_pPage);
}

// Runs before the PropertySheet destructor, so the page goes while the sheet's base still exists.
// A deleted QObject removes itself from its parent, so Qt does not delete it a second time.
ParameterSheet::~ParameterSheet() {
    delete m_pPage;
}

void ParameterSheet::onInitDialog() {
    // Lives until the method returns, so it also covers making the page active.
    CWaitCursor wait;
    const CWndNvrEmbedded* nvr = m_pCamObj ? m_pCamObj->m_F_p_GetOwner() : nullptr;
    setWindowTitle(setupText(nvr, "Parameter", "Parameter"));
    okButton()->setText(setupText(nvr, "OK", "OK"));
    cancelButton()->setText(setupText(nvr, "Cancel", "Cancel"));
    setActivePage(0);
    tabControl()->setTabText(0, setupText(nvr, "Base", "Base"));
}

} // namespace dud::devices

using dud::devices::ParameterSheet;

// The page is created while the base constructor's arguments are evaluated, so it exists before
// any part of the sheet and cannot use the sheet in its own constructor. The literal becomes the
// sheet's object name and has to match the class name.
CDlgSetupPageParameter_ZolvV5::CDlgSetupPageParameter_ZolvV5(CCamObj_ZolvV5* camera)
    : ParameterSheet(camera, new CDlgParameter_ZolvV5(camera), "CDlgSetupPageParameter_ZolvV5") {}

CDlgSetupPageParameter_ZolvV6::CDlgSetupPageParameter_ZolvV6(CCamObj_ZolvV6* camera)
    : ParameterSheet(camera, new CDlgParameter_ZolvV6(camera), "CDlgSetupPageParameter_ZolvV6") {}

CDlgSetupPageParameter_DYNACOLOR::CDlgSetupPageParameter_DYNACOLOR(CCamObj_DYNACOLOR* camera)
    : ParameterSheet(camera, new CDlgParameter_DYNACOLOR(camera), "CDlgSetupPageParameter_DYNACOLOR") {}

CDlgSetupPageParameter_PIXORD::CDlgSetupPageParameter_PIXORD(CCamObj_PIXORD* camera)
    : ParameterSheet(camera, new CDlgParameter_PIXORD(camera), "CDlgSetupPageParameter_PIXORD") {}

CDlgSetupPageParameter_SMAX::CDlgSetupPageParameter_SMAX(CCamObj_SMAX* camera)
    : ParameterSheet(camera, new CDlgParameter_SMAX(camera), "CDlgSetupPageParameter_SMAX") {}

CDlgSetupPageParameter_ZAVIO::CDlgSetupPageParameter_ZAVIO(CCamObj_ZAVIO* camera)
    : ParameterSheet(camera, new CDlgParameter_ZAVIO(camera), "CDlgSetupPageParameter_ZAVIO") {}

CDlgSetupPageParameter_FITI::CDlgSetupPageParameter_FITI(CCamObj_FITI* camera)
    : ParameterSheet(camera, new CDlgParameter_FITI(camera), "CDlgSetupPageParameter_FITI") {}

// As with the other families, the camera class's full header is needed here, because the pointer
// converts to CCamObj_Base for the sheet. A further family takes a page class, its two includes
// and a constructor of this form.
CDlgSetupPageParameter_ONVIF::CDlgSetupPageParameter_ONVIF(CCamObj_ONVIF* camera)
    : ParameterSheet(camera, new CDlgParameter_ONVIF(camera), "CDlgSetupPageParameter_ONVIF") {}
