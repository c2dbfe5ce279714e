#pragma once
// The "Set Date Time" dialog of the System page: sets the recorder's clock, time zone and
// daylight-saving rule at once. OK asks first, then posts a DateTime document straight to the
// recorder and, when the recorder took it, closes itself and the "System Setting" sheet beneath it
// as a cancel (the recorder restarts its recording service, so the other pages' edits are not
// uploaded). It reads SystemXML "/root/system/DateTime" and never writes it.
//
// Object names: "CurrentDate" (month calendar), "CurrentTime", "TimeZone" (an editable combo in
// text order, each zone's number as item data), the daylight controls of DaylightControls, and
// the buttons "1" (OK) and "2" (Cancel).

#include <devices/VessamonExport.h>

#include <QDialog>

#include <cstdint>
#include <memory>

class CWndNvrEmbedded;
class QCalendarWidget;
class QComboBox;
class QTimeEdit;

namespace dud::devices {
class DaylightControls;
}

class VESSAMON_EXPORT CDlgSetupPageSystemSetting_System_Date : public QDialog {
public:
    // The opener stores the recorder object in m_pNvrEmbedded before running the dialog.
    explicit CDlgSetupPageSystemSetting_System_Date(QWidget* parent = nullptr);
    ~CDlgSetupPageSystemSetting_System_Date() override;

    // Fills the dialog from the recorder's SystemXML (when open) and runs it modally.
    int exec() override;

    CWndNvrEmbedded* m_pNvrEmbedded = nullptr; // not owned

    // The zone number of the entry whose text the combo shows; -1 when the text matches none.
    int32_t m_F_n_SelectedZone() const;

private:
    void OnInitDialog();
    void OnOK();

    QCalendarWidget* m_pCalendar = nullptr;
    QTimeEdit* m_pCurrentTime = nullptr;
    QComboBox* m_pTimeZone = nullptr;
    std::unique_ptr<dud::devices::DaylightControls> m_pDaylight;
    bool m_bInitialised = false;
};
