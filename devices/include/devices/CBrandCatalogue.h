#pragma once
// The brand and model catalogue: the camera families the system configures (vendor ids, labels,
// default accounts, known models), the recorder kinds, the KIRV service, the language files of the
// recorder setup pages and the style levels of a recorder's own monitor. The tables are constant
// and built at compile time; nothing in them changes at run time.
//
// Default passwords are not read from the tables: they are settings (store "Vessamon", group
// "DefaultPasswords") whose defaults are the table values; read them through the s_F_s_Get...
// functions. The KIRV service's host and port are settings too (group "KIRV"); no host is built in.

#include <devices/VessamonExport.h>

#include <array>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

// One model of a camera family. A default entry has two empty texts and zeros.
struct stDef_BrandModel {
    std::string_view m_sName{};
    std::string_view m_sExtra{};
    uint8_t m_nByte1 = 0;
    uint8_t m_nByte2 = 0;
    int32_t m_nValue = 0;
};

constexpr int32_t kBrandModelCount = 128;
using BrandModelTable = std::array<stDef_BrandModel, kBrandModelCount>;

// One camera family.
struct stDef_BrandInfo {
    int32_t m_nID = 0;                 // vendor id: the camera's VendorID, given to the camera factory
    std::string_view m_sBrand{};       // maker of the family's cameras
    std::string_view m_sLabel{};       // text of the camera page's vendor list
    std::string_view m_sText3{};       // no reader
    std::string_view m_sText4{};       // no reader
    std::string_view m_sDefUser{};     // default user name of the family's devices
    std::string_view m_sDefPassword{}; // the setting's default; read it with s_F_s_GetBrandPassword
    int32_t m_nKind = 0;               // 0, 1 or 2; no reader
    bool m_bListed = false;            // shown in the camera page's vendor list
    BrandModelTable m_arModels{};      // the known models first, then default entries
};

// One recorder kind.
struct stDef_NvrTypeInfo {
    std::string_view m_sName{};
    int32_t m_nType = 0;               // Type in system.xml: 0 PC recorder, 1 embedded recorder
    std::string_view m_sDefUser{};
    std::string_view m_sDefPassword{}; // the setting's default; read it with s_F_s_GetNvrTypePassword
    uint8_t m_nFlag = 0;
};

namespace dud::devices {
// The known models followed by default entries.
constexpr BrandModelTable brandModels(std::initializer_list<stDef_BrandModel> known) {
    BrandModelTable table{};
    size_t i = 0;
    for (const stDef_BrandModel& m : known)
        table[i++] = m;
    return table;
}
} // namespace dud::devices

class CBrandCatalogue {
public:

    static constexpr int32_t vs_nBrandCount = 11;
    static constexpr std::array<stDef_BrandInfo, vs_nBrandCount> vs_arBrandInfo = {{
        {8, "Vantrel", "Vantrel FT Series", "", "", "admin", "tessmor", 2, true,
         dud::devices::brandModels({{"VT-FT2100"}, {"VT-FT2110"}, {"VT-FT2200"}, {"VT-FT3100"}, {"VT-FT3110"}, {"VT-FT5200"}})},
        {9, "Vantrel", "Vantrel PX Series", "", "", "admin", "tessmor", 2, true,
         dud::devices::brandModels({{"VT-PX1200"}, {"VT-PX1300"}, {"VT-PX2100"}})},
        {7, "Vantrel", "Vantrel SM Series", "", "", "admin", "tessmor", 2, true, dud::devices::brandModels({{"VT-SM4100"}})},
        {6, "Vantrel", "Vantrel ZV Series", "", "", "admin", "tessmor", 2, true,
         dud::devices::brandModels({{"VT-ZV5110"}, {"VT-ZV5120"}, {"VT-ZV6210"}})},
        {10, "Vantrel", "Vantrel DC Series", "", "", "admin", "tessmor", 2, true, dud::devices::brandModels({{"VT-DC7100"}})},
        {0, "Vantrel", "Vantrel IP Camera V5", "", "", "admin", "tessmor", 0, true, {}},
        {2, "Vantrel", "Vantrel IP Camera V6", "", "", "admin", "tessmor", 0, true, {}},
        {4, "ONVIF", "ONVIF", "", "", "admin", "", 1, true, {}},
        {1, "Vantrel", "NVR", "", "", "admin", "tessmor", 0, false, {}},
        {3, "TP_LINK", "TP_LINK", "", "", "admin", "admin", 2, false,
         dud::devices::brandModels({{"TL-SC3171", "0"}, {"TL-SC3171G", "0"}})},
        {5, "AXIS", "AXIS", "", "", "root", "admin", 2, false, dud::devices::brandModels({{"P3301", "0", 1, 1}, {"P1347", "0"}})},
    }};

    static constexpr std::array<stDef_NvrTypeInfo, 2> vs_arNvrTypeInfo = {{
        {"Norvex HD", 0, "admin", "tessmor", 0},
        {"Keldrax", 1, "admin", "tessmor", 1},
    }};

    static constexpr std::string_view vs_sBrandWord = "Vantrel";
    static constexpr std::string_view vs_sKirvRequestPath = "kirv/request.php";
    static constexpr std::string_view vs_sKirvRegisterPath = "kirv/register.php";
    static constexpr std::string_view vs_sKirvUser = "";
    static constexpr std::string_view vs_sKirvPassword = "";
    static constexpr int32_t vs_nKirvDefaultPort = 80;
    // The two dynamic-DNS providers a recorder's DDNS entry names; neutral until the product
    // chooses them (settings "DDNS/Server1" and "DDNS/Server2").
    static constexpr std::array<std::string_view, 2> vs_arDdnsServerDefault = {"ddns1.example.com",
                                                                               "ddns2.example.com"};

    static constexpr std::string_view vs_sConsoleTitle = "Keldrax DUD";
    static constexpr std::string_view vs_sConsolePlayerTitle = "Keldrax DOZ Aredar";
    static constexpr std::string_view vs_sEmpty = "";
    static constexpr std::string_view vs_sConsoleDefUser = "admin";
    static constexpr std::string_view vs_sConsoleDefPassword = "tessmor"; // read with s_F_s_GetConsolePassword
    static constexpr std::string_view vs_sConsoleDefRights = "111111111";

    // Language files of the recorder setup pages by the console's language index.
    static constexpr std::array<std::string_view, 8> vs_arEnvrLanguage = {
        "lang_ENVR_cht.xml", "lang_ENVR_eng.xml", "", "", "", "", "", ""};
    // Style levels of a recorder's monitor; the index is the level sent to the recorder.
    static constexpr std::array<std::string_view, 4> vs_arUIStyle = {"Normal", "Simple", "Professional", "Advanced"};

    // The brand record of a vendor id; null for an id the table does not hold.
    static constexpr const stDef_BrandInfo* s_F_p_FindBrand(int32_t vendorId) {
        for (const stDef_BrandInfo& b : vs_arBrandInfo)
            if (b.m_nID == vendorId)
                return &b;
        return nullptr;
    }
    // The language file of a language index; empty outside 0-7.
    static constexpr std::string_view s_F_s_GetEnvrLanguage(int32_t index) {
        return index >= 0 && index < int32_t(vs_arEnvrLanguage.size()) ? vs_arEnvrLanguage[size_t(index)]
                                                                         : std::string_view{};
    }
    // The name of a style level; empty outside 0-3.
    static constexpr std::string_view s_F_s_GetUIStyle(int32_t level) {
        return level >= 0 && level < int32_t(vs_arUIStyle.size()) ? vs_arUIStyle[size_t(level)] : std::string_view{};
    }

    // Default passwords: the setting when present, else the table's value; "" for an unknown id
    // or type. Any thread.
    VESSAMON_EXPORT static std::string s_F_s_GetBrandPassword(int32_t vendorId);
    VESSAMON_EXPORT static std::string s_F_s_GetNvrTypePassword(int32_t type);
    VESSAMON_EXPORT static std::string s_F_s_GetConsolePassword();

    // The KIRV look-up service: host (empty until configured, and the look-up then fails) and
    // port (default 80; -1 when the setting is not a port 1-65535).
    VESSAMON_EXPORT static std::string s_F_s_GetKirvHost();
    VESSAMON_EXPORT static int32_t s_F_n_GetKirvPort();
    // The DDNS provider entry 0 or 1: the setting when present, else the default; "" outside.
    VESSAMON_EXPORT static std::string s_F_s_GetDdnsServer(int32_t index);
};
