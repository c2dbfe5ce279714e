#include "DivGroupShared.h"

#include "../ConsoleResources.h"
#include "../ConsoleTexts.h"

#include <consoleshared/CPreDef.h>
#include <devices/CBrandCatalogue.h>

#include <QIcon>
#include <QPushButton>

namespace dud::console::internal {

QPushButton* pictureButton(QWidget* parent, const char* id, const char* key, const char* defaultText, int picture) {
    QPushButton* button = dud::console::pictureButton(parent, id, ConsoleTexts::text(key, defaultText), picture);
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
