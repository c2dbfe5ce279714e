#include <devices/CBrandCatalogue.h>

#include <platform/SettingsStore.h>

namespace {

constexpr char kStore[] = "Vessamon";
constexpr char kPasswordGroup[] = "DefaultPasswords";
constexpr char kKirvGroup[] = "KIRV";
constexpr char kDdnsGroup[] = "DDNS";

std::string settingText(const char* group, const QString& name, std::string_view defaultText) {
    const dud::platform::SettingsStore store(kStore);
    return store.value(group, name, QString::fromUtf8(defaultText.data(), qsizetype(defaultText.size())))
        .toString()
        .toStdString();
}

} // namespace

std::string CBrandCatalogue::s_F_s_GetBrandPassword(int32_t vendorId) {
    const stDef_BrandInfo* brand = s_F_p_FindBrand(vendorId);
    return brand ? settingText(kPasswordGroup, QStringLiteral("Brand%1").arg(vendorId), brand->m_sDefPassword)
                 : std::string();
}

std::string CBrandCatalogue::s_F_s_GetNvrTypePassword(int32_t type) {
    for (const stDef_NvrTypeInfo& t : vs_arNvrTypeInfo)
        if (t.m_nType == type)
            return settingText(kPasswordGroup, QStringLiteral("NvrType%1").arg(type), t.m_sDefPassword);
    return {};
}

std::string CBrandCatalogue::s_F_s_GetConsolePassword() {
    return settingText(kPasswordGroup, QStringLiteral("Console"), vs_sConsoleDefPassword);
}

std::string CBrandCatalogue::s_F_s_GetKirvHost() {
    return settingText(kKirvGroup, QStringLiteral("Host"), "");
}

int32_t CBrandCatalogue::s_F_n_GetKirvPort() {
    const dud::platform::SettingsStore store(kStore);
    bool ok = false;
    const int port = store.value(kKirvGroup, "Port", vs_nKirvDefaultPort).toInt(&ok);
    return ok && port >= 1 && port <= 65535 ? port : -1;
}

std::string CBrandCatalogue::s_F_s_GetDdnsServer(int32_t index) {
    if (index < 0 || index >= int32_t(vs_arDdnsServerDefault.size()))
        return {};
    return settingText(kDdnsGroup, QStringLiteral("Server%1").arg(index + 1), vs_arDdnsServerDefault[size_t(index)]);
}
