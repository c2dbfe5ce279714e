#pragma once
// The camera and time selection dialog that starts playback (mode 0), backup (1) and AVI export
// (2): the target's cameras from system.xml, the span, the record types and, for backup and
// export, the folder. After OK the camera list holds only the ticked cameras.

#include <QDialog>
#include <QString>

#include <cstdint>
#include <vector>

class QCheckBox;
class QDateTimeEdit;
class QLineEdit;
class QPushButton;
class QTreeWidget;

class CSimpleSearchDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int vs_nMaxSpan = 28800;   // seconds
    static constexpr int vs_nMaxPlayCameras = 16;
    // Field sizes of a play slot, terminator included.
    static constexpr int vs_nUserBytes = 64;
    static constexpr int vs_nAddressBytes = 260;

    struct stCamInfo {
        int Type = 0;          // 0 PC recorder, 1 embedded recorder
        int row = 0;           // in the list as filled
        int Cam = 0;           // on the recorder, 0-based
        QString IP;
        QString UID;
        QString PWD;           // plain
        QString sNvrName;
        int port = 0;
        QString sCamName;
    };

    CSimpleSearchDlg(int mode, const QString& title, QWidget* parent = nullptr);
    ~CSimpleSearchDlg() override;

    // Cameras of the recorder / group or division at `path`, appended in list order; entries
    // whose recorder type is unknown are not listed but named in `skipped`.
    static void m_S_LoadNvrCameras(const QString& path, std::vector<stCamInfo>& list, QStringList& skipped);
    static void m_S_LoadGroupCameras(const QString& path, std::vector<stCamInfo>& list, QStringList& skipped);

    // Results, readable after the dialog closed.
    int vm_nMode;
    std::vector<stCamInfo> m_lstCam;
    uint8_t vm_byLowBitRate = 0;
    uint64_t vm_nStart = 0;
    uint64_t vm_nEnd = 0;
    char m_szRecordMask[6] = {'0', '0', '0', '0', '0', 0};
    QString m_sFolder;

    // Controls, for the owner and the tests.
    QDateTimeEdit* m_F_p_Start() const { return pm_pStart; }
    QDateTimeEdit* m_F_p_End() const { return pm_pEnd; }
    QCheckBox* m_F_p_RecordType(int index) const { return pm_pType[index]; }
    QTreeWidget* m_F_p_List() const { return pm_pList; }
    QCheckBox* m_F_p_LowBitRate() const { return pm_pLowBitRate; }
    QLineEdit* m_F_p_Folder() const { return pm_pFolder; }
    QPushButton* m_F_p_SaveTo() const { return pm_pSaveTo; }
    QPushButton* m_F_p_OK() const { return pm_pOK; }

public slots:
    void accept() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void m_S_FillList();
    void m_S_OnSaveTo();

    QString m_sTitle;
    QDateTimeEdit* pm_pStart;
    QDateTimeEdit* pm_pEnd;
    QCheckBox* pm_pType[4];
    QTreeWidget* pm_pList;
    QCheckBox* pm_pLowBitRate;
    QPushButton* pm_pSaveTo;
    QLineEdit* pm_pFolder;
    QPushButton* pm_pOK;
    QPushButton* pm_pCancel;
    QStringList m_lstSkipped;
    bool vm_bSkippedShown = false;
};
