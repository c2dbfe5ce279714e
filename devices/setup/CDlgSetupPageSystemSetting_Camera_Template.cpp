/*
 * Lets the user edit the stream settings and login kept as a template. The public members are the
 * exchange with the caller: the first exec() loads them into the controls, and OnOK() writes the
 * controls back before accepting. Most settings travel as list indexes, not as the texts shown, so
 * the order of the lists is part of their meaning. Rate control alone is shifted by one, and it
 * decides whether Quality can be edited.
 */
#include "CDlgSetupPageSystemSetting_Camera_Template.h"

#include "SetupTexts.h"
#include "SetupWidgets.h"

#include <devices/CWndNvrEmbedded.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QVBoxLayout>

using dud::devices::named;
using dud::devices::setupLabel;
using dud::devices::setupText;

namespace {
constexpr int32_t kQualitySteps = 100;
}

CDlgSetupPageSystemSetting_Camera_Template::CDlgSetupPageSystemSetting_Camera_Template(QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("CDlgSetupPageSystemSetting_Camera_Template"));
}

CDlgSetupPageSystemSetting_Camera_Template::~CDlgSetupPageSystemSetting_Camera_Template() = default;

void CDlgSetupPageSystemSetting_Camera_Template::s_S_FillResolution(QComboBox* combo) {
    // The position is the stored value (0 "MAX", 3 "2M"); inserting or reordering an entry would
    // change what saved numbers mean.
    for (const char* text : {"MAX", "5M", "3M", "2M", "1.3M", "VGA"})
        combo->addItem(QString::fromLatin1(text));
}

void CDlgSetupPageSystemSetting_Camera_Template::s_S_FillFPS(QComboBox* combo) {
    for (const char* text : {"MAX", "5", "10", "15", "20", "25", "30"})
        combo->addItem(QString::fromLatin1(text));
}

int CDlgSetupPageSystemSetting_Camera_Template::exec() {
    // Members changed after the first run no longer reach the controls, which keep what they last
    // showed, even after Cancel.
    if (!m_bInitialised) {
        m_bInitialised = true;
        OnInitDialog();
    }
    return QDialog::exec();
}

void CDlgSetupPageSystemSetting_Camera_Template::OnInitDialog() {
    const CWndNvrEmbedded* nvr = m_pNvrEmbedded;
    auto* group = named(new QGroupBox(setupText(nvr, "TemplateSetting", "Template Setting"), this), "GroupTemplate");
    auto* form = new QFormLayout(group);
    m_pResolution = named(new QComboBox(group), "Resolution");
    s_S_FillResolution(m_pResolution);
    m_pResolution->setCurrentIndex(m_nResolution);
    m_pFPS = named(new QComboBox(group), "FPS");
    s_S_FillFPS(m_pFPS);
    m_pFPS->setCurrentIndex(m_nFPS);
    m_pRateControl = named(new QComboBox(group), "RateControl");
    m_pRateControl->addItem(QStringLiteral("CBR"));
    m_pRateControl->addItem(QStringLiteral("EVBR"));
    // Stored 1 and 2 become index 0 and 1; 0 selects index 1, EVBR.
    m_pRateControl->setCurrentIndex(m_nRateCtrl == 0 ? 1 : m_nRateCtrl - 1);
    m_pQuality = named(new QComboBox(group), "Quality");
    // Counts down, so the index is 100 minus the quality: "75" stands at index 25.
    for (int32_t q = kQualitySteps; q >= 1; --q)
        m_pQuality->addItem(QString::number(q));
    // An index outside the list (a stored Quality of 0 gives 100) selects nothing.
    m_pQuality->setCurrentIndex(m_nQuality >= 0 && m_nQuality < kQualitySteps ? m_nQuality : -1);
    // Set by hand because the change handler is connected only further down, after the lists are
    // filled.
    m_pQuality->setEnabled(m_nRateCtrl != 1);
    m_pAccount = named(new QLineEdit(m_strAccount, group), "Account");
    m_pPassword = named(new QLineEdit(group), "Password");
    m_pPassword->setEchoMode(QLineEdit::Password);
    m_pPassword->setText(m_strPassword);
    m_pShowPassword = named(new QCheckBox(setupText(nvr, "ShowPassword", "Show Password"), group), "ShowPassword");

    setWindowTitle(setupText(nvr, "TemplateSetting", "Template Setting"));
    form->addRow(setupLabel(nvr, "Resolution", "Resolution"), m_pResolution);
    form->addRow(setupLabel(nvr, "FPS", "FPS"), m_pFPS);
    form->addRow(setupLabel(nvr, "RateControl", "Rate Control"), m_pRateControl);
    form->addRow(setupLabel(nvr, "Quality", "Quality"), m_pQuality);
    form->addRow(setupLabel(nvr, "Account", "Account"), m_pAccount);
    form->addRow(setupLabel(nvr, "Password", "Password"), m_pPassword);
    form->addRow(QString(), m_pShowPassword);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addLayout(dud::devices::okCancelRow(this, nvr, [this] { OnOK(); }));
    connect(m_pRateControl, &QComboBox::currentIndexChanged, this, [this] { OnRateControlChanged(); });
    connect(m_pShowPassword, &QCheckBox::clicked, this, [this] { OnShowPassword(); });
}

void CDlgSetupPageSystemSetting_Camera_Template::OnRateControlChanged() {
    // Index 0 is CBR and -1 is no selection; both disable Quality.
    m_pQuality->setEnabled(m_pRateControl->currentIndex() > 0);
}

void CDlgSetupPageSystemSetting_Camera_Template::OnShowPassword() {
    dud::devices::showPassword(m_pPassword, m_pShowPassword);
}

void CDlgSetupPageSystemSetting_Camera_Template::OnOK() {
    m_nResolution = m_pResolution->currentIndex();
    m_nFPS = m_pFPS->currentIndex();
    // Reverses the shift made on opening, so a stored 0 that opened on EVBR comes back as 2.
    m_nRateCtrl = m_pRateControl->currentIndex() + 1;
    m_nQuality = m_pQuality->currentIndex();
    m_strAccount = m_pAccount->text();
    m_strPassword = m_pPassword->text();
    accept();
}
