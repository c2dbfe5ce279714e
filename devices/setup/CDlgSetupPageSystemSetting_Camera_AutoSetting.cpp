/*
 * Asks for three search filters and hands them back through public members. The first exec()
 * builds the controls, so m_pNvrEmbedded has to be set before it for the texts. OnOK() copies the
 * fields into m_strModel, m_strIP and m_strMAC and then accepts; on Cancel these members keep
 * their former values.
 */
#include "CDlgSetupPageSystemSetting_Camera_AutoSetting.h"

#include "SetupTexts.h"
#include "SetupWidgets.h"

#include <devices/CWndNvrEmbedded.h>

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QStringList>
#include <QVBoxLayout>

using dud::devices::named;
using dud::devices::setupLabel;
using dud::devices::setupText;

CDlgSetupPageSystemSetting_Camera_AutoSetting::CDlgSetupPageSystemSetting_Camera_AutoSetting(QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("CDlgSetupPageSystemSetting_Camera_AutoSetting"));
}

CDlgSetupPageSystemSetting_Camera_AutoSetting::~CDlgSetupPageSystemSetting_Camera_AutoSetting() = default;

QString CDlgSetupPageSystemSetting_Camera_AutoSetting::s_F_s_AddressFilter(const QString& address) {
    const QStringList parts = address.split(QLatin1Char('.'));
    for (qsizetype last = parts.size() - 1; last >= 0; --last)
        if (parts[last].toInt() != 0)
            return parts.mid(0, last + 1).join(QLatin1Char('.'));
    return address;
}

int CDlgSetupPageSystemSetting_Camera_AutoSetting::exec() {
    // A second run on the same object keeps the controls and the text typed before.
    if (!m_bInitialised) {
        m_bInitialised = true;
        OnInitDialog();
    }
    return QDialog::exec();
}

void CDlgSetupPageSystemSetting_Camera_AutoSetting::OnInitDialog() {
    const CWndNvrEmbedded* nvr = m_pNvrEmbedded;
    const QString title = setupText(nvr, "AutoSetting", "Auto Setting");
    setWindowTitle(title);
    auto* group = named(new QGroupBox(title + QStringLiteral(" : "), this), "GroupAutoSetting");
    auto* form = new QFormLayout(group);
    m_pModel = named(new QLineEdit(group), "Model");
    m_pIP = named(new dud::devices::IpAddressEdit(group), "IP");
    m_pMAC = named(new QLineEdit(group), "MAC");
    form->addRow(setupLabel(nvr, "ModelName", "Model"), m_pModel);
    form->addRow(setupLabel(nvr, "IP", "IP"), m_pIP);
    form->addRow(setupLabel(nvr, "MAC", "MAC"), m_pMAC);
    auto* note = named(
        new QLabel(setupText(nvr, "AutoSettingText", "Please Input Search Parameter Or Empty To Search Camera"), this),
        "Note");
    note->setWordWrap(true);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addWidget(note);
    layout->addLayout(dud::devices::okCancelRow(this, nvr, [this] { OnOK(); }));
}

void CDlgSetupPageSystemSetting_Camera_AutoSetting::OnOK() {
    // Capitals, because the search compares these filters with found values it has also put into
    // capitals.
    m_strModel = m_pModel->text().toUpper();
    m_strIP = s_F_s_AddressFilter(m_pIP->address()).toUpper();
    m_strMAC = m_pMAC->text().toUpper();
    accept();
}
