#pragma once
// What the two pages of the search sheet share: the choice they hand to the sheet, texts by key
// or number, the record-type list, the destination row, the remembered cameras ("PlayerSelect"
// of key "system") and the checks of OK. GUI thread only.

#include "JobShared.h"

#include <QWidget>

#include <sarnoth/CMyRegKey.h>

#include <cstdint>
#include <string>
#include <utility>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace MyLib {
class CEnvObj;
class CMyListCtrl;
struct SYS_INFO_S;
}

namespace dud::player {


class SearchPage : public QWidget {
public:
    // mode 0 search for playing, 1 backup, 2 export.
    SearchPage(MyLib::CEnvObj* env, bool console, int mode, const std::string& caption, SearchResult* result,
               QWidget* parent);

    virtual bool m_F_b_Apply() = 0;

    int mode() const { return m_nMode; }
    const std::string& destination() const { return m_strDestination; }
    // As a folder chosen with the choose button.
    void setDestination(const std::string& folder);
    const char* cameraMask() const { return m_szCameraMask; }

    // The key's text when the language file is open, else text `id` of the language library,
    // else the English text.
    static std::string text(MyLib::CEnvObj* env, const char* key, int id, const char* english);
    // Numbers 0..63 each followed by a comma, of "PlayerSelect".
    static std::string parsePlayerSelect(const std::string& value);
    // The span check of OK: (end - start) / 1000 computed unsigned, so an end before the start fails.
    static bool spanTooLong(uint64_t start, uint64_t end, int largestSpan) {
        return (end - start) / 1000 > static_cast<uint64_t>(static_cast<unsigned>(largestSpan));
    }
    // Local date and time in the record's zone to ms UTC (`later`: the repeated hour's second pass).
    uint64_t toUtcMs(int y, int mo, int d, int h, int mi, int s, int ms, bool later) const;

protected:
    std::string text(const char* key, int id, const char* english) const { return text(m_pEnv, key, id, english); }
    void message(const std::string& text);
    void setUpTypeList(MyLib::CMyListCtrl* list);
    // The type mask: '1' at the item data of every ticked row.
    void readTypeMask(const MyLib::CMyListCtrl* list);
    void setUpEventList(MyLib::CMyListCtrl* list, bool enabled);
    // The destination row (copy-player box, folder, choose button); hidden when not needed.
    QWidget* makeDestinationRow();
    // The start (1012) and end (1013) labels.
    std::pair<QLabel*, QLabel*> makeTimeLabels();
    void chooseDestination();
    // The checks and the result of OK; false after a message.
    bool checkAndFill(int cameraCount, uint64_t start, uint64_t end, const std::string& playerSelect);
    bool cameraAllowed(int camera) const;

    MyLib::CEnvObj* m_pEnv;
    MyLib::SYS_INFO_S* m_pSys = nullptr;
    bool m_bConsole;
    int m_nMode;
    bool m_bDestNeeded;
    bool m_bCopyOffered;
    int m_nLargestSpan = 0;
    std::string m_strCaption;
    SearchResult* m_pResult;
    char m_szCameraMask[65];
    char m_szTypeMask[6];
    std::string m_strDestination;
    MyLib::CMyRegKey m_oReg;
    QCheckBox* m_pCopyPlayer = nullptr;
    QLineEdit* m_pDestination = nullptr;
    QPushButton* m_pChoose = nullptr;
};

} // namespace dud::player
