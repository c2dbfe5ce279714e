/*
 * Edits the recorder's notification settings for SMTP, HTTP, FTP and TCP. Building the controls
 * also fills a table, m_vFields, whose records tie a control to the element and attribute it
 * stands for and to the way its value is converted. Loading and applying are loops over that
 * table, so a new setting normally needs just one more line in m_S_BuildControls. The table has to
 * be built before either loop runs, which onInitDialog ensures. The boxes that show a password are
 * kept out of the table and are therefore neither loaded nor saved.
 */
#include "CDlgSetupPageSystemSetting_Nofity.h"

#include "SetupTexts.h"
#include "SetupWidgets.h"

#include <devices/CWndNvrEmbedded.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using dud::devices::setupLabel;
using dud::devices::setupText;

namespace {

constexpr char kSmtp[] = "/root/system/Notification/SMTP";
constexpr char kHttp[] = "/root/system/Notification/HTTP";
constexpr char kFtp[] = "/root/system/Notification/FTP";
constexpr char kTcp[] = "/root/system/Notification/TCP";

} // namespace

CDlgSetupPageSystemSetting_Nofity::CDlgSetupPageSystemSetting_Nofity(CWndNvrEmbedded* pNvrEmbedded)
    : RecorderPage(pNvrEmbedded, "CDlgSetupPageSystemSetting_Nofity") {}

CDlgSetupPageSystemSetting_Nofity::~CDlgSetupPageSystemSetting_Nofity() = default;

// Fetched anew by both users instead of being kept, and null is a normal result that both of them
// handle.
CXmlObj* CDlgSetupPageSystemSetting_Nofity::m_F_p_Doc() const {
    return openDocument(&CWndNvrEmbedded::m_F_p_GetSystemXml);
}

// The lambdas share frame and form: beginFrame replaces both, and the helpers after it add to
// whichever group was begun last. A beginFrame call must come before the first field, as both
// pointers start out null.
void CDlgSetupPageSystemSetting_Nofity::m_S_BuildControls() {
    const CWndNvrEmbedded* nvr = m_pNvrEmbedded;
    QGroupBox* frame = nullptr;
    QFormLayout* form = nullptr;
    auto beginFrame = [&](const char* key, const char* text, const char* name) {
        frame = new QGroupBox(setupText(nvr, key, text), this);
        frame->setObjectName(QString::fromLatin1(name));
        form = new QFormLayout(frame);
        return frame;
    };
    // Names the label after its control, for example "LabelSmtpPort" for "SmtpPort". The control's
    // object name must therefore be set before this is called.
    auto row = [&](const char* key, const char* text, QWidget* control) {
        auto* label = new QLabel(setupLabel(nvr, key, text), frame);
        label->setObjectName(QStringLiteral("Label") + control->objectName());
        form->addRow(label, control);
    };
    // The element and attr pointers go into the table as given; the calls below pass constants and
    // literals, which outlive the page. The edit is returned so that the password fields can be
    // remembered for their show boxes.
    auto edit = [&](const char* element, const char* attr, const char* name, const char* key, const char* text,
                    bool masked = false) {
        auto* e = new QLineEdit(frame);
        e->setObjectName(QString::fromLatin1(name));
        if (masked)
            e->setEchoMode(QLineEdit::Password);
        row(key, text, e);
        m_vFields.push_back({Field::Edit, element, attr, e, 0, {}});
        return e;
    };
    // Each entry carries its number twice, as text for display and as item data, and it is the
    // data that loading searches for.
    auto list = [&](const char* element, const char* attr, const char* name, const char* key, const char* text,
                    std::initializer_list<int> values, int32_t defaultValue) {
        auto* combo = new QComboBox(frame);
        combo->setObjectName(QString::fromLatin1(name));
        for (int v : values)
            combo->addItem(QString::number(v), v);
        // The first addItem selects entry 0 by itself. Clearing that keeps a list without a loaded
        // value from looking like a choice.
        combo->setCurrentIndex(-1);
        row(key, text, combo);
        m_vFields.push_back({Field::List, element, attr, combo, defaultValue, {}});
    };
    // Takes the kind from the caller, since a check box may stand for its attribute directly or
    // for the opposite.
    auto check = [&](Field::Kind kind, const char* element, const char* attr, const char* name, const char* key,
                     const char* text) {
        auto* box = new QCheckBox(setupText(nvr, key, text), frame);
        box->setObjectName(QString::fromLatin1(name));
        form->addRow(box);
        m_vFields.push_back({kind, element, attr, box, 0, {}});
    };
    auto showBox = [&](const char* name) {
        auto* box = new QCheckBox(setupText(nvr, "ShowPassword", "Show Password"), frame);
        box->setObjectName(QString::fromLatin1(name));
        // The empty label puts the box in the field column, right below the password edit it
        // belongs to.
        form->addRow(QString(), box);
        return box;
    };
    const std::initializer_list<int> retries = {1, 2, 3, 4, 5};

    QGroupBox* smtp = beginFrame("SMTPSetting", "SMTP Setting", "GroupSmtp");
    edit(kSmtp, "IP", "SmtpServer", "Server", "Server");
    edit(kSmtp, "Port", "SmtpPort", "Port", "Port");
    edit(kSmtp, "UID", "SmtpAccount", "Account", "Account");
    m_pSmtpPassword = edit(kSmtp, "PWD", "SmtpPassword", "Password", "Password", true);
    m_pShowSmtp = showBox("ShowSmtpPassword");
    edit(kSmtp, "Sender", "From", "From", "From");
    edit(kSmtp, "Title", "Subject", "Subject", "Subject");
    edit(kSmtp, "Body", "Body", "Body", "Body");
    list(kSmtp, "Retry", "SmtpRetry", "Retry", "Retry", retries, 1);
    list(kSmtp, "Interval", "SendInterval", "SendInterval", "Send Interval", {10, 20, 30, 40, 50, 60}, 10);
    // The attribute says whether to attach a picture while the box says to leave it out, hence the
    // reversed kind: Attach 0 shows as checked. A missing Attach also reads as 0 and shows as
    // checked.
    check(Field::CheckedWhenZero, kSmtp, "Attach", "SendMailWithoutPicture", "SendMailWithoutPicture",
          "Send Mail Without Picture");
    check(Field::Check, kSmtp, "Auth", "ServerRequireAuthentication", "ServerRequireAuthentication",
          "Server Require Authentication");
    check(Field::Check, kSmtp, "SSL", "ServerRequireSecureConnection", "ServerRequireSecureConnection",
          "Server Require Secure Connection(SSL)");
    auto* sendTest = new QPushButton(setupText(nvr, "SendTest", "Send Test"), frame);
    sendTest->setObjectName(QStringLiteral("SendTest"));
    form->addRow(QString(), sendTest);

    QGroupBox* http = beginFrame("HTTPSetting", "HTTP Setting", "GroupHttp");
    edit(kHttp, "IP", "HttpIP", "IP", "IP");
    edit(kHttp, "Port", "HttpPort", "HTTPPort", "HTTP Port");
    edit(kHttp, "UID", "HttpAccount", "Account", "Account");
    m_pHttpPassword = edit(kHttp, "PWD", "HttpPassword", "Password", "Password", true);
    m_pShowHttp = showBox("ShowHttpPassword");
    edit(kHttp, "CGI", "CGI", "CGI", "CGI");

    QGroupBox* ftp = beginFrame("FTPSetting", "FTP Setting", "GroupFtp");
    edit(kFtp, "IP", "FtpServer", "Server1", "Server");
    edit(kFtp, "Port", "FtpPort", "Port", "Port");
    edit(kFtp, "UID", "FtpAccount", "Account", "Account");
    m_pFtpPassword = edit(kFtp, "PWD", "FtpPassword", "Password", "Password", true);
    m_pShowFtp = showBox("ShowFtpPassword");
    edit(kFtp, "Path", "Path", "Path", "Path");
    list(kFtp, "Retry", "FtpRetry", "Retry", "Retry", retries, 1);
    edit(kFtp, "RecycleDays", "RecycleDays", "RecycleDays", "Recycle Days");

    QGroupBox* tcp = beginFrame("TCPSetting", "TCP Setting", "GroupTcp");
    edit(kTcp, "IP", "TcpServer", "Server", "Server");
    edit(kTcp, "Port", "TcpPort", "Port", "Port");

    // The SMTP group spans rows 0 to 2 beside the other three groups, which take one row each. Row
    // 3 is empty and stretches, so spare height collects below the groups.
    auto* layout = new QGridLayout(this);
    layout->addWidget(smtp, 0, 0, 3, 1);
    layout->addWidget(http, 0, 1);
    layout->addWidget(ftp, 1, 1);
    layout->addWidget(tcp, 2, 1);
    layout->setRowStretch(3, 1);

    connect(m_pShowSmtp, &QCheckBox::clicked, this, [this] { OnBnClickedShowSmtpPassword(); });
    connect(m_pShowHttp, &QCheckBox::clicked, this, [this] { OnBnClickedShowHttpPassword(); });
    connect(m_pShowFtp, &QCheckBox::clicked, this, [this] { OnBnClickedShowFtpPassword(); });
    connect(sendTest, &QPushButton::clicked, this, [this] { OnBnClickedSendTest(); });
}

void CDlgSetupPageSystemSetting_Nofity::onInitDialog() {
    m_S_BuildControls();
    if (const CXmlObj* doc = m_F_p_Doc()) {
        m_S_Load(*doc);
        return;
    }
    // Without a document the lists lose their entries, so no number can be picked that has no
    // stored setting behind it. The edits and check boxes stay as built.
    for (const Field& f : m_vFields)
        if (f.kind == Field::List)
            static_cast<QComboBox*>(f.control)->clear();
}

// Not const over the fields, because a list also records its stored text for onApply.
void CDlgSetupPageSystemSetting_Nofity::m_S_Load(const CXmlObj& doc) {
    for (Field& f : m_vFields) {
        switch (f.kind) {
        case Field::Edit:
            static_cast<QLineEdit*>(f.control)->setText(QString::fromStdString(doc.m_F_s_GetValue(f.element, f.attr, "")));
            break;
        case Field::List: {
            // The text is kept beside the number used for the selection. A stored Retry of "3"
            // selects index 2; "7" matches no entry, so findData gives -1 and nothing is selected;
            // a missing one becomes "1" and selects index 0.
            f.stored = doc.m_F_s_GetValue(f.element, f.attr, std::to_string(f.defaultValue));
            auto* combo = static_cast<QComboBox*>(f.control);
            combo->setCurrentIndex(combo->findData(doc.m_F_n_GetValueInt(f.element, f.attr, f.defaultValue)));
            break;
        }
        case Field::CheckedWhenZero:
            static_cast<QCheckBox*>(f.control)->setChecked(doc.m_F_n_GetValueInt(f.element, f.attr, 0) == 0);
            break;
        case Field::Check:
            static_cast<QCheckBox*>(f.control)->setChecked(doc.m_F_n_GetValueInt(f.element, f.attr, 0) != 0);
            break;
        }
    }
}

// Reverses the conversions of m_S_Load field by field. The document is checked before the loop, so
// a false result means that nothing was changed.
bool CDlgSetupPageSystemSetting_Nofity::onApply() {
    CXmlObj* doc = m_F_p_Doc();
    if (!doc)
        return false;
    for (const Field& f : m_vFields) {
        std::string value;
        switch (f.kind) {
        case Field::Edit:
            value = static_cast<QLineEdit*>(f.control)->text().toStdString();
            break;
        case Field::List: {
            // A stored value that no entry has goes back as it came.
            const int32_t selected = dud::devices::comboSelectedData(static_cast<QComboBox*>(f.control));
            // A negative number stands for no selection. With "7" stored for Retry and no choice
            // made, "7" is written again; after the user picks 4, "4" is written.
            value = selected >= 0 ? std::to_string(selected) : f.stored;
            break;
        }
        case Field::CheckedWhenZero:
            // Mirror image of the test in m_S_Load: checked writes 0. Changing one side alone
            // would flip the setting each time the page is applied.
            value = static_cast<QCheckBox*>(f.control)->isChecked() ? '0' : '1';
            break;
        case Field::Check:
            value = static_cast<QCheckBox*>(f.control)->isChecked() ? '1' : '0';
            break;
        }
        doc->m_F_b_SetValue(f.element, f.attr, value);
    }
    return true;
}

// This and the next two handlers differ just in the pair they pass on, so an edit and its box must
// come from the same group.
void CDlgSetupPageSystemSetting_Nofity::OnBnClickedShowSmtpPassword() {
    dud::devices::showPassword(m_pSmtpPassword, m_pShowSmtp);
}

void CDlgSetupPageSystemSetting_Nofity::OnBnClickedShowHttpPassword() {
    dud::devices::showPassword(m_pHttpPassword, m_pShowHttp);
}

void CDlgSetupPageSystemSetting_Nofity::OnBnClickedShowFtpPassword() {
    dud::devices::showPassword(m_pFtpPassword, m_pShowFtp);
}

void CDlgSetupPageSystemSetting_Nofity::OnBnClickedSendTest() {
    dud::devices::showNoCgi(this);
}
