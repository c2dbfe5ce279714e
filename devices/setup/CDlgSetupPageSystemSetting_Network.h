#pragma once
// The "System Setting" sheet's page for the recorder's network settings: LAN addressing, PPPoE,
// UPnP, UPnP traversal, the recorder's server ports and DDNS from SystemXML
// "/root/system/network", with the status values of the systeminfo reply's "/root/Local" beside
// them. SystemXML changes only in onApply. The DDNS Test asks the recorder at once.
//
// Object names of the controls: "DHCP", "MAC", "IPAddress", "AddressTest", "SubMask", "GateWay",
// "DHCPgetDNS", "PrimaryDNS", "SecondDNS"; "isPPPOE", "PPPOEUser", "PPPOEPassword", "PPPoE_IP",
// "PPPoE_SubMask", "PPPoE_Gateway", "PPPoE_Status"; "UPnPEnable", "FriendlyName";
// "TraversalEnable", "MinPort", "MaxPort", "ExternalAddress"; "ServerRun", "HTTPPort", "RTSPPort",
// "RTSPOverHTTP"; "DDNSEnable", "DDNSServer", "DDNSHost", "DDNSUID", "DDNSPWD", "CurrentIP",
// "DDNSTest".

#include "RecorderPage.h"

#include <cstdint>
#include <optional>
#include <string>

class CWndNvrEmbedded;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

namespace dud::devices {
class IpAddressEdit;
}

class VESSAMON_EXPORT CDlgSetupPageSystemSetting_Network : public dud::devices::RecorderPage {
public:
    explicit CDlgSetupPageSystemSetting_Network(CWndNvrEmbedded* pNvrEmbedded);
    ~CDlgSetupPageSystemSetting_Network() override;

    // Builds the controls, fills them when SystemXML and the systeminfo reply are both open, and
    // runs the enabling rules.
    void onInitDialog() override;
    // Writes the controls into SystemXML; false (nothing written) when it is not open.
    bool onApply() override;

private:
    void m_S_Build();
    void m_S_Fill();
    // Enabling rules, also run on a click of their check box.
    void OnDHCP();
    void OnDNSFromDHCP();
    void OnPPPoE();
    void OnUPnP();
    void OnTraversal();
    void OnServer();
    void OnDDNS();
    void OnDDNSTest();
    // The selected provider's text; the stored one when none is selected (empty when there is none).
    std::string m_F_s_DdnsServer() const;

    QCheckBox* m_pDHCP = nullptr;
    QLineEdit* m_pMAC = nullptr;
    dud::devices::IpAddressEdit* m_pIPAddress = nullptr;
    QPushButton* m_pAddressTest = nullptr;
    dud::devices::IpAddressEdit* m_pSubMask = nullptr;
    dud::devices::IpAddressEdit* m_pGateWay = nullptr;
    QCheckBox* m_pDNSFromDHCP = nullptr;
    dud::devices::IpAddressEdit* m_pPrimaryDNS = nullptr;
    dud::devices::IpAddressEdit* m_pSecondDNS = nullptr;
    QCheckBox* m_pPPPoE = nullptr;
    QLineEdit* m_pPPPoEUser = nullptr;
    QLineEdit* m_pPPPoEPassword = nullptr;
    QLineEdit* m_pPPPoEIP = nullptr;
    QLineEdit* m_pPPPoESubMask = nullptr;
    QLineEdit* m_pPPPoEGateway = nullptr;
    QLineEdit* m_pPPPoEStatus = nullptr;
    QCheckBox* m_pUPnP = nullptr;
    QLineEdit* m_pFriendlyName = nullptr;
    QCheckBox* m_pTraversal = nullptr;
    QLineEdit* m_pMinPort = nullptr;
    QLineEdit* m_pMaxPort = nullptr;
    QLineEdit* m_pExternalAddress = nullptr;
    QCheckBox* m_pServerRun = nullptr;
    QLineEdit* m_pHTTPPort = nullptr;
    QLineEdit* m_pRTSPPort = nullptr;
    QCheckBox* m_pRTSPOverHTTP = nullptr;
    QCheckBox* m_pDDNS = nullptr;
    QComboBox* m_pDDNSServer = nullptr;
    QLineEdit* m_pDDNSHost = nullptr;
    QLineEdit* m_pDDNSUID = nullptr;
    QLineEdit* m_pDDNSPWD = nullptr;
    QLineEdit* m_pCurrentIP = nullptr;
    QPushButton* m_pDDNSTest = nullptr;

    // The stored DDNS server as read at opening; written back when no entry is selected at Apply.
    std::optional<std::string> m_sStoredDdnsServer;
};
