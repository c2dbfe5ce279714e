#include <devices/CDlgENVR_UI_Ctrl.h>

#include <devices/CBrandCatalogue.h>
#include <devices/CWndNvrBase.h>

#include "CQuadView.h"

#include <common/CSFunc.h>
#include <consoleshared/BusyState.h>
#include <consoleshared/CEnvObj.h>
#include <platform/LeadingNumber.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// The layout area: 200 x 150 dialog units of the recorder's own dialog.
constexpr int kAreaWidth = 400;
constexpr int kAreaHeight = 300;
constexpr int kLayoutButtonSize = 50;

// A recorder key "N" and three digits; its number.
bool keyNumber(const std::string& key, int32_t& number) {
    if (key.size() != 4 || key[0] != 'N' ||
        !std::all_of(key.begin() + 1, key.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    number = dud::platform::leadingInt(std::string_view(key).substr(1));
    return true;
}

} // namespace

CDlgENVR_UI_Ctrl::CDlgENVR_UI_Ctrl(QWidget* parent) : QDialog(parent) {
    m_S_BuildControls();
}

CDlgENVR_UI_Ctrl::~CDlgENVR_UI_Ctrl() {
    for (CQuadView*& cell : m_arCells) {
        delete cell;
        cell = nullptr;
    }
    if (m_pNvr) {
        m_pNvr->m_S_ReleaseHTTP();
        m_pNvr->m_S_DeleteSelf(&m_pNvr);
    }
}

void CDlgENVR_UI_Ctrl::m_S_BuildControls() {
    auto* left = new QVBoxLayout;
    m_pArea = new QWidget(this);
    m_pArea->setObjectName(QStringLiteral("layoutArea"));
    m_pArea->setFixedSize(kAreaWidth, kAreaHeight);
    left->addWidget(m_pArea);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    for (int32_t k = 0; k < 4; ++k) {
        auto* b = new QPushButton(QString::number(vs_arLayoutCells[size_t(k)]), this);
        b->setObjectName(QStringLiteral("layout%1").arg(k));
        b->setFixedSize(kLayoutButtonSize, kLayoutButtonSize);
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, [this, k] { m_S_ApplyLayout(k); });
        buttons->addWidget(b);
        m_arLayoutButtons[size_t(k)] = b;
    }
    buttons->addStretch();
    left->addLayout(buttons);

    auto* right = new QVBoxLayout;
    m_pStyleLabel = new QLabel(this);
    m_pStyle = new QComboBox(this);
    m_pStyle->setObjectName(QStringLiteral("style"));
    m_pCameraLabel = new QLabel(this);
    m_pCamera = new QComboBox(this);
    m_pCamera->setObjectName(QStringLiteral("camera"));
    // Only the user's choice counts: the list also moves when a cell is selected.
    connect(m_pCamera, &QComboBox::activated, this, [this](int index) { m_S_OnCameraChosen(index); });
    m_pFullScreen = new QCheckBox(this);
    m_pFullScreen->setObjectName(QStringLiteral("fullScreen"));
    m_pReset = new QPushButton(style()->standardIcon(QStyle::SP_BrowserReload), QString(), this);
    m_pReset->setObjectName(QStringLiteral("resetQuad"));
    m_pReset->setAutoDefault(false);
    connect(m_pReset, &QPushButton::clicked, this, [this] { m_S_ResetQuad(); });
    m_pSubmit = new QPushButton(style()->standardIcon(QStyle::SP_DialogApplyButton), QString(), this);
    m_pSubmit->setObjectName(QStringLiteral("submit"));
    m_pSubmit->setAutoDefault(false);
    connect(m_pSubmit, &QPushButton::clicked, this, [this] { m_S_Submit(); });
    m_pClose = new QPushButton(style()->standardIcon(QStyle::SP_DialogCloseButton), QString(), this);
    m_pClose->setObjectName(QStringLiteral("close"));
    m_pClose->setAutoDefault(false);
    connect(m_pClose, &QPushButton::clicked, this, &QDialog::reject);
    right->addSpacing(20);
    right->addWidget(m_pStyleLabel);
    right->addWidget(m_pStyle);
    right->addWidget(m_pCameraLabel);
    right->addWidget(m_pCamera);
    right->addWidget(m_pFullScreen);
    right->addSpacing(20);
    right->addWidget(m_pReset);
    right->addStretch();
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(m_pSubmit);
    bottom->addWidget(m_pClose);
    right->addLayout(bottom);

    auto* top = new QHBoxLayout(this);
    top->addLayout(left);
    top->addLayout(right);
    m_S_UpdateSubmit();
}

QString CDlgENVR_UI_Ctrl::m_F_s_Text(const char* key, const char* defaultText) const {
    std::string text = defaultText;
    if (m_pEnv)
        m_pEnv->m_F_n_LoadString(key, text, defaultText);
    return QString::fromStdString(text);
}

bool CDlgENVR_UI_Ctrl::m_F_b_OpenRecorder(const std::string& key, CEnvObj* env) {
    if (m_pNvr) {
        m_pNvr->m_S_ReleaseHTTP();
        CWndNvrBase::s_S_ReleaseNvrObject(&m_pNvr);
    }
    stDef_NvrInit init;
    m_pEnv = env;
    int32_t id = -1;
    if (!env || !keyNumber(key, id))
        return false;
    init = CWndNvrBase::s_F_o_LoadNvrInit(env, id);

    m_pNvr = CWndNvrBase::s_F_p_CreateNvrObjectByNvrID(id, this, env);
    if (!m_pNvr)
        return false;
    if (m_pNvr->m_F_n_Init(init) == 0) {
        CWndNvrBase::s_S_ReleaseNvrObject(&m_pNvr);
        return false;
    }
    m_pNvr->m_S_InitHTTP();
    return true;
}

void CDlgENVR_UI_Ctrl::m_S_LoadLoginInfo() {
    m_vLoginInfo.clear();
    if (m_pNvr)
        m_pNvr->m_S_GetLoginInfo(&m_vLoginInfo);
    m_vLoginInfo.resize(2);
    m_bLoginInfoLoaded = true;
}

void CDlgENVR_UI_Ctrl::m_S_InitDialog() {
    if (!m_bLoginInfoLoaded)
        m_S_LoadLoginInfo();
    const std::vector<std::string>& login = m_vLoginInfo;
    // One character of Preview_Privilege per camera.
    m_nCameraCount = int32_t(std::min<size_t>(login[0].size(), size_t(kMaxCameras)));

    for (size_t k = 0; k < m_arLayoutButtons.size(); ++k)
        m_arLayoutButtons[k]->setEnabled(m_nCameraCount >= vs_arLayoutCells[k]);

    m_pCamera->clear();
    for (int32_t i = 0; i < m_nCameraCount; ++i)
        m_pCamera->addItem(QString::number(i + 1), i);
    for (int32_t i = 0; i < std::min(m_nCameraCount, kMaxCells); ++i)
        if (!m_arCells[size_t(i)])
            m_arCells[size_t(i)] = new CQuadView(this, m_pArea, QRect(), i);

    // Style k is offered when character 2 + 2k of DeviceFunc is '1'; a short text offers fewer.
    m_pStyle->clear();
    const std::string& deviceFunc = login[1];
    if (deviceFunc.size() >= 6) {
        for (int32_t k = 0; k < int32_t(CBrandCatalogue::vs_arUIStyle.size()); ++k) {
            const size_t at = size_t(2 + 2 * k);
            if (at < deviceFunc.size() && deviceFunc[at] == '1') {
                const std::string name(CBrandCatalogue::s_F_s_GetUIStyle(k));
                m_pStyle->addItem(m_F_s_Text(name.c_str(), name.c_str()), k);
            }
        }
    }
    if (m_pStyle->count() > 0)
        m_pStyle->setCurrentIndex(0);

    m_S_SelectCamera(0);
    // Four cells unless the recorder has fewer cameras: a cell never shows a camera it lacks.
    m_S_ApplyLayout(m_nCameraCount >= vs_arLayoutCells[1] ? 1 : 0);

    setWindowTitle(m_F_s_Text("NVRRemoteUISetting", "NVR Remote UI Setting"));
    m_pStyleLabel->setText(m_F_s_Text("UIStyle", "UI Style") + " : ");
    m_pCameraLabel->setText(m_F_s_Text("Camera", "Camera") + " : ");
    m_pFullScreen->setText(m_F_s_Text("FullScreen", "Full Screen"));
    m_pReset->setText(m_F_s_Text("ResetQuad", "Reset Quad"));
    m_pSubmit->setText(m_F_s_Text("Submit", "Submit"));
    m_pClose->setText(m_F_s_Text("Close", "Close"));
    m_S_UpdateSubmit();
}

int32_t CDlgENVR_UI_Ctrl::m_F_n_GetCellCount() const {
    return int32_t(std::count_if(m_arCells.begin(), m_arCells.end(), [](const CQuadView* c) { return c != nullptr; }));
}

int32_t CDlgENVR_UI_Ctrl::m_F_n_GetCellCamera(int32_t cell) const {
    if (cell < 0 || cell >= kMaxCells || !m_arCells[size_t(cell)])
        return -1;
    return m_arCells[size_t(cell)]->m_F_n_GetCamera();
}

void CDlgENVR_UI_Ctrl::m_S_SelectCamera(int32_t camera) {
    const int32_t previous = m_nSelectedCamera;
    m_nSelectedCamera = camera;
    for (CQuadView* cell : m_arCells) {
        if (!cell)
            continue;
        if (cell->m_F_n_GetCamera() == camera) {
            cell->m_S_Draw();
            const int index = m_pCamera->findData(camera);
            if (index >= 0)
                m_pCamera->setCurrentIndex(index);
        }
        if (cell->m_F_n_GetCamera() == previous)
            cell->m_S_Draw();
    }
}

void CDlgENVR_UI_Ctrl::m_S_ApplyLayout(int32_t layout) {
    if (layout < 0 || layout >= int32_t(vs_arLayoutCells.size()))
        return;
    m_nLayout = layout;
    const int32_t side = layout + 1;
    const int32_t shown = vs_arLayoutCells[size_t(layout)];
    std::vector<RECT> rects(size_t(side * side));
    CSFunc::s_S_CalWndRect(side, side, rects, RECT{0, 0, kAreaWidth, kAreaHeight});
    for (int32_t i = 0; i < kMaxCells; ++i) {
        CQuadView* cell = m_arCells[size_t(i)];
        if (!cell)
            continue;
        if (i < shown) {
            const RECT& r = rects[size_t(i)];
            cell->setGeometry(QRect(QPoint(r.left, r.top), QPoint(r.right - 1, r.bottom - 1)));
            cell->show();
        } else {
            cell->setGeometry(QRect());
            cell->hide();
        }
        cell->m_S_SetCamera(i);
        cell->m_S_Draw();
    }
    const int32_t limit = layout == 3 ? std::min(m_nCameraCount, kMaxCells) : shown;
    if (m_nSelectedCamera >= limit)
        m_S_SelectCamera(0);
    m_S_UpdateSubmit();
}

void CDlgENVR_UI_Ctrl::m_S_ResetQuad() {
    for (int32_t i = 0; i < kMaxCells; ++i) {
        if (CQuadView* cell = m_arCells[size_t(i)]) {
            cell->m_S_SetCamera(i);
            cell->m_S_Draw();
        }
    }
    m_S_SelectCamera(m_nSelectedCamera);
}

void CDlgENVR_UI_Ctrl::m_S_OnCameraChosen(int index) {
    const QVariant chosen = m_pCamera->itemData(index);
    if (!chosen.isValid())
        return;
    for (CQuadView* cell : m_arCells) {
        if (cell && cell->m_F_n_GetCamera() == m_nSelectedCamera) {
            // The selection stays: the cell shows unselected until it is clicked again.
            cell->m_S_SetCamera(chosen.toInt());
            cell->m_S_Draw();
            return;
        }
    }
}

void CDlgENVR_UI_Ctrl::m_S_UpdateSubmit() {
    m_pSubmit->setEnabled(m_pNvr && m_pStyle->count() > 0 && m_F_n_GetCellCount() > 0);
}

void CDlgENVR_UI_Ctrl::m_S_Submit() {
    if (!m_pNvr || m_pStyle->currentIndex() < 0 || m_F_n_GetCellCount() == 0)
        return;
    std::string cameras;
    const int32_t shown = std::min(vs_arLayoutCells[size_t(m_nLayout)], m_F_n_GetCellCount());
    for (int32_t i = 0; i < shown; ++i)
        cameras += std::to_string(m_arCells[size_t(i)]->m_F_n_GetCamera()) + ",";
    m_pNvr->m_S_RemoteUICtrl(m_pFullScreen->isChecked() ? 1 : 0, m_nLayout, m_pStyle->currentData().toInt(), cameras);
}

void gLib_S_RemoteUICtrl(const char* key, CEnvObj* env) {
    CDlgENVR_UI_Ctrl dialog;
    bool opened = false;
    const std::string recorder = key ? key : "";
    // The look-up and the login request may take half a minute: a GUI thread blocked that long
    // would be ended by the watchdog.
    dud::consoleshared::BusyState::run("dud-remote-ui", [&] {
        opened = dialog.m_F_b_OpenRecorder(recorder, env);
        if (opened)
            dialog.m_S_LoadLoginInfo();
    });
    if (!opened)
        return;
    dialog.m_S_InitDialog();
    dialog.exec();
}
