// The Camera page's commands on several cameras: the network search and its found list, Auto
// Setting, and the camera menu (Switch To, Copy To, Apply All, Remove All).
#include "CDlgSetupPageSystemSetting_Camera.h"

#include "CDlgSetupPageSystemSetting_Camera_AutoSetting.h"
#include "NumberedRecords.h"
#include "src/RecorderRequest.h"
#include "SetupTexts.h"
#include "SetupWidgets.h"
#include "SheetCameras.h"

#include "src/CWaitCursor.h"

#include <devices/CCamObj_Base.h>
#include <devices/CWndNvrEmbedded.h>

#include <consoleshared/Prompts.h>

#include <platform/Debug.h>

#include <QComboBox>
#include <QCursor>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QTreeWidget>

#include <algorithm>
#include <memory>

using dud::devices::recordName;
using dud::devices::setupText;

namespace {

constexpr char kSearchPath[] = "cgi-bin/SearchIPC.cgi";
// Parking name for a record while two cameras trade numbers in m_S_SwitchTo; it must differ from
// the camera records' own names.
constexpr char kSwapName[] = "Switch";

// Gives an empty string when the node lacks the value, so the text fields of a found camera need
// no check of their own.
QString nodeText(pugi::xml_node node, const char* attr) {
    std::string value;
    CXmlObj::s_S_GetNodeVal(node, attr, value, "");
    return QString::fromStdString(value);
}

// A menu entry shows a camera name as typed: "&" is not a mnemonic.
QString menuText(QString name) {
    return name.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

// Three-way result built from operator< alone, for numbers and QString alike: 3 against 5 gives
// -1, 5 against 3 gives 1, equal values give 0.
template <class T>
int compareValues(const T& a, const T& b) {
    return a < b ? -1 : (b < a ? 1 : 0);
}

} // namespace

QString CDlgSetupPageSystemSetting_Camera::s_F_s_FoundAddress(const stDef_SearchIPCInfo& info) {
    if (info.m_nIpType == 0)
        return info.m_strIP;
    QString address = info.m_strBonjouIP;
    return address.replace(QStringLiteral("169.254."), QStringLiteral("ID@"));
}

// Rows carry indexes into m_listFound, so the records and the rows are dropped together.
void CDlgSetupPageSystemSetting_Camera::m_S_FreeFound() {
    m_listFound.clear();
    if (m_pFoundList)
        m_pFoundList->setRowCount(0);
}

// Rebuilds the rows from m_listFound. Each row stores its record's index as row data, which
// OnFoundClicked reads back, so this has to run again after a change in the order or number of
// records. A vendor missing from the vendor list (index -1) leaves its cell blank.
void CDlgSetupPageSystemSetting_Camera::m_S_FillFoundRows() {
    m_pFoundList->setRowCount(int(m_listFound.size()));
    for (size_t i = 0; i < m_listFound.size(); ++i) {
        const stDef_SearchIPCInfo& info = m_listFound[i];
        dud::devices::reportSetRow(m_pFoundList, int32_t(i),
                                   {info.m_nVendorIndex >= 0 ? m_pVendor->itemText(info.m_nVendorIndex) : QString(),
                                    info.m_strDeviceName, s_F_s_FoundAddress(info), info.m_strMAC,
                                    QString::number(info.m_nHttpPort)},
                                   int32_t(i));
    }
}

// Serves a plain search and, with m_bAutoSetting set, the first half of an Auto Setting run. On
// return the flag tells OnBnClickedAutoSetting whether to go on: it is cleared when the filter
// dialog is cancelled or no camera passes the filters. After a failed request or an empty reply it
// stays set, but the list is then empty and nothing is added.
void CDlgSetupPageSystemSetting_Camera::OnBnClickedSearch() {
    if (!m_pNvrEmbedded)
        return;
    m_S_FreeFound();
    QString model;
    QString address;
    QString mac;
    if (m_bAutoSetting) {
        CDlgSetupPageSystemSetting_Camera_AutoSetting filters(this);
        filters.m_pNvrEmbedded = m_pNvrEmbedded;
        if (filters.exec() != QDialog::Accepted) {
            m_bAutoSetting = false;
            return;
        }
        model = filters.m_strModel;
        address = filters.m_strIP;
        mac = filters.m_strMAC;
    }
    // Made after the filter dialog has closed, so the wait cursor covers the request and the
    // parsing but not the user's typing.
    CWaitCursor wait;
    CXmlObj reply;
    if (!dud::devices::RecorderRequest(*m_pNvrEmbedded).getDocument(kSearchPath, &reply, kRequestTimeoutMs))
        return;
    const auto nodes = reply.m_S_SelectNodesByKey("/root/IPC");
    const size_t found = nodes ? nodes->m_F_n_GetLength() : 0;
    if (found == 0)
        return;
    if (found > size_t(kMaxFound))
        dud::platform::debugLine("CDlgSetupPageSystemSetting_Camera: the search found " + std::to_string(found) +
                                 " cameras; the first " + std::to_string(kMaxFound) + " are listed");
    // The limit counts the nodes read, not the cameras kept: a camera beyond the first kMaxFound
    // is not examined, even if the filters dropped earlier ones.
    for (size_t i = 0; i < found && i < size_t(kMaxFound); ++i) {
        const pugi::xml_node node = nodes->m_F_p_GetItem(i);
        stDef_SearchIPCInfo info;
        info.m_nVendor = CXmlObj::s_F_n_GetNodeValInt(node, "Vendor", 0);
        // findData() gives -1 for a vendor the combo does not offer; the camera is still listed.
        info.m_nVendorIndex = m_pVendor->findData(info.m_nVendor);
        info.m_strDeviceModel = nodeText(node, "DeviceModel");
        info.m_strDeviceName = nodeText(node, "DeviceName");
        info.m_nIpType = CXmlObj::s_F_n_GetNodeValInt(node, "IpType", 0);
        info.m_strIP = nodeText(node, "IP");
        info.m_strBonjouIP = nodeText(node, "BonjouIP");
        info.m_nHttpPort = CXmlObj::s_F_n_GetNodeValInt(node, "HttpPort", 80);
        info.m_nRtspPort = CXmlObj::s_F_n_GetNodeValInt(node, "RtspPort", 554);
        info.m_nOnvifAuth = CXmlObj::s_F_n_GetNodeValInt(node, "OnvifAuth", 1);
        info.m_strMAC = nodeText(node, "MAC");
        if (m_bAutoSetting) {
            if (!model.isEmpty() && !info.m_strDeviceModel.toUpper().contains(model))
                continue;
            if (address != QStringLiteral("0.0.0.0") && !info.m_strIP.toUpper().contains(address))
                continue;
            if (!mac.isEmpty() && !info.m_strMAC.toUpper().contains(mac))
                continue;
        }
        m_listFound.push_back(std::move(info));
    }
    m_S_FillFoundRows();
    if (m_listFound.empty())
        m_bAutoSetting = false;
}

// Copies a found camera into the edit fields without adding it. The camera buttons are disabled
// before the index check, so they are off even when the row has no valid record.
void CDlgSetupPageSystemSetting_Camera::OnFoundClicked(int row) {
    m_S_EnableCameraButtons(false);
    const int32_t index = dud::devices::reportRowData(m_pFoundList, row);
    if (index < 0 || size_t(index) >= m_listFound.size())
        return;
    const stDef_SearchIPCInfo& info = m_listFound[size_t(index)];
    const QString address = s_F_s_FoundAddress(info);
    const QString ipLabel = setupText(m_pNvrEmbedded, "IPAddress", "IP Address");
    m_pIPLabel->setText(info.m_nIpType != 0 ? ipLabel + QStringLiteral("* : ") : ipLabel + QStringLiteral(" : "));
    {
        // The vendor is set from the record here, so the combo's change signal is held back; its
        // handlers must not react as if the user had picked a vendor. The block ends with the
        // scope, before the other fields are filled.
        const QSignalBlocker quiet(m_pVendor);
        m_pVendor->setCurrentIndex(info.m_nVendorIndex);
    }
    m_pModelName->setText(info.m_strDeviceName);
    m_pCameraName->setText(info.m_strDeviceName + QLatin1Char(' ') + address);
    // The four address fields hold a dotted address only: a camera reached at its link-local
    // address shows that address (the label's "*" says so).
    m_pIPAddress->setAddress(info.m_nIpType != 0 ? info.m_strBonjouIP : info.m_strIP);
    m_pHttpPort->setText(QString::number(info.m_nHttpPort));
    m_pRtspPort->setText(QString::number(info.m_nRtspPort));
    const bool onvif = info.m_nVendor == kOnvifVendor;
    m_S_ShowRtspOrAuth(onvif);
    // When the value cannot be selected, the combo is emptied so it does not go on showing the
    // choice of the camera clicked before.
    if (onvif && !dud::devices::comboSelectData(m_pAuthentication, info.m_nOnvifAuth))
        m_pAuthentication->setCurrentIndex(-1);
    // The search reply carries no login, so account and password come from the template in the
    // system document; without that document both fields are emptied.
    const CXmlObj* system = m_pNvrEmbedded ? m_pNvrEmbedded->m_F_p_GetSystemXml() : nullptr;
    m_pAccount->setText(system ? QString::fromStdString(system->m_F_s_GetValue(kTemplate, "Account", "")) : QString());
    m_pPassword->setText(system ? QString::fromStdString(system->m_F_s_GetValue(kTemplate, "Password", "")) : QString());
}

void CDlgSetupPageSystemSetting_Camera::OnFoundColumn(int column) {
    if (column < 0 || column > 4)
        return;
    auto compare = [column](const stDef_SearchIPCInfo& a, const stDef_SearchIPCInfo& b) {
        switch (column) {
        case 0:
            return compareValues(a.m_nVendor, b.m_nVendor);
        case 1:
            return compareValues(a.m_strDeviceName, b.m_strDeviceName);
        case 2:
            return compareValues(a.m_strIP, b.m_strIP);
        case 3:
            return compareValues(a.m_strMAC, b.m_strMAC);
        default:
            return compareValues(a.m_nHttpPort, b.m_nHttpPort);
        }
    };
    // Stable, so equal records keep their former order: sorting by name and then by vendor leaves
    // the names in order within each vendor.
    std::stable_sort(m_listFound.begin(), m_listFound.end(),
                     [&](const stDef_SearchIPCInfo& a, const stDef_SearchIPCInfo& b) { return compare(a, b) < 0; });
    // The selection belongs to a row, and after the sort that row may hold another camera.
    m_pFoundList->clearSelection();
    m_S_FillFoundRows();
}

// Runs the filtered search, then probes each listed camera and adds the detected ones with the
// template's account and password. The run ends early when the recorder's camera limit is reached
// or a probe reports bothFailed(); cameras added until then stay. One that is merely not detected
// is passed by.
void CDlgSetupPageSystemSetting_Camera::OnBnClickedAutoSetting() {
    const int32_t remembered = m_F_n_Selected();
    m_bAutoSetting = true;
    OnBnClickedSearch();
    if (!m_bAutoSetting)
        return;
    CWaitCursor wait;
    CXmlObj* cams = m_F_p_Cameras();
    const CXmlObj* system = m_pNvrEmbedded ? m_pNvrEmbedded->m_F_p_GetSystemXml() : nullptr;
    const std::string account = system ? system->m_F_s_GetValue(kTemplate, "Account", "") : std::string();
    const std::string password = system ? system->m_F_s_GetValue(kTemplate, "Password", "") : std::string();
    int32_t last = -1;
    for (const stDef_SearchIPCInfo& found : m_listFound) {
        if (!cams || m_pCameraList->topLevelItemCount() >= m_F_n_MaxCam())
            break;
        // A vendor without a family could not be configured: the camera is passed by.
        if (!std::unique_ptr<CCamObj_Base>(CCamObj_Base::s_F_p_CreateCamObject(found.m_nVendor, m_pNvrEmbedded))) {
            dud::platform::debugLine("CDlgSetupPageSystemSetting_Camera: vendor " + std::to_string(found.m_nVendor) +
                                     " of a found camera has no family; it is not added");
            continue;
        }
        stDef_CamConnectInfo info;
        info.m_nVendorID = found.m_nVendor;
        info.m_sIP = found.m_strIP.toStdString();
        info.m_nHttpPort = found.m_nHttpPort;
        info.m_nOnvifAuth = found.m_nOnvifAuth;
        info.m_sUserName = account;
        info.m_sPassword = password;
        // A fresh Probe for each camera, so no result of the one before can leak into this one.
        Probe probe;
        m_S_Probe(info, probe);
        if (probe.bothFailed())
            break;
        if (!probe.detected)
            continue;
        // The item count is the next free camera number: with cameras 0 to 2 in the tree the new
        // one becomes 3. It is read anew for each camera because the tree grows during the loop.
        const int32_t index = m_pCameraList->topLevelItemCount();
        CCamObj_Base* object = m_F_p_MakeCamera(found.m_nVendor, index, probe);
        const std::string entry = s_F_s_Entry(index);
        // Read only after m_F_p_MakeCamera, so that the connection info agrees with the camera's
        // record. OnvifAuth is likewise replaced: the search's value served for the probe, the
        // detected one is kept.
        info.m_sModel = cams->m_F_s_GetValue(entry, "Model", "");
        info.m_sName = cams->m_F_s_GetValue(entry, "Name", "");
        info.m_nRtspPort = cams->m_F_n_GetValueInt(entry, "RtspPort", 554);
        info.m_nOnvifAuth = probe.detect.m_F_n_GetValueInt(kDetectEntry, "OnvifAuth", 1);
        if (object)
            object->m_F_b_SetConnectInfo(info);
        m_S_AppendCamera(index, object);
        last = index;
    }
    // Shows the camera added last, or goes back to the earlier selection when none was added.
    m_S_Select(last >= 0 ? last : remembered);
    m_S_ShowSelected();
    m_S_EnableAddButtons();
    m_pCameraList->setFocus();
    // Left set, the flag would make the next plain search open the filter dialog.
    m_bAutoSetting = false;
}

void CDlgSetupPageSystemSetting_Camera::OnCameraListContextMenu(const QPoint& pos) {
    QTreeWidgetItem* item = m_pCameraList->itemAt(pos);
    if (!item)
        return;
    // The menu acts on the selected camera, so the one under the pointer is selected before the
    // menu is built.
    m_S_Select(m_pCameraList->indexOfTopLevelItem(item));
    m_S_ShowSelected();
    m_S_RunCameraMenu(m_pCameraList->viewport()->mapToGlobal(pos));
}

// Opens the same menu from a button. With nothing selected it falls back to camera 0, since the
// menu needs a selected camera; an empty list gives an error instead.
void CDlgSetupPageSystemSetting_Camera::OnBnClickedQuickSetup() {
    if (m_F_n_Selected() < 0) {
        if (m_pCameraList->topLevelItemCount() == 0) {
            m_S_ShowError("NoCamera", "No Camera.");
            return;
        }
        m_S_Select(0);
        m_S_ShowSelected();
    }
    m_S_RunCameraMenu(QCursor::pos());
}

// exec() blocks until the menu closes, and the menu is destroyed on return. A null menu (no
// document or no selection) shows nothing.
void CDlgSetupPageSystemSetting_Camera::m_S_RunCameraMenu(const QPoint& globalPos) {
    if (const std::unique_ptr<QMenu> menu = m_F_p_CreateCameraMenu())
        menu->exec(globalPos);
}

// Builds the menu for the selected camera a. Switch To and Copy To appear from two cameras on and
// list them all with a itself disabled: with three cameras and a = 1, entries 0 and 2 can be
// chosen. Commands without a single target carry camera -1.
std::unique_ptr<QMenu> CDlgSetupPageSystemSetting_Camera::m_F_p_CreateCameraMenu() {
    const CXmlObj* cams = m_F_p_Cameras();
    const int32_t a = m_F_n_Selected();
    if (!cams || a < 0)
        return nullptr;
    const int32_t count = m_pCameraList->topLevelItemCount();
    // Copying needs the selected camera's object (its family knows the keys to copy).
    const bool copyable = m_F_p_Object(a) != nullptr;
    // No parent: the caller owns the menu, whatever becomes of the page.
    auto menu = std::make_unique<QMenu>();
    menu->setObjectName(QStringLiteral("CameraMenu"));
    auto add = [this](QMenu* into, const QString& text, int32_t kind, int32_t camera, bool enabled) {
        QAction* action = into->addAction(text);
        // The action's data holds the same pair the handler receives, so an entry can be
        // identified without its translated text.
        action->setData(QVariantList{kind, camera});
        action->setEnabled(enabled);
        connect(action, &QAction::triggered, this, [this, kind, camera] { OnCameraMenu(kind, camera); });
    };
    auto name = [&](int32_t n) { return menuText(QString::fromStdString(cams->m_F_s_GetValue(s_F_s_Entry(n), "Name", ""))); };
    if (count > 1) {
        QMenu* switchTo = menu->addMenu(setupText(m_pNvrEmbedded, "SwitchTo", "Switch To"));
        switchTo->setObjectName(QStringLiteral("SwitchTo"));
        for (int32_t n = 0; n < count; ++n)
            add(switchTo, name(n), kMenuSwitchTo, n, n != a);
        QMenu* copyTo = menu->addMenu(setupText(m_pNvrEmbedded, "CopyTo", "Copy To"));
        copyTo->setObjectName(QStringLiteral("CopyTo"));
        add(copyTo, setupText(m_pNvrEmbedded, "ApplyAll", "Apply All"), kMenuApplyAll, -1, copyable);
        copyTo->addSeparator();
        for (int32_t n = 0; n < count; ++n)
            add(copyTo, name(n), kMenuCopyTo, n, copyable && n != a);
    }
    add(menu.get(), setupText(m_pNvrEmbedded, "RemoveAll", "Remove All"), kMenuRemoveAll, -1, count >= 1);
    return menu;
}

// Checks the command again against the present selection and count, so a stale or out-of-range
// number does nothing. Apply All and Remove All ignore the camera argument. The helpers called
// here rely on the document check above the switch.
void CDlgSetupPageSystemSetting_Camera::OnCameraMenu(int32_t kind, int32_t camera) {
    const int32_t a = m_F_n_Selected();
    const int32_t count = m_pCameraList ? m_pCameraList->topLevelItemCount() : 0;
    if (!m_F_p_Cameras())
        return;
    const bool other = a >= 0 && camera >= 0 && camera < count && camera != a;
    switch (kind) {
    case kMenuSwitchTo:
        if (other)
            m_S_SwitchTo(a, camera);
        break;
    case kMenuCopyTo:
        if (other)
            m_S_CopyTo(a, camera);
        break;
    case kMenuApplyAll:
        for (int32_t t = 0; a >= 0 && t < count; ++t)
            if (t != a)
                m_S_CopyTo(a, t);
        break;
    case kMenuRemoveAll:
        m_S_RemoveAll();
        break;
    default:
        break;
    }
}

// Exchanges two cameras in the document, the slots, the tree and the shared camera state. Both
// must be valid and different, which OnCameraMenu ensures. The selection stays on position a,
// which afterwards shows the other camera.
void CDlgSetupPageSystemSetting_Camera::m_S_SwitchTo(int32_t a, int32_t b) {
    CXmlObj* cams = m_F_p_Cameras();
    // Three renames, because two records cannot trade names directly: for 1 and 4, record 1
    // becomes "Switch", 4 becomes 1, and "Switch" becomes 4.
    cams->m_F_b_RenameNods(kCameras, recordName(kCam, a), kSwapName);
    cams->m_F_b_RenameNods(kCameras, recordName(kCam, b), recordName(kCam, a));
    cams->m_F_b_RenameNods(kCameras, kSwapName, recordName(kCam, b));
    CCamObj_Base** slotA = m_F_pp_Slot(a);
    CCamObj_Base** slotB = m_F_pp_Slot(b);
    CCamObj_Base* objectA = slotA ? *slotA : nullptr;
    CCamObj_Base* objectB = slotB ? *slotB : nullptr;
    // Both slots are emptied before either object is put back, so m_S_PutIntoSlot never finds in a
    // slot the object that still has to move.
    if (slotA)
        *slotA = nullptr;
    if (slotB)
        *slotB = nullptr;
    // Each object takes the number its record now has; otherwise it would go on working with the
    // other camera's record.
    if (objectA)
        objectA->m_S_SetCamIndex(b);
    if (objectB)
        objectB->m_S_SetCamIndex(a);
    m_S_PutIntoSlot(a, objectB);
    m_S_PutIntoSlot(b, objectA);
    m_S_SetItem(m_pCameraList->topLevelItem(a), a);
    m_S_SetItem(m_pCameraList->topLevelItem(b), b);
    m_S_ShowSelected();
    // Comes last, when records, slots and tree items already agree on the new order.
    if (m_pCameras)
        m_pCameras->switchCamera(a, b);
}

// Makes camera t a copy of a. The source object writes t's record first; then t gets a new object
// of its own, created for the vendor that record now names and given the source's connection info.
// Without an object for a nothing changes.
void CDlgSetupPageSystemSetting_Camera::m_S_CopyTo(int32_t a, int32_t t) {
    CCamObj_Base* source = m_F_p_Object(a);
    CXmlObj* cams = m_F_p_Cameras();
    if (!source || !cams)
        return;
    source->m_S_CopyCameraXml(t);
    const int32_t vendor = cams->m_F_n_GetValueInt(s_F_s_Entry(t), "VendorID", 0);
    CCamObj_Base* object = CCamObj_Base::s_F_p_CreateCamObject(vendor, m_pNvrEmbedded);
    if (object) {
        object->m_F_b_SetConnectInfo(source->m_F_r_GetConnectInfo());
        object->m_S_SetCamIndex(t);
    }
    // Also done with a null object, when no family could be created for the vendor.
    m_S_PutIntoSlot(t, object);
    m_S_SetItem(m_pCameraList->topLevelItem(t), t);
    if (m_pCameras)
        m_pCameras->copyCamera(a, t);
}

// Needs an open camera document; OnCameraMenu checks this before the call. The count is taken from
// the tree at the start, because the tree is cleared before removeCamera() needs the number.
void CDlgSetupPageSystemSetting_Camera::m_S_RemoveAll() {
    CXmlObj* cams = m_F_p_Cameras();
    const int32_t count = m_pCameraList->topLevelItemCount();
    for (int32_t n = 0; n < count; ++n)
        cams->m_F_b_RemoveNods(kCameras, recordName(kCam, n));
    cams->m_F_b_SetValue(kCameras, "count", 0);
    {
        // The tree is emptied without signals: at this moment the records are gone while the slots
        // still hold their objects, and no handler may look at that mixed state.
        m_bQuiet = true;
        const QSignalBlocker quiet(m_pCameraList);
        m_pCameraList->clear();
        m_bQuiet = false;
    }
    m_S_EnableAddButtons();
    // Goes over all slots, not only the cameras that were listed. m_S_DeleteSelf gets the slot's
    // address, not just the object.
    for (int32_t n = 0; m_pCameras && n < m_pCameras->count(); ++n)
        if (CCamObj_Base** slot = m_pCameras->slot(n); *slot)
            (*slot)->m_S_DeleteSelf(slot);
    if (m_pCameras)
        m_pCameras->removeCamera(-1, count);
    // Clears the edit fields last, after the camera they may have shown is gone.
    OnBnClickedClear();
}
