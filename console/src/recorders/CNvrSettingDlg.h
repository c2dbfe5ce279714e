#pragma once
// The setting dialog of one recorder ("Add New NVR" / "Modify NVR Setting") on a private working
// copy of the configuration. The caller sets the key, loads the working document, calls
// OnInitDialog and exec(); after Accepted it takes the working document back. OK contacts the
// recorder again only when its connection data changed (or it has no cameras); the request runs
// on a worker behind a busy state so the console stays alive. A recorder saved without an answer
// keeps the cameras, MAC and model it had. GUI thread only.

#include <common/CXmlObj.h>

#include <QDialog>
#include <QString>

#include <optional>
#include <string>
#include <vector>

class CEnvObj;
class CListCtrlEx;
class CWndNvrBase;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

class CNvrSettingDlg : public QDialog {
    Q_OBJECT
public:
    // `env` serves the recorder object (its configuration folder keeps the camera cache); null
    // means the console's own.
    explicit CNvrSettingDlg(QWidget* parent = nullptr, CEnvObj* env = nullptr);
    ~CNvrSettingDlg() override;

    void m_S_SetNvrKey(const QString& key) { m_sNvrKey = key; }
    CXmlObj& m_F_r_Document() { return m_objXml; }
    // Reads the recorder element into the boxes and fills the camera list.
    void OnInitDialog();

    void OnCbnSelchangeType();
    void OnCbnSelchangeDstType();
    void OnBnClickedShowPassword();
    void OnBnClickedOk();
    void reject() override;

    // The camera list.
    void OnNMClickCameraList();
    void OnBnClickedRename();
    void OnBnClickedLowBitrate();
    void OnBnClickedSynchronization();
    // Asks the recorder for its identity and cameras and rebuilds the list: 1 done, -1 failed
    // (the list, MAC and model are then empty until OK stores an existing recorder anyway, which
    // brings back what they held before the first failure).
    int m_F_n_Synchronize();

    CListCtrlEx* m_F_p_CameraList() const { return m_pCameraList; }

private:
    // The camera rows and identity boxes as they stood before a synchronization emptied them.
    struct ShownCameras {
        struct Row {
            QString cells[5]; // columns 1 to 5
            bool enabled = false;
        };
        std::vector<Row> rows;
        QString mac;
        QString model;
    };

    void m_S_FillTypes();
    void m_S_KeepShownCameras();
    void m_S_RestoreShownCameras();
    void m_S_SetupCameraColumns();
    void m_S_FillCameras();
    void m_S_SelectFirstCamera();
    void m_S_WriteCameras(const std::string& path);
    void m_S_Store();
    void m_S_ReleaseNvr();
    int m_F_n_SelectedCamera() const;
    int m_F_n_SelectedType() const;
    int m_F_n_SelectedKind() const;
    QString m_F_s_AddressText() const;

    QPushButton* m_pRemoteSetting;
    QPushButton* m_pSynchronization;
    QPushButton* m_pRename;
    QPushButton* m_pOk;
    QPushButton* m_pCancel;
    CListCtrlEx* m_pCameraList;
    QLineEdit* m_pKey;
    QLineEdit* m_pName;
    QLineEdit* m_pIP;
    QLineEdit* m_pAddress;
    QLineEdit* m_pMAC;
    QLineEdit* m_pModel;
    QLineEdit* m_pRemark;
    QLineEdit* m_pUser;
    QLineEdit* m_pPassword;
    QCheckBox* m_pShowPassword;
    QLineEdit* m_pHttpPort;
    QLineEdit* m_pRtspPort;
    QLineEdit* m_pPlaybackPort;
    QLabel* m_pPlaybackLabel;
    QComboBox* m_pType;
    QComboBox* m_pDstType;
    QComboBox* m_pStreamType;
    QLineEdit* m_pCameraName;
    QCheckBox* m_pLowBitrate;

    CEnvObj* m_pEnv;
    CXmlObj m_objXml;
    CWndNvrBase* m_pNvr = nullptr;
    QString m_sNvrKey;
    bool m_bNew = true; // the element had no Name at start-up
    std::optional<ShownCameras> m_oKept;
    QString m_sDefModel;
    int m_nType = 0;
    QString m_sIP;
    QString m_sDomain;
    QString m_sKirv;
    QString m_sKirvIP;
    QString m_sHttpPort;
    QString m_sKirvPort;
    QString m_sUser;
    QString m_sPassword;
};
