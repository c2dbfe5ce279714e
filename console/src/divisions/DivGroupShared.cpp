#include "DivGroupShared.h"

#include "../ConsoleResources.h"
#include "../ConsoleTexts.h"

#include <consoleshared/CPreDef.h>
#include <devices/CBrandCatalogue.h>

#include <QIcon>
#include <QPushButton>

namespace dud::console::internal {

QStringList childKeys(const CXmlObj& doc, const std::string& path) {
    std::vector<std::string> children;
    if (doc.m_F_b_IsOpen())
        doc.m_F_n_GetChildKey(path, children);
    QStringList keys;
    for (const std::string& child : children)
        if (!child.empty() && child[0] != '#')
            keys << QString::fromStdString(child);
    return keys;
}

QPushButton* pictureButton(QWidget* parent, const char* id, const char* key, const char* defaultText, int picture) {
    initConsoleResources();
    auto* button = new QPushButton(QIcon(QString(":/console/%1.png").arg(picture)),
                                   ConsoleTexts::text(key, defaultText), parent);
    button->setObjectName(id);
    button->setAutoDefault(false);
    return button;
}

QString tableName(const char16_t (*table)[50], int size, int index) {
    return index >= 0 && index < size ? QString::fromUtf16(table[index]) : QString::number(index);
}

QString layoutName(int layout) {
    return tableName(CPreDef::s_sDivisionName, int(std::size(CPreDef::s_sDivisionName)), layout);
}

QString recorderTypeName(int type) {
    for (const stDef_NvrTypeInfo& info : CBrandCatalogue::vs_arNvrTypeInfo)
        if (info.m_nType == type)
            return QString::fromUtf8(info.m_sName.data(), qsizetype(info.m_sName.size()));
    return QString::number(type);
}

} // namespace dud::console::internal
