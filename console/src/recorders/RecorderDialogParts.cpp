/*
 * Helpers without state of their own that turn document content, table entries and typed text into
 * what the recorder dialogs show, and build the widgets they have in common. Key functions read a
 * CXmlObj and return plain strings; the widget functions work on objects the caller passes in or
 * parents.
 */
#include "RecorderDialogParts.h"

#include "../ConsoleResources.h"
#include "../ConsoleTexts.h"

#include <console/SystemXml.h>
#include <controls/CListCtrlEx.h>
#include <devices/CBrandCatalogue.h>
#include <platform/LeadingNumber.h>

#include <QDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QPushButton>
#include <QVBoxLayout>

namespace dud::console {

namespace {

const std::string kRecorders = "/root/NVR";

} // namespace

// A negative number means no key is free and becomes the empty string; 7 becomes "N007".
std::string newRecorderKey(const CXmlObj& document)
{
    const int number = newRecordNumber(document, kRecorders, kMaxRecorders);
    return number < 0 ? std::string() : QString::asprintf("N%03d", number).toStdString();
}

QStringList childKeys(const CXmlObj& document, const std::string& path)
{
    std::vector<std::string> children;
    if (document.m_F_b_IsOpen())
        document.m_F_n_GetChildKey(path, children);
    QStringList keys;
    // Names that start with '#' belong to nodes that are not elements, so they are no keys.
    for (const std::string& child : children)
        if (!child.empty() && child[0] != '#')
            keys << QString::fromStdString(child);
    return keys;
}

QStringList recorderKeys(const CXmlObj& document) { return childKeys(document, kRecorders); }

void insertColumns(CListCtrlEx& list, std::span<const ListColumn> columns)
{
    for (int i = 0; i < int(columns.size()); ++i) {
        // The least width applies to the whole header, so it is lowered before the column goes in.
        // With widths 20 and 120 it drops from 26 to 20 and the wide column is unaffected.
        const ListColumn& c = columns[i];
        // The style's least section width (26 px here) would widen the narrow check-box column.
        if (c.width > 0 && c.width < list.header()->minimumSectionSize())
            list.header()->setMinimumSectionSize(c.width);
        list.InsertColumn(i, c.key ? ConsoleTexts::text(c.key, c.defaultText) : QString(), 0, c.width);
    }
}

QPushButton* pictureButton(QWidget* parent, const char* id, const char* key, const char* defaultText, int picture,
                           FocusedEnter enter)
{
    // The ":/console/" path below is found only once the resources are registered.
    initConsoleResources();
    auto* button = new QPushButton(QIcon(QString(":/console/%1.png").arg(picture)),
                                   ConsoleTexts::text(key, defaultText), parent);
    button->setObjectName(id);
    // Qt makes push buttons in a dialog auto-default, and a focused one would take Enter.
    if (enter == FocusedEnter::Ignored)
        button->setAutoDefault(false);
    return button;
}

void layOutListDialog(QDialog* dialog, QGroupBox* group, QWidget* list, QLayout* tools, QPushButton* ok,
                      QPushButton* cancel)
{
    // Passing the parent installs the layout at once, so neither the group nor the dialog may have
    // one already. The stretch of 1 gives spare height to the list.
    auto* groupLayout = new QVBoxLayout(group);
    groupLayout->addWidget(list, 1);
    groupLayout->addLayout(tools);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    bottom->addWidget(ok);
    bottom->addWidget(cancel);
    auto* layout = new QVBoxLayout(dialog);
    layout->addWidget(group, 1);
    layout->addLayout(bottom);
}

QString tableName(const char16_t (*table)[CPreDef::vs_nRowChars], int size, int index)
{
    // fromUtf16 reads up to a null character, so each row must end with one inside its
    // vs_nRowChars.
    return index >= 0 && index < size ? QString::fromUtf16(table[index]) : QString::number(index);
}

QString recorderTypeName(int type)
{
    // The first entry with this type wins.
    for (const stDef_NvrTypeInfo& info : CBrandCatalogue::vs_arNvrTypeInfo)
        if (info.m_nType == type)
            return QString::fromUtf8(info.m_sName.data(), qsizetype(info.m_sName.size()));
    return QString::number(type);
}

int leadingNumber(const QString& text)
{
    return dud::platform::leadingInt(text.toStdString());
}

} // namespace dud::console
