#include <devices/CBrandCatalogue.h>

#include <platform/SettingsStore.h>

#include <gtest/gtest.h>

#include <vector>

namespace {

struct BrandRow {
    int32_t id;
    const char* brand;
    const char* user;
    const char* password;
    int32_t kind;
    bool listed;
    size_t models;
};

size_t modelCount(const stDef_BrandInfo& b) {
    size_t n = 0;
    while (n < b.m_arModels.size() && !b.m_arModels[n].m_sName.empty())
        ++n;
    return n;
}

} // namespace

TEST(CBrandCatalogue, BrandTableHoldsTheElevenFamiliesInOrder) {
    const BrandRow rows[] = {
        {8, "Vantrel", "admin", "tessmor", 2, true, 6},  {9, "Vantrel", "admin", "tessmor", 2, true, 3},
        {7, "Vantrel", "admin", "tessmor", 2, true, 1},  {6, "Vantrel", "admin", "tessmor", 2, true, 3},
        {10, "Vantrel", "admin", "tessmor", 2, true, 1}, {0, "Vantrel", "admin", "tessmor", 0, true, 0},
        {2, "Vantrel", "admin", "tessmor", 0, true, 0},  {4, "ONVIF", "admin", "", 1, true, 0},
        {1, "Vantrel", "admin", "tessmor", 0, false, 0}, {3, "TP_LINK", "admin", "admin", 2, false, 2},
        {5, "AXIS", "root", "admin", 2, false, 2},
    };
    ASSERT_EQ(CBrandCatalogue::vs_arBrandInfo.size(), std::size(rows));
    for (size_t i = 0; i < std::size(rows); ++i) {
        const stDef_BrandInfo& b = CBrandCatalogue::vs_arBrandInfo[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(b.m_nID, rows[i].id);
        EXPECT_EQ(b.m_sBrand, rows[i].brand);
        EXPECT_EQ(b.m_sDefUser, rows[i].user);
        EXPECT_EQ(b.m_sDefPassword, rows[i].password);
        EXPECT_EQ(b.m_nKind, rows[i].kind);
        EXPECT_EQ(b.m_bListed, rows[i].listed);
        EXPECT_EQ(modelCount(b), rows[i].models);
        EXPECT_FALSE(b.m_sLabel.empty());
        // Every entry after the known models is a default one.
        for (size_t m = modelCount(b); m < b.m_arModels.size(); ++m) {
            const stDef_BrandModel& e = b.m_arModels[m];
            ASSERT_TRUE(e.m_sName.empty() && e.m_sExtra.empty() && e.m_nByte1 == 0 && e.m_nByte2 == 0 && e.m_nValue == 0);
        }
    }
    // The brand's own lines carry plain models; the two other makers carry the listed ones.
    for (size_t i = 0; i < 5; ++i)
        for (size_t m = 0; m < rows[i].models; ++m) {
            const stDef_BrandModel& e = CBrandCatalogue::vs_arBrandInfo[i].m_arModels[m];
            EXPECT_TRUE(e.m_sExtra.empty() && e.m_nByte1 == 0 && e.m_nByte2 == 0 && e.m_nValue == 0);
        }
    const auto& tp = CBrandCatalogue::vs_arBrandInfo[9].m_arModels;
    EXPECT_EQ(tp[0].m_sName, "TL-SC3171");
    EXPECT_EQ(tp[0].m_sExtra, "0");
    EXPECT_EQ(tp[1].m_sName, "TL-SC3171G");
    EXPECT_EQ(tp[1].m_sExtra, "0");
    const auto& axis = CBrandCatalogue::vs_arBrandInfo[10].m_arModels;
    EXPECT_EQ(axis[0].m_sName, "P3301");
    EXPECT_EQ(axis[0].m_sExtra, "0");
    EXPECT_EQ(axis[0].m_nByte1, 1);
    EXPECT_EQ(axis[0].m_nByte2, 1);
    EXPECT_EQ(axis[1].m_sName, "P1347");
    EXPECT_EQ(axis[1].m_nByte1, 0);
    EXPECT_EQ(CBrandCatalogue::vs_arBrandInfo[7].m_sLabel, "ONVIF");
    EXPECT_EQ(CBrandCatalogue::vs_arBrandInfo[8].m_sLabel, "NVR");
}

TEST(CBrandCatalogue, VendorListIsTheEightListedRecordsInTableOrder) {
    std::vector<int32_t> ids;
    std::vector<std::string_view> labels;
    for (const stDef_BrandInfo& b : CBrandCatalogue::vs_arBrandInfo)
        if (b.m_bListed) {
            ids.push_back(b.m_nID);
            labels.push_back(b.m_sLabel);
        }
    EXPECT_EQ(ids, (std::vector<int32_t>{8, 9, 7, 6, 10, 0, 2, 4}));
    EXPECT_EQ(labels.back(), "ONVIF");
    for (int32_t unlisted : {1, 3, 5}) {
        ASSERT_NE(CBrandCatalogue::s_F_p_FindBrand(unlisted), nullptr);
        EXPECT_FALSE(CBrandCatalogue::s_F_p_FindBrand(unlisted)->m_bListed);
    }
    EXPECT_EQ(CBrandCatalogue::s_F_p_FindBrand(11), nullptr);
    EXPECT_EQ(CBrandCatalogue::s_F_p_FindBrand(-1), nullptr);
}

TEST(CBrandCatalogue, RecorderKindsConstantsAndSmallTables) {
    const auto& t = CBrandCatalogue::vs_arNvrTypeInfo;
    EXPECT_EQ(t[0].m_sName, "Norvex HD");
    EXPECT_EQ(t[0].m_nType, 0);
    EXPECT_EQ(t[0].m_sDefUser, "admin");
    EXPECT_EQ(t[0].m_sDefPassword, "tessmor");
    EXPECT_EQ(t[0].m_nFlag, 0);
    EXPECT_EQ(t[1].m_sName, "Keldrax");
    EXPECT_EQ(t[1].m_nType, 1);
    EXPECT_EQ(t[1].m_nFlag, 1);

    EXPECT_EQ(CBrandCatalogue::vs_sKirvRequestPath, "kirv/request.php");
    EXPECT_EQ(CBrandCatalogue::vs_sKirvRegisterPath, "kirv/register.php");
    EXPECT_TRUE(CBrandCatalogue::vs_sKirvUser.empty());
    EXPECT_TRUE(CBrandCatalogue::vs_sKirvPassword.empty());
    EXPECT_EQ(CBrandCatalogue::vs_sBrandWord, "Vantrel");
    EXPECT_EQ(CBrandCatalogue::vs_sConsoleTitle, "Keldrax DUD");
    EXPECT_EQ(CBrandCatalogue::vs_sConsolePlayerTitle, "Keldrax DOZ Aredar");
    EXPECT_EQ(CBrandCatalogue::vs_sConsoleDefRights, "111111111");

    struct Lang { int32_t index; const char* file; };
    for (const Lang& l : {Lang{0, "lang_ENVR_cht.xml"}, Lang{1, "lang_ENVR_eng.xml"}, Lang{3, ""}, Lang{7, ""},
                          Lang{8, ""}, Lang{-1, ""}})
        EXPECT_EQ(CBrandCatalogue::s_F_s_GetEnvrLanguage(l.index), l.file) << l.index;
    struct Style { int32_t level; const char* name; };
    for (const Style& s : {Style{0, "Normal"}, Style{1, "Simple"}, Style{2, "Professional"}, Style{3, "Advanced"},
                           Style{4, ""}, Style{-1, ""}})
        EXPECT_EQ(CBrandCatalogue::s_F_s_GetUIStyle(s.level), s.name) << s.level;
}

TEST(CBrandCatalogue, DefaultPasswordsAreSettingsWithTheBuiltInDefaults) {
    EXPECT_EQ(CBrandCatalogue::s_F_s_GetBrandPassword(8), "tessmor");
    EXPECT_EQ(CBrandCatalogue::s_F_s_GetBrandPassword(4), "");
    EXPECT_EQ(CBrandCatalogue::s_F_s_GetBrandPassword(5), "admin");
    EXPECT_EQ(CBrandCatalogue::s_F_s_GetBrandPassword(42), "");
    EXPECT_EQ(CBrandCatalogue::s_F_s_GetNvrTypePassword(1), "tessmor");
    EXPECT_EQ(CBrandCatalogue::s_F_s_GetNvrTypePassword(2), "");
    EXPECT_EQ(CBrandCatalogue::s_F_s_GetConsolePassword(), "tessmor");

    dud::platform::SettingsStore store("Vessamon");
    ASSERT_TRUE(store.setValue("DefaultPasswords", "Brand8", "changed8"));
    ASSERT_TRUE(store.setValue("DefaultPasswords", "NvrType1", "changedNvr"));
    ASSERT_TRUE(store.setValue("DefaultPasswords", "Console", "changedConsole"));
    EXPECT_EQ(CBrandCatalogue::s_F_s_GetBrandPassword(8), "changed8");
    EXPECT_EQ(CBrandCatalogue::s_F_s_GetBrandPassword(9), "tessmor");
    EXPECT_EQ(CBrandCatalogue::s_F_s_GetNvrTypePassword(1), "changedNvr");
    EXPECT_EQ(CBrandCatalogue::s_F_s_GetConsolePassword(), "changedConsole");
}

TEST(CBrandCatalogue, KirvServiceIsASettingWithNoBuiltInHost) {
    EXPECT_EQ(CBrandCatalogue::s_F_s_GetKirvHost(), "");
    EXPECT_EQ(CBrandCatalogue::s_F_n_GetKirvPort(), 80);
    dud::platform::SettingsStore store("Vessamon");
    ASSERT_TRUE(store.setValue("KIRV", "Host", "kirv.example.net"));
    EXPECT_EQ(CBrandCatalogue::s_F_s_GetKirvHost(), "kirv.example.net");
    struct Port { const char* text; int32_t port; };
    for (const Port& p : {Port{"8080", 8080}, Port{"1", 1}, Port{"65535", 65535}, Port{"0", -1}, Port{"65536", -1},
                          Port{"-5", -1}, Port{"eighty", -1}}) {
        ASSERT_TRUE(store.setValue("KIRV", "Port", p.text));
        EXPECT_EQ(CBrandCatalogue::s_F_n_GetKirvPort(), p.port) << p.text;
    }
}

TEST(CBrandCatalogue, DdnsProvidersAreSettingsWithNeutralDefaults) {
    EXPECT_EQ(CBrandCatalogue::s_F_s_GetDdnsServer(0), "ddns1.example.com");
    EXPECT_EQ(CBrandCatalogue::s_F_s_GetDdnsServer(1), "ddns2.example.com");
    EXPECT_EQ(CBrandCatalogue::s_F_s_GetDdnsServer(2), "");
    EXPECT_EQ(CBrandCatalogue::s_F_s_GetDdnsServer(-1), "");
    dud::platform::SettingsStore store("Vessamon");
    ASSERT_TRUE(store.setValue("DDNS", "Server2", "members.provider.example"));
    EXPECT_EQ(CBrandCatalogue::s_F_s_GetDdnsServer(1), "members.provider.example");
    EXPECT_EQ(CBrandCatalogue::s_F_s_GetDdnsServer(0), "ddns1.example.com");
    store.remove("DDNS", "Server2");
}
