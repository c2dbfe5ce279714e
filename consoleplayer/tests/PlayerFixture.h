/*
 * Builds a recorder configuration as one XML string and puts it in place of the configuration's
 * system.xml. The tests compare against its literal names, ports and camera counts, so a change to
 * an entry changes what they must expect. installPlayerSystemXml has to run before a target is
 * looked up, since it also drops the copy already in memory.
 */
#pragma once
// The system.xml the player tests read: PC and embedded recorders, one of an unknown type, one
// with an over-long user, one with 17 cameras, a group and a division.

#include <consoleshared/CEnvObj.h>
#include <consoleshared/CWinAES_DUD.h>

#include <common/CXmlObj.h>

#include <fstream>
#include <string>

namespace dud::test {

// Gaps in the entries are deliberate test input: C003 of N001 has no Enable, N003 has neither port
// nor password, and N006 has no HttpPort.
inline std::string playerSystemXml() {
    const auto enc = [](const char* plain) { return CWinAES_DUD::s_F_s_Encrypt(plain); };
    std::string cams17;
    // Pads the number to three digits, so 9 gives C009 and 16 gives C016; this holds up to 99.
    for (int i = 0; i < 17; ++i)
        cams17 += "<C" + std::string(i < 10 ? "00" : "0") + std::to_string(i) + " Enable=\"1\" Name=\"Lot " +
                  std::to_string(i) + "\"/>";
    return "<root><System Language=\"lang_eng.xml\"/><NVR>"
           "<N001 Type=\"0\" Name=\"Hall PC\" IP=\"127.0.0.1\" UID=\"admin\" PWD=\"" + enc("secret") +
           "\" PlayBackPort=\"9001\" HttpPort=\"81\" CamCount=\"4\">"
           "<C000 Enable=\"1\" Name=\"Cam A\"/><C001 Enable=\"0\" Name=\"Cam B\"/>"
           "<C002 Enable=\"1\" Name=\"Cam C\"/><C003 Name=\"Cam D\"/></N001>"
           "<N002 Type=\"1\" Name=\"Gate box\" IP=\"127.0.0.2\" UID=\"op\" PWD=\"" + enc("pw2") +
           "\" HttpPort=\"8080\" PlayBackPort=\"9002\" CamCount=\"2\">"
           "<C000 Enable=\"1\" Name=\"Gate 1\"/><C001 Enable=\"1\" Name=\"Gate 2\"/></N002>"
           "<N003 Type=\"0\" Name=\"Yard\" IP=\"127.0.0.3\" UID=\"u\" CamCount=\"1\"><C000 Enable=\"1\" Name=\"Yard 1\"/></N003>"
           "<N004 Type=\"7\" Name=\"Odd\" IP=\"127.0.0.4\" CamCount=\"1\"><C000 Enable=\"1\" Name=\"Odd 1\"/></N004>"
           "<N005 Type=\"0\" Name=\"Long\" IP=\"127.0.0.5\" UID=\"" + std::string(64, 'u') +
           "\" CamCount=\"2\"><C000 Enable=\"1\" Name=\"Long 1\"/><C001 Enable=\"1\" Name=\"Long 2\"/></N005>"
           "<N006 Type=\"1\" Name=\"Lot\" IP=\"127.0.0.6\" CamCount=\"17\">" + cams17 + "</N006>"
           "</NVR><Group><G001 Name=\"Lobby\"><M000 NVR=\"2\" Cam=\"1\"/><M001 NVR=\"1\" Cam=\"1\"/></G001></Group>"
           "<Division><D002 Name=\"North\"><X NVR=\"4\" Cam=\"0\"/><Y NVR=\"3\" Cam=\"0\"/></D002></Division></root>";
}

// Writes the fixture as the configuration's system.xml and makes the environment load it again.
inline void installPlayerSystemXml() {
    // The temporary stream is destroyed at the end of this statement, so the file is complete on
    // disk before the copy in memory is closed.
    std::ofstream(CAppEnv::s_objEnv.m_F_s_GetConfigFolder() + "system.xml", std::ios::binary) << playerSystemXml();
    auto lock = CAppEnv::s_objEnv.m_F_o_LockSysXml();
    CAppEnv::s_objEnv.m_F_p_GetMemSysXML()->m_F_b_Close();
}

} // namespace dud::test
