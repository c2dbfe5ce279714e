#pragma once
// The console's command ids (menus, tool bars, the recorder pane), as its language files and
// saved settings know them.

namespace dud::console::cmd {

// Main menus.
constexpr int kDivisionFirst = 1510;     // 1510-1516: layouts 0-6
constexpr int kDivisionLast = 1516;
constexpr int kFullScreen = 1530;
constexpr int kLogin = 1535;
constexpr int kSystemBackup = 1536;
constexpr int kSystemRestore = 1537;
constexpr int kUserManagement = 1538;
constexpr int kView = 1539;
constexpr int kExit = 1540;
constexpr int kLanguageFirst = 1555;     // 1555-1562: CPreDef::s_sLanguage 0-7
constexpr int kLanguageLast = 1562;
constexpr int kConnectNvr = 1670;
constexpr int kConnectDivision = 1671;
constexpr int kConnectGroup = 1672;
constexpr int kDisconnect = 1673;
constexpr int kScreenFirst = 1680;       // 1680-1689: monitors 0-9 (1690 kept for the panes)
constexpr int kScreenLast = 1690;
constexpr int kPlaybackNvr = 1695;
constexpr int kPlaybackDivision = 1696;
constexpr int kPlaybackGroup = 1697;
constexpr int kNvrManagement = 1700;
constexpr int kNvrSetting = 1701;
constexpr int kNvrRemoteUI = 1702;
constexpr int kNvrAdvanced = 1703;
constexpr int kDivisionManagement = 1705;
constexpr int kDivisionSetting = 1706;
constexpr int kGroupManagement = 1710;
constexpr int kGroupSetting = 1711;
constexpr int kEMap = 1715;
constexpr int kEMapSetting = 1716;
constexpr int kAbout = 2710;
constexpr int kStyleFirst = 215;         // 215-218: blue, black, silver, aqua
constexpr int kStyleLast = 218;
constexpr int kStyleDefault = 217;
constexpr int kToolLayoutFirst = 32793;  // 32793-32799: layouts 0-6
constexpr int kToolLayoutLast = 32799;
constexpr int kToolFullScreen = 32800;
constexpr int kToolSnapshot = 32801;

// The recorder pane.
constexpr int kPaneNvrSetting = 1600;
constexpr int kPaneRemoteUI = 1601;
constexpr int kPaneAdvanced = 1602;
constexpr int kPaneConnect = 1603;
constexpr int kPaneDisconnect = 1604;
constexpr int kPanePlayback = 1605;
constexpr int kPaneRemoteSetting = 1606;   // the recorder object's own remote setup menu
constexpr int kPaneScreenFirst = 1650;   // 1650-1660: monitors 0-10
constexpr int kPaneScreenLast = 1660;
constexpr int kPaneNvrManagement = 32782;
constexpr int kSortFirst = 32820;        // 32820-32825
constexpr int kSortLast = 32825;

// Rights: characters of the shared system record's rights text.
enum Right { kRightLive = 0, kRightPlayback, kRightEMap, kRightNvrSetting, kRightDivisionSetting, kRightGroupSetting,
             kRightSystemSetting, kRightEMapSetting, kRightDivisionSwitch };

} // namespace dud::console::cmd

namespace dud::console::cmd {

// The division pane.
constexpr int kDivPaneSetting = 2100;
constexpr int kDivPaneConnect = 2101;
constexpr int kDivPaneDisconnect = 2102;
constexpr int kDivPanePlayback = 2103;
constexpr int kDivPaneScreenFirst = 2150;  // 2150-2160: monitors 0-10
constexpr int kDivPaneScreenLast = 2160;
constexpr int kPaneDivisionManagement = 32774;

// The group pane.
constexpr int kGroupPaneSetting = 1800;
constexpr int kGroupPaneConnect = 1801;
constexpr int kGroupPaneDisconnect = 1802;
constexpr int kGroupPanePlayback = 1803;
constexpr int kGroupPaneScreenFirst = 1850; // 1850-1860: monitors 0-10
constexpr int kGroupPaneScreenLast = 1860;
constexpr int kPaneGroupManagement = 32772;

} // namespace dud::console::cmd
