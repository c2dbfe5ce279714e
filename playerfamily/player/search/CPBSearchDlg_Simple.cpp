/*
 * Turns two date-and-time fields, a record-type list and 64 camera boxes into a search request.
 * The constructor restores the camera ticks from the PlayerSelect setting, and a click on a box
 * recounts them into the inherited camera mask and the label. On apply the mask and the type mask
 * are rebuilt, the fields are converted by toUtcMs, and the inherited checkAndFill decides whether
 * the request stands. The grid only positions the boxes, which it reaches through a reference to
 * the page's array.
 */
#include "CPBSearchDlg_Simple.h"

#include "CMyListCtrl.h"

#include <oskavel/MyFunc.h>
#include <sarnoth/ShareRecords.h>

#include <QCheckBox>
#include <QDateTimeEdit>
#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace dud::player {

// The 64 camera boxes: 8 per row, each a cell of (width - 2 * x0) / 8 by 24 pixels from x0.
class CameraGrid : public QWidget {
public:
    // The boxes are created after the grid, since it is their parent; through the reference it
    // still finds them, and resizeEvent skips entries that are null until then.
    CameraGrid(std::array<QCheckBox*, 64>& boxes, QWidget* parent) : QWidget(parent), m_boxes(boxes) {
        setMinimumHeight(24 * 8 + 4);
    }
    int x0 = 0;

protected:
    void resizeEvent(QResizeEvent*) override {
        // Whole pixels only: a width of 650 with x0 at 0 gives cells of 81 and leaves 2 pixels
        // free at the right.
        const int a = (width() - 2 * x0) / 8;
        for (int i = 0; i < 64; ++i)
            if (m_boxes[size_t(i)])
                m_boxes[size_t(i)]->setGeometry(x0 + a * (i % 8), 24 * (i / 8), a, 24);
    }

private:
    std::array<QCheckBox*, 64>& m_boxes;
};

} // namespace dud::player

CPBSearchDlg_Simple::CPBSearchDlg_Simple(MyLib::CEnvObj* env, bool console, int mode, const std::string& caption,
                                         dud::player::SearchResult* result, QWidget* parent)
    : SearchPage(env, console, mode, caption, result, parent) {
    auto* outer = new QVBoxLayout(this);
    auto* top = new QGridLayout;
    outer->addLayout(top);
    const auto [startLabel, endLabel] = makeTimeLabels();
    m_pStart = new QDateTimeEdit(this);
    m_pStart->setObjectName("1042");
    m_pEnd = new QDateTimeEdit(this);
    m_pEnd->setObjectName("1043");
    const QDateTime now = QDateTime::currentDateTime();
    for (QDateTimeEdit* edit : {m_pStart, m_pEnd})
        edit->setDisplayFormat("yyyy/MM/dd HH:mm:ss");
    m_pStart->setDateTime(now);
    m_pEnd->setDateTime(now.addSecs(m_nLargestSpan));
    m_pTypes = new MyLib::CMyListCtrl(this);
    m_pTypes->setObjectName("1037");
    setUpTypeList(m_pTypes);
    top->addWidget(startLabel, 0, 0);
    top->addWidget(m_pStart, 0, 1);
    top->addWidget(endLabel, 1, 0);
    top->addWidget(m_pEnd, 1, 1);
    top->addWidget(m_pTypes, 0, 2, 3, 1);
    top->setColumnStretch(3, 1);
    outer->addWidget(makeDestinationRow());

    m_pGrid = new dud::player::CameraGrid(m_aBoxes, this);
    // Indexed from 0 to 63 below, so the parsed string must hold at least 64 characters.
    const std::string allowed = parsePlayerSelect(m_oReg.m_F_s_ReadSZ("system", "PlayerSelect", ""));
    for (int i = 0; i < 64; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "Cam%03d", i + 1);
        auto* box = new QCheckBox(name, m_pGrid);
        // The 64 boxes share this object name, so a lookup by name cannot tell them apart;
        // m_F_p_CameraBox takes the index.
        box->setObjectName("1100");
        box->setEnabled(cameraAllowed(i));
        // A stored tick comes back only if the camera is allowed as well.
        if (allowed[size_t(i)] == '1' && cameraAllowed(i)) {
            m_szCameraMask[i] = '1';
            box->setChecked(true);
        }
        connect(box, &QCheckBox::clicked, this, [this] { m_S_CountCameras(); });
        m_aBoxes[size_t(i)] = box;
    }
    outer->addWidget(m_pGrid, 1);
    m_pLabel = new QLabel(QString::fromStdString(text("SelectedCamera", 2151, "Selected Camera") + ":0"), this);
    m_pLabel->setObjectName("1014");
    outer->addWidget(m_pLabel);
    // Must follow the loop and the label: the count dereferences all 64 boxes and then sets the
    // label's text.
    m_S_CountCameras();
}

// Starts from nothing on each call, so unticked cameras drop out. With cameras 1 and 3 ticked,
// mask positions 0 and 2 become '1' and the label ends in "2 : 1, 3, ".
void CPBSearchDlg_Simple::m_S_CountCameras() {
    // The flags are the characters '0' and '1', not zero bytes.
    std::memset(m_szCameraMask, '0', 64);
    m_nCameraCount = 0;
    std::string list;
    for (int i = 0; i < 64; ++i) {
        if (!m_aBoxes[size_t(i)]->isChecked() || !cameraAllowed(i))
            continue;
        ++m_nCameraCount;
        m_szCameraMask[i] = '1';
        list += std::to_string(i + 1) + ", ";
    }
    m_pLabel->setText(QString::fromStdString(text("SelectedCamera", 2151, "Selected Camera") + " " +
                                             std::to_string(m_nCameraCount) + " : " + list));
}

bool CPBSearchDlg_Simple::m_F_b_Apply() {
    m_S_CountCameras();
    readTypeMask(m_pTypes);
    const QDateTime s = m_pStart->dateTime();
    const QDateTime e = m_pEnd->dateTime();
    const uint64_t start = toUtcMs(s.date().year(), s.date().month(), s.date().day(), s.time().hour(),
                                   s.time().minute(), s.time().second(), 0, false);
    const uint64_t end = toUtcMs(e.date().year(), e.date().month(), e.date().day(), e.time().hour(),
                                 e.time().minute(), e.time().second(), 0, true);
    // Indices count from 0 here, unlike the label: cameras 1 and 3 give "0, 2, ".
    std::string select;
    for (int i = 0; i < 64; ++i)
        if (m_aBoxes[size_t(i)]->isChecked() && cameraAllowed(i))
            select += std::to_string(i) + ", ";
    return checkAndFill(m_nCameraCount, start, end, select);
}

#include "moc_CPBSearchDlg_Simple.cpp"
