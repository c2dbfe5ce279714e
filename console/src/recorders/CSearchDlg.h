#pragma once
// "Search Decive": asks the recorders on the local network to answer one discovery datagram, lists
// for five seconds those of our own brand that answer, lets the operator filter the list, and on
// OK adds the chosen ones to the recorder list's working document as embedded recorders. The
// exchange runs on the GUI thread's event loop (a UDP socket and one 100 ms timer), so the window
// stays live and Cancel is immediate. GUI thread only.

#include <common/CXmlObj.h>

#include <QByteArray>
#include <QDialog>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class CListCtrlEx;
class CProgressCtrlEx;
class QComboBox;
class QLineEdit;
class QPushButton;
class QTimer;
class QUdpSocket;

// One answering recorder.
struct stDef_SearchResult {
    QString m_sName;
    QString m_sIP;       // dotted decimal
    int m_nHttpPort = 0;
    QString m_sMAC;      // "XX:XX:XX:XX:XX:XX", upper case
    int m_nRtspPort = 554;
};

namespace dud::console {

inline constexpr int kSearchReplySize = 512;
inline constexpr quint16 kDefaultSearchPort = 4416;

// Where the discovery datagram goes: the settings "LanSearch/Address" (dotted IPv4, default
// "255.255.255.255") and "LanSearch/Port" (1-65535, default 4416) of the console's store.
struct LanSearchTarget {
    QString address;
    quint16 port = 0;
};
// The target from the settings; nothing (with a diagnostic line) when the address is not dotted
// IPv4 or the port is outside 1-65535.
std::optional<LanSearchTarget> lanSearchTarget();

// The discovery datagram: "AvCm", 0x31, 0x30, 0x14, 0x00.
QByteArray discoveryDatagram();
// A recorder's answer, read as the first 512 bytes of the datagram: nothing unless byte 0 is 'N',
// the brand word at 306 is ours (any case) and the name at 28 is not empty.
std::optional<stDef_SearchResult> parseSearchReply(const QByteArray& datagram);

// The clock the count-down reads (monotonic milliseconds) and the search's length: a seam for
// tests. Dialogs read it when they start their search.
struct SearchTiming {
    std::function<int64_t()> nowMs;
    int64_t durationMs = 5000;
};
SearchTiming& searchTiming();

} // namespace dud::console

class CSearchDlg : public QDialog {
    Q_OBJECT
public:
    explicit CSearchDlg(QWidget* parent = nullptr);
    ~CSearchDlg() override;

    // The recorder list's working document and filter key set; both outlive the dialog.
    void m_S_SetDocument(CXmlObj* document, QStringList* filterKeys);
    // Empties the result list.
    void m_S_ClearResults();

    // Starts the search (once; showing the dialog does it too).
    void OnInitDialog();
    // One step of the count-down (every 100 ms): lists the answers that came since the last step;
    // ends the search when its time is up.
    void OnTimer();
    // Adds an answer unless its MAC is listed already.
    void m_S_AddResult(const stDef_SearchResult& result);
    void OnCbnSelchangeMode();
    void OnBnClickedFilter();
    void OnNMClickList();
    void accept() override;
    void reject() override;

    bool m_F_b_Searching() const { return m_bSearching; }
    int m_F_n_SelectedRow() const { return m_nSelectedRow; }
    const std::vector<stDef_SearchResult>& m_F_r_Results() const { return m_vResults; }
    CListCtrlEx* m_F_p_List() const { return m_pList; }
    CProgressCtrlEx* m_F_p_Bar() const { return m_pBar; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void m_S_ReadReplies();
    void m_S_EndSearch();
    void m_S_StopSocket();
    void m_S_Refresh();
    void m_S_AppendRow(const stDef_SearchResult& result);
    // Lists the results that have no row yet (while searching, rows are the results in order).
    void m_S_FlushRows();
    void m_S_SelectFirstRow();
    // The rows OK takes: the ticked ones, else the remembered one.
    std::vector<int> m_F_v_ChosenRows() const;
    // Writes one found recorder; false when the key could not be made.
    bool m_F_b_AddRecorder(const stDef_SearchResult& result);

    CListCtrlEx* m_pList;
    CProgressCtrlEx* m_pBar;
    QComboBox* m_pMode;
    QLineEdit* m_pFilter1;
    QLineEdit* m_pFilter2;
    QPushButton* m_pFilterButton;
    QPushButton* m_pOK;
    QTimer* m_pTimer;
    QUdpSocket* m_pSocket = nullptr;
    bool m_bStarted = false;
    bool m_bSearching = false;
    bool m_bFilter = false;
    QStringList m_arMacFilter;
    QStringList* m_pFilterKeys = nullptr;
    int m_nSelectedRow = 0;
    std::vector<stDef_SearchResult> m_vResults;
    CXmlObj* m_pXml = nullptr;
    int64_t m_nStartMs = 0;
    dud::console::SearchTiming m_objTiming;
};
