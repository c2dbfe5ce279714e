/*
 * Finds recorders on the local network with one UDP request and lets the user copy chosen ones
 * into a recorder configuration. The first show opens a socket, sends the request and starts a 100
 * ms timer; answers are parsed and collected in m_vResults by MAC, and the timer moves them into
 * the list until the search time has run out. Only then do OK and the filter controls become
 * usable. The filter hides rows but leaves m_vResults alone, so rows are traced back to results by
 * MAC and not by position. OK writes straight into the document handed over with m_S_SetDocument,
 * which must therefore be called before the user accepts.
 */
#include "CSearchDlg.h"

#include <platform/Tick.h>

#include "../ConsoleResources.h"
#include "../ConsoleTexts.h"
#include "RecorderDialogParts.h"

#include <console/CCMSApp.h>
#include <consoleshared/Prompts.h>
#include <consoleshared/RecorderEntry.h>
#include <controls/CListCtrlEx.h>
#include <controls/CProgressCtrlEx.h>
#include <devices/CBrandCatalogue.h>
#include <platform/Debug.h>
#include <platform/SettingsStore.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QHostAddress>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QTimer>
#include <QUdpSocket>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>
#include <cstring>

using dud::console::ConsoleTexts;

namespace dud::console {

namespace {

const QString kGroup = QStringLiteral("LanSearch");
// Byte offsets within a reply. The fields touch each other: the MAC fills 22 to 27, the name 28 to
// 76, the address 77 to 80 and the port 81 and 82, so moving one offset cuts into its neighbour.
constexpr int kMarkOffset = 0;
constexpr char kMark = 'N';
constexpr int kMacOffset = 22;
constexpr int kNameOffset = 28;
constexpr int kIpOffset = 77;     // the name ends before it
constexpr int kPortOffset = 81;
constexpr int kBrandOffset = 306; // the brand runs to the end of the 512 bytes

// The bytes from `from` up to the first zero byte or `end`, whichever comes first.
QByteArray zeroEnded(const QByteArray& buffer, int from, int end)
{
    const char* start = buffer.constData() + from;
    // The search stops at `end`, so a field that fills its whole space without a zero byte does
    // not run into the next one. The caller must keep `from` and `end` inside the buffer.
    const void* zero = std::memchr(start, 0, size_t(end - from));
    return QByteArray(start, zero ? int(static_cast<const char*>(zero) - start) : end - from);
}

// Tries UTF-8 first and falls back to Latin-1, which accepts any byte: a lone E9 is no valid UTF-8
// and becomes "é".
QString decodeName(const QByteArray& bytes)
{
    // Stateless makes a sequence cut off at the end count as an error instead of being held back
    // for a next call.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The decoder returns a lazy object, and the conversion to QString is what runs it. With
    // `auto` here, hasError() would be asked before anything was decoded.
    const QString text = utf8(bytes);
    return utf8.hasError() ? QString::fromLatin1(bytes) : text;
}

} // namespace

// Reads the settings on each call, so a changed target applies to the next search. A bad address
// or port yields nullopt and a debug line, and no default is put in its place; the defaults serve
// only values that are absent.
std::optional<LanSearchTarget> lanSearchTarget()
{
    const dud::platform::SettingsStore store(CCMSApp::vs_sSettingsStore);
    const QString address = store.value(kGroup, "Address", QStringLiteral("255.255.255.255")).toString();
    bool portOk = false;
    // Going through text lets a port stored as a number and one stored as a string take the same
    // path; text that is no number clears portOk.
    const int port = store.value(kGroup, "Port", int(kDefaultSearchPort)).toString().toInt(&portOk);

    static const QRegularExpression dotted(QStringLiteral("^(\\d{1,3})\\.(\\d{1,3})\\.(\\d{1,3})\\.(\\d{1,3})$"));
    const QRegularExpressionMatch m = dotted.match(address);
    bool addressOk = m.hasMatch();
    for (int i = 1; addressOk && i <= 4; ++i)
        addressOk = m.captured(i).toInt() <= 255;
    if (!addressOk || !portOk || port < 1 || port > 65535) {
        dud::platform::debugLine("LAN search: the target \"" + address.toStdString() + "\" port \"" +
                                 store.value(kGroup, "Port").toString().toStdString() +
                                 "\" is not a dotted IPv4 address and a port 1-65535; nothing is sent");
        return std::nullopt;
    }
    return LanSearchTarget{address, quint16(port)};
}

QByteArray discoveryDatagram()
{
    // A 20-byte request whose length field (offset 18) is 0: only its 8-byte head goes out.
    return QByteArray("AvCm\x31\x30\x14\x00", 8);
}

// Turns one datagram into a result, or nullopt when the mark, the brand or the name does not fit.
// An empty datagram leaves the buffer all zeros and fails at the mark.
std::optional<stDef_SearchResult> parseSearchReply(const QByteArray& datagram)
{
    // One byte more than a reply, zeroed: short replies read as zeros past their end.
    QByteArray buffer(kSearchReplySize + 1, '\0');
    std::memcpy(buffer.data(), datagram.constData(), size_t(std::min<qsizetype>(datagram.size(), kSearchReplySize)));
    // The step through uint8_t matters where char is signed: without it, byte C0 would widen to a
    // huge number instead of 192.
    auto byte = [&](int i) { return unsigned(uint8_t(buffer[i])); };

    if (buffer[kMarkOffset] != kMark)
        return std::nullopt;
    const QString brand = QString::fromLatin1(zeroEnded(buffer, kBrandOffset, kSearchReplySize));
    const std::string_view ours = CBrandCatalogue::vs_sBrandWord;
    if (brand.compare(QLatin1StringView(ours.data(), qsizetype(ours.size())), Qt::CaseInsensitive) != 0)
        return std::nullopt;
    stDef_SearchResult result;
    result.m_sName = decodeName(zeroEnded(buffer, kNameOffset, kIpOffset));
    if (result.m_sName.isEmpty())
        return std::nullopt;
    result.m_sIP = QString::asprintf("%u.%u.%u.%u", byte(kIpOffset + 3), byte(kIpOffset + 2), byte(kIpOffset + 1),
                                     byte(kIpOffset));
    // Low byte first: 90 1F gives 0x1F90, which is 8080.
    result.m_nHttpPort = int(byte(kPortOffset) | byte(kPortOffset + 1) << 8);
    // Upper-case hex with two digits per byte gives each MAC one spelling. The dialog compares
    // MACs as text, both among results and against the document, so a change of format here would
    // break the duplicate checks.
    result.m_sMAC = QString::asprintf("%02X:%02X:%02X:%02X:%02X:%02X", byte(kMacOffset), byte(kMacOffset + 1),
                                      byte(kMacOffset + 2), byte(kMacOffset + 3), byte(kMacOffset + 4),
                                      byte(kMacOffset + 5));
    return result;
}

// Hands out a reference to one shared object, so a caller can replace the clock or the duration. A
// dialog copies it when its search starts and does not notice later changes.
SearchTiming& searchTiming()
{
    static SearchTiming timing{[] { return dud::platform::monotonicMs(); }};
    return timing;
}

} // namespace dud::console

namespace {

constexpr int kEmbeddedType = 1;
constexpr int kNarrowFilter = 110;
constexpr int kWideFilter = 225;
constexpr int kFilterHeight = 23;

// Relies on the catalogue holding an entry of type 1, because the iterator is dereferenced
// directly.
const stDef_NvrTypeInfo& embeddedType()
{
    const auto& types = CBrandCatalogue::vs_arNvrTypeInfo;
    return *std::find_if(types.begin(), types.end(), [](const stDef_NvrTypeInfo& t) { return t.m_nType == kEmbeddedType; });
}

} // namespace

CSearchDlg::CSearchDlg(QWidget* parent) : QDialog(parent)
{
    dud::console::initConsoleResources();
    setObjectName("316");
    setWindowTitle(ConsoleTexts::text("NVRManagement", "NVR Management") + "   <" +
                   ConsoleTexts::text("NVRSearchNVR", "Search Decive") + ">");

    auto* group = new QGroupBox(ConsoleTexts::text("DeciveList", "Decive List"), this);
    group->setObjectName("1192");
    m_pList = new CListCtrlEx(group);
    m_pList->setObjectName("1096");
    m_pList->setSelectionMode(QAbstractItemView::SingleSelection);
    m_pList->SetExtendedStyle(0x25);
    m_pList->m_S_SetShowSelectionAlways(true);
    // One-line rows: the rows added while answers come in need no measuring of every row.
    m_pList->setUniformRowHeights(true);
    // The style's minimum section size would widen the check-box column.
    m_pList->header()->setMinimumSectionSize(21);
    m_pList->InsertColumn(0, QString(), 0, 21);
    m_pList->InsertColumn(1, ConsoleTexts::text("Name", "Name"), 0, 120);
    m_pList->InsertColumn(2, ConsoleTexts::text("IP", "IP"), 0, 120);
    m_pList->InsertColumn(3, ConsoleTexts::text("MAC", "MAC"), 0, 120);

    m_pBar = new CProgressCtrlEx(group);
    m_pBar->setObjectName("1110");
    m_pBar->setFixedHeight(kFilterHeight);
    m_pBar->m_S_SetText(ConsoleTexts::text("Second", "Second"));

    const QString name = ConsoleTexts::text("Name", "Name");
    const QString ip = ConsoleTexts::text("IP", "IP");
    m_pMode = new QComboBox(group);
    m_pMode->setObjectName("1200");
    // The number stored with each entry is the filter mode that OnCbnSelchangeMode and
    // OnBnClickedFilter read: 0 name, 1 IP, 2 both. The entries may be reordered as long as these
    // numbers stay with their texts.
    m_pMode->addItem(name + " : ", 0);
    m_pMode->addItem(ip + " : ", 1);
    m_pMode->addItem(name + " | " + ip + " : ", 2);
    m_pMode->setCurrentIndex(0);
    m_pFilter1 = new QLineEdit(group);
    m_pFilter1->setObjectName("1190");
    m_pFilter1->setFixedSize(kWideFilter, kFilterHeight);
    m_pFilter2 = new QLineEdit(group);
    m_pFilter2->setObjectName("1282");
    m_pFilter2->setFixedSize(kNarrowFilter, kFilterHeight);
    m_pFilterButton = dud::console::pictureButton(group, "1276", "Filter", "Filter", 406);
    m_pOK = dud::console::pictureButton(this, "1", "OK", "OK", 400);
    m_pOK->setDefault(true);
    auto* cancel = dud::console::pictureButton(this, "2", "Cancel", "Cancel", 403);

    // The bar and the filter controls share one line; only one side shows at a time.
    auto* line = new QHBoxLayout;
    line->addWidget(m_pBar, 1);
    line->addWidget(m_pMode);
    line->addWidget(m_pFilter1);
    line->addWidget(m_pFilter2);
    line->addStretch(0);
    line->addWidget(m_pFilterButton);
    auto* groupLayout = new QVBoxLayout(group);
    groupLayout->addWidget(m_pList, 1);
    groupLayout->addLayout(line);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    bottom->addWidget(m_pOK);
    bottom->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group, 1);
    layout->addLayout(bottom);
    resize(480, 330);

    m_pTimer = new QTimer(this);
    m_pTimer->setInterval(100);
    connect(m_pTimer, &QTimer::timeout, this, &CSearchDlg::OnTimer);
    connect(m_pMode, &QComboBox::currentIndexChanged, this, &CSearchDlg::OnCbnSelchangeMode);
    connect(m_pFilterButton, &QPushButton::clicked, this, &CSearchDlg::OnBnClickedFilter);
    connect(m_pList, &QTreeWidget::itemClicked, this, &CSearchDlg::OnNMClickList);
    connect(m_pOK, &QPushButton::clicked, this, &CSearchDlg::accept);
    connect(cancel, &QPushButton::clicked, this, &CSearchDlg::reject);
}

CSearchDlg::~CSearchDlg() = default;

// Keeps both pointers without owning them, so they must stay valid until the dialog has closed.
// Without a document accept() does nothing; `filterKeys` may be null, and then the new keys are
// not reported.
void CSearchDlg::m_S_SetDocument(CXmlObj* document, QStringList* filterKeys)
{
    m_pXml = document;
    m_pFilterKeys = filterKeys;
}

void CSearchDlg::m_S_ClearResults()
{
    m_vResults.clear();
    m_arMacFilter.clear();
}

void CSearchDlg::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    OnInitDialog();
}

// Runs from every show event, but m_bStarted lets only the first one through, so hiding and
// showing the dialog again starts no second search.
void CSearchDlg::OnInitDialog()
{
    if (m_bStarted)
        return;
    m_bStarted = true;
    m_objTiming = dud::console::searchTiming();

    m_pOK->setEnabled(false);
    for (QWidget* w : {static_cast<QWidget*>(m_pMode), static_cast<QWidget*>(m_pFilter1),
                       static_cast<QWidget*>(m_pFilter2), static_cast<QWidget*>(m_pFilterButton)})
        w->hide();
    m_pBar->show();
    m_S_Refresh();

    // Must be set before the OnTimer call below, which returns at once when no search is running.
    m_bSearching = true;
    m_nStartMs = m_objTiming.nowMs();
    m_pSocket = new QUdpSocket(this);
    connect(m_pSocket, &QUdpSocket::readyRead, this, &CSearchDlg::m_S_ReadReplies);
    const std::optional<dud::console::LanSearchTarget> target = dud::console::lanSearchTarget();
    // Port 0 lets the system pick a free port; the answers come back to it. When the bind fails or
    // there is no target, the timer still runs its course and the dialog ends with an empty list
    // and OK enabled.
    if (!m_pSocket->bind(QHostAddress::AnyIPv4, 0)) {
        dud::platform::debugLine("LAN search: no UDP socket: " + m_pSocket->errorString().toStdString());
    } else if (target) {
        const QByteArray request = dud::console::discoveryDatagram();
        if (m_pSocket->writeDatagram(request, QHostAddress(target->address), target->port) != request.size())
            dud::platform::debugLine("LAN search: the request to " + target->address.toStdString() + " failed: " +
                                     m_pSocket->errorString().toStdString());
    }
    m_pTimer->start();
    OnTimer();
}

// One step of the count-down: shows the answers that came in since the last step, then either ends
// the search or moves the bar.
void CSearchDlg::OnTimer()
{
    if (!m_bSearching)
        return;
    m_S_FlushRows();
    // The lower bound keeps the bar from going negative should the clock step back.
    const int64_t elapsed = std::max<int64_t>(m_objTiming.nowMs() - m_nStartMs, 0);
    if (elapsed >= m_objTiming.durationMs) {
        m_S_EndSearch();
        return;
    }
    // Whole seconds, so the number before the word counts 5 down to 1.
    const double seconds = double(elapsed / 1000);
    // With a duration of 5000 ms, 2300 ms elapsed count as 2 seconds and put the bar at 40.
    m_pBar->SetPos(int(seconds / (double(m_objTiming.durationMs) / 1000.0) * 100.0));
}

void CSearchDlg::m_S_ReadReplies()
{
    // Drains everything that is waiting: Qt does not signal readyRead for the next datagram while
    // an earlier one is left unread.
    while (m_pSocket && m_pSocket->hasPendingDatagrams()) {
        QByteArray datagram(dud::console::kSearchReplySize, '\0');
        QHostAddress sender;
        // A longer datagram's bytes beyond the reply size are dropped.
        const qint64 size = m_pSocket->readDatagram(datagram.data(), datagram.size(), &sender);
        if (size < 0) {
            dud::platform::debugLine("LAN search: receive failed: " + m_pSocket->errorString().toStdString());
            break;
        }
        datagram.truncate(size);
        if (const std::optional<stDef_SearchResult> result = dud::console::parseSearchReply(datagram)) {
            dud::platform::debugLine("LAN search: " + result->m_sMAC.toStdString() + " answered from " +
                                     sender.toString().toStdString());
            m_S_AddResult(*result);
        }
    }
}

// The first answer with a given MAC wins and later ones are dropped, so a MAC identifies exactly
// one entry of m_vResults. The filter and accept() depend on that.
void CSearchDlg::m_S_AddResult(const stDef_SearchResult& result)
{
    if (std::any_of(m_vResults.begin(), m_vResults.end(), [&](const stDef_SearchResult& r) { return r.m_sMAC == result.m_sMAC; }))
        return;
    m_vResults.push_back(result);
    // Rows join the list on the next count-down step: one repaint for a burst of answers.
    if (!m_bSearching && !m_bFilter)
        m_S_FlushRows();
}

// Takes the row count as the index of the first result not yet shown. This holds only while the
// list is unfiltered and in the order of m_vResults, as it is during a search, when the filter
// controls are hidden.
void CSearchDlg::m_S_FlushRows()
{
    for (size_t i = size_t(m_pList->topLevelItemCount()); i < m_vResults.size(); ++i)
        m_S_AppendRow(m_vResults[i]);
}

void CSearchDlg::m_S_AppendRow(const stDef_SearchResult& result)
{
    const int row = m_pList->InsertItem(m_pList->topLevelItemCount(), QString());
    m_pList->SetItemText(row, 1, result.m_sName);
    m_pList->SetItemText(row, 2, result.m_sIP);
    m_pList->SetItemText(row, 3, result.m_sMAC);
}

// May be called repeatedly: reject() calls it even after the search has ended by itself. Clearing
// the pointer makes the later call skip the socket and also ends the loop in m_S_ReadReplies.
void CSearchDlg::m_S_StopSocket()
{
    m_bSearching = false;
    m_pTimer->stop();
    if (m_pSocket) {
        m_pSocket->close();
        // Deletion waits for the event loop, so a socket signal still being handled does not lose
        // its sender.
        m_pSocket->deleteLater();
        m_pSocket = nullptr;
    }
}

// Closes the socket first, so that no further answer comes in, then shows the ones received since
// the last timer step before the first row is selected.
void CSearchDlg::m_S_EndSearch()
{
    m_S_StopSocket();
    m_S_FlushRows();
    m_pOK->setEnabled(true);
    m_pMode->show();
    m_pFilter1->show();
    m_pFilterButton->show();
    m_pFilter2->hide();
    m_pBar->hide();
    m_S_SelectFirstRow();
}

void CSearchDlg::m_S_SelectFirstRow()
{
    if (QTreeWidgetItem* item = m_pList->topLevelItem(0)) {
        m_pList->setCurrentItem(item);
        item->setSelected(true);
    }
    OnNMClickList();
}

// Remembers the selected row for m_F_v_ChosenRows. With nothing selected the old number stays,
// which is why that method checks it against the row count.
void CSearchDlg::OnNMClickList()
{
    const QList<QTreeWidgetItem*> selected = m_pList->selectedItems();
    if (!selected.isEmpty())
        m_nSelectedRow = m_pList->indexOfTopLevelItem(selected.first());
}

void CSearchDlg::OnCbnSelchangeMode()
{
    if (m_pMode->currentData().toInt() == 2) {
        m_pFilter1->setFixedSize(kNarrowFilter, kFilterHeight);
        m_pFilter2->show();
    } else {
        m_pFilter1->setFixedSize(kWideFilter, kFilterHeight);
        m_pFilter2->hide();
    }
    // Emptied on each change of mode, so text left in the hidden box cannot keep the filter
    // switched on. The list itself changes only when the filter button is pressed.
    m_pFilter2->clear();
}

// Matches parts of the text without regard to case: "gate" finds "Main Gate 2". Two empty boxes
// switch the filter off.
void CSearchDlg::OnBnClickedFilter()
{
    const QString first = m_pFilter1->text().toUpper();
    const QString second = m_pFilter2->text().toUpper();
    m_arMacFilter.clear();
    if (first.isEmpty() && second.isEmpty()) {
        m_bFilter = false;
    } else {
        const int mode = m_pMode->currentData().toInt();
        for (const stDef_SearchResult& r : m_vResults) {
            const bool nameHit = r.m_sName.toUpper().contains(first);
            // An empty text is contained in every string, so in mode 2 a box left empty puts no
            // condition on its column: an empty name with "1.20" filters by IP alone.
            const bool keep = mode == 0 ? nameHit
                            : mode == 1 ? r.m_sIP.toUpper().contains(first)
                                        : nameHit && r.m_sIP.toUpper().contains(second);
            if (keep)
                m_arMacFilter << r.m_sMAC;
        }
        m_bFilter = true;
    }
    m_S_Refresh();
}

// Rebuilds the rows from m_vResults, so check marks set earlier are lost. The first row is
// selected anew, because the remembered row number may now mean another recorder.
void CSearchDlg::m_S_Refresh()
{
    m_pList->DeleteAllItems();
    for (const stDef_SearchResult& r : m_vResults)
        if (!m_bFilter || m_arMacFilter.contains(r.m_sMAC))
            m_S_AppendRow(r);
    m_S_SelectFirstRow();
}

// Check marks take precedence: with rows 1 and 3 ticked and row 0 selected the answer is 1 and 3.
// The selected row counts only when none is ticked, and an empty list gives an empty answer.
std::vector<int> CSearchDlg::m_F_v_ChosenRows() const
{
    std::vector<int> rows;
    for (int row = 0; row < m_pList->topLevelItemCount(); ++row)
        if (m_pList->GetCheck(row, 0))
            rows.push_back(row);
    if (rows.empty() && m_nSelectedRow < m_pList->topLevelItemCount())
        rows.push_back(m_nSelectedRow);
    return rows;
}

// Writes one result under a fresh key. Expects m_pXml to be set, which accept() has checked. An
// empty key means none was available, and then false is returned with the document unchanged.
bool CSearchDlg::m_F_b_AddRecorder(const stDef_SearchResult& result)
{
    const std::string key = dud::console::newRecorderKey(*m_pXml);
    if (key.empty())
        return false;
    if (m_pFilterKeys)
        *m_pFilterKeys << QString::fromStdString(key);
    using dud::consoleshared::RecorderField;
    // A found recorder is written in its own order: no playback port, KIRV "0", the embedded type's
    // default account.
    constexpr RecorderField kOrder[] = {
        RecorderField::Name,     RecorderField::CamCount,   RecorderField::Type,         RecorderField::Model,
        RecorderField::DstModel, RecorderField::IP,         RecorderField::HttpPort,     RecorderField::DstType,
        RecorderField::MAC,      RecorderField::RtspPort,   RecorderField::StreamType,   RecorderField::PlayBackPort,
        RecorderField::KIRV,     RecorderField::UID,        RecorderField::PWD,          RecorderField::Remark};
    // Fields not set below, such as the camera count, model and remark, are written with the
    // defaults of RecorderEntry.
    dud::consoleshared::RecorderEntry entry;
    entry.name = result.m_sName.toStdString();
    entry.type = kEmbeddedType;
    entry.ip = result.m_sIP.toStdString();
    entry.httpPort = dud::consoleshared::RecorderPort::of(result.m_nHttpPort);
    entry.mac = result.m_sMAC.toStdString();
    entry.rtspPort = dud::consoleshared::RecorderPort::of(result.m_nRtspPort);
    entry.playbackPort = {};
    entry.kirv = '0';
    entry.user = std::string(embeddedType().m_sDefUser);
    entry.password = CBrandCatalogue::s_F_s_GetNvrTypePassword(kEmbeddedType);
    dud::consoleshared::writeRecorderEntry(*m_pXml, key, entry, kOrder);
    return true;
}

// Adds the chosen recorders one by one. Those already written stay in the document when a later
// one is a duplicate or meets the limit.
void CSearchDlg::accept()
{
    if (m_bSearching || !m_pXml || !m_pXml->m_F_b_IsOpen())
        return;
    bool duplicate = false;
    for (const int row : m_F_v_ChosenRows()) {
        // Counted again for each row, because every recorder added brings the document closer to
        // the limit. Reaching it ends the loop, as the remaining rows could not be added either.
        if (dud::console::recorderKeys(*m_pXml).size() >= dud::console::kMaxRecorders) {
            dud::consoleshared::Prompts::show(this, QCoreApplication::applicationName(),
                                              ConsoleTexts::text("DeciveLimMax", "Decive Max!"));
            break;
        }
        // Under a filter, row 0 may be the fifth result, so the row's MAC and not its number leads
        // back to the entry.
        const QString mac = m_pList->topLevelItem(row)->text(3);
        const auto found = std::find_if(m_vResults.begin(), m_vResults.end(),
                                        [&](const stDef_SearchResult& r) { return r.m_sMAC == mac; });
        if (found == m_vResults.end())
            continue;
        const std::string macText = mac.toStdString();
        // Read afresh for each row, so recorders added earlier in this loop are compared too.
        const QStringList keys = dud::console::recorderKeys(*m_pXml);
        if (std::any_of(keys.begin(), keys.end(), [&](const QString& key) {
                return m_pXml->m_F_s_GetValue(dud::consoleshared::recorderEntryPath(key.toStdString()), "MAC", "") ==
                       macText;
            })) {
            // Only noted here, so that several duplicates lead to a single message after the loop.
            duplicate = true;
            continue;
        }
        m_F_b_AddRecorder(*found);
    }
    if (duplicate)
        dud::consoleshared::Prompts::show(this, ConsoleTexts::text("Error", "Error"),
                                          ConsoleTexts::text("DeciveDuplicate", "Decive Duplicate!"));
    m_S_ClearResults();
    QDialog::accept();
}

// Also reached through Esc and the window's close button, possibly in the middle of a search, so
// the timer and socket are stopped before the results are dropped.
void CSearchDlg::reject()
{
    m_S_StopSocket();
    m_S_ClearResults();
    QDialog::reject();
}
