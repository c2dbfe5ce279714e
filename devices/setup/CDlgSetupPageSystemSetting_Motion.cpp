#include "CDlgSetupPageSystemSetting_Motion.h"

#include "SetupTexts.h"
#include "SheetCameras.h"

#include <devices/CCamObj_Base.h>
#include <devices/CWndNvrEmbedded.h>

#include <QGroupBox>
#include <QTreeWidget>

#include <algorithm>
#include <cstdio>

using dud::devices::setupText;

namespace {

constexpr int kCameraRole = Qt::UserRole; // the item's camera object (quintptr), 0 for none

} // namespace

CDlgSetupPageSystemSetting_Motion::CDlgSetupPageSystemSetting_Motion(CWndNvrEmbedded* pNvrEmbedded)
    : RecorderPage(pNvrEmbedded, "CDlgSetupPageSystemSetting_Motion") {
    // A camera's motion editor is placed at a fixed rectangle inside the page; the page (and with
    // it every tab of the sheet) is at least that large.
    constexpr int kMargin = 12;
    setMinimumSize(CCamObj_Base::kMotionWndRight + kMargin, CCamObj_Base::kMotionWndBottom + kMargin);
}

CDlgSetupPageSystemSetting_Motion::~CDlgSetupPageSystemSetting_Motion() {
    m_S_CloseShown(false);
}

void CDlgSetupPageSystemSetting_Motion::onInitDialog() {
    // The two groups frame the tree and the editor's fixed rectangle.
    constexpr int kTop = 10;
    constexpr int kBottom = CCamObj_Base::kMotionWndBottom + 8;
    m_pGroupCamera = new QGroupBox(this);
    m_pGroupCamera->setObjectName(QStringLiteral("1523"));
    m_pGroupCamera->setGeometry(10, kTop, 276, kBottom - kTop);
    m_pTree = new QTreeWidget(this);
    m_pTree->setObjectName(QStringLiteral("1096"));
    m_pTree->setGeometry(22, kTop + 24, 252, kBottom - kTop - 36);
    m_pTree->setHeaderHidden(true);
    m_pTree->setRootIsDecorated(true);
    m_pTree->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_pTree->setSelectionMode(QAbstractItemView::SingleSelection);
    m_pGroupMotion = new QGroupBox(this);
    m_pGroupMotion->setObjectName(QStringLiteral("1098"));
    m_pGroupMotion->setGeometry(298, kTop, CCamObj_Base::kMotionWndRight + 8 - 298, kBottom - kTop);
    connect(m_pTree, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) { m_S_OnTreeClick(item); });
    // Made while the page is already shown.
    for (QWidget* w : {static_cast<QWidget*>(m_pGroupCamera), static_cast<QWidget*>(m_pTree),
                       static_cast<QWidget*>(m_pGroupMotion)})
        w->show();
    m_pGroupCamera->lower();
    m_pGroupMotion->lower();
    m_pGroupCamera->setTitle(setupText(m_pNvrEmbedded, "Camera", "Camera"));
    m_pGroupMotion->setTitle(setupText(m_pNvrEmbedded, "MotionDetect", "Motion Detect"));
    m_S_BuildTree();
    m_S_ShowFirstCamera();
}

bool CDlgSetupPageSystemSetting_Motion::onApply() {
    m_S_CloseShown(true);
    return true;
}

void CDlgSetupPageSystemSetting_Motion::onCancel() {
    m_S_CloseShown(false);
}

void CDlgSetupPageSystemSetting_Motion::m_S_RefreshCamera(int32_t) {
    if (!isInitialised())
        return;
    // By identity: the tracked object still in a slot closes its editor; one deleted by the
    // camera operation took its editor with it and is only forgotten.
    m_S_CloseShown(false);
    m_S_BuildTree();
    m_S_ShowFirstCamera();
}

void CDlgSetupPageSystemSetting_Motion::m_S_BuildTree() {
    m_pTree->clear();
    if (!m_pNvrEmbedded || !m_pCameras)
        return;
    const CXmlObj* cameras = m_pNvrEmbedded->m_F_p_GetCameraXml();
    if (!cameras->m_F_b_IsOpen())
        return;
    // Only cameras with a slot get an item: the document's count is not trusted beyond them.
    const int32_t count = std::min<int32_t>(cameras->m_F_n_GetValueInt("/root/Camera", "count", 0),
                                            m_pCameras->count());
    for (int32_t i = 0; i < count; ++i) {
        char entry[32];
        std::snprintf(entry, sizeof entry, "/root/Camera/Cam%03d", i);
        auto* item = new QTreeWidgetItem(m_pTree);
        item->setText(0, QString::fromStdString(cameras->m_F_s_GetValue(entry, "Name", "")));
        item->setData(0, kCameraRole, QVariant::fromValue(quintptr(*m_pCameras->slot(i))));
    }
}

void CDlgSetupPageSystemSetting_Motion::m_S_ShowFirstCamera() {
    // The first item is not selected.
    if (CCamObj_Base* camera = m_F_p_ItemCamera(m_pTree->topLevelItem(0)))
        m_S_ShowCamera(camera);
}

void CDlgSetupPageSystemSetting_Motion::m_S_ShowCamera(CCamObj_Base* camera) {
    m_pCurrentCam = camera;
    camera->m_S_ShowMotionWnd(this);
    m_nShownCam = camera->m_F_n_GetCamIndex();
}

void CDlgSetupPageSystemSetting_Motion::m_S_CloseShown(bool save) {
    if (m_pCurrentCam && m_F_b_InSlots(m_pCurrentCam))
        m_pCurrentCam->m_S_CloseMotionWnd(save);
    m_pCurrentCam = nullptr;
    m_nShownCam = -1;
}

void CDlgSetupPageSystemSetting_Motion::m_S_OnTreeClick(QTreeWidgetItem* item) {
    if (!item)
        return;
    m_pTree->setCurrentItem(item);
    m_S_CloseShown(false);
    if (CCamObj_Base* camera = m_F_p_ItemCamera(item))
        m_S_ShowCamera(camera);
}

CCamObj_Base* CDlgSetupPageSystemSetting_Motion::m_F_p_ItemCamera(const QTreeWidgetItem* item) const {
    if (!item)
        return nullptr;
    auto* camera = reinterpret_cast<CCamObj_Base*>(item->data(0, kCameraRole).value<quintptr>());
    return camera && m_F_b_InSlots(camera) ? camera : nullptr;
}

bool CDlgSetupPageSystemSetting_Motion::m_F_b_InSlots(const CCamObj_Base* camera) const {
    if (!m_pCameras || !m_pCameras->cameraSlots)
        return false;
    const auto& held = *m_pCameras->cameraSlots;
    return std::find(held.begin(), held.end(), camera) != held.end();
}
