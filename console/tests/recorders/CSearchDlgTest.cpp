/*
 * Exercises the LAN search for recorders from the stored target settings through the request, the
 * answers and the countdown to what OK or Cancel does to the XML document. In SearchFixture a UDP
 * socket on loopback plays the recorder, the settings aim the dialog at it, and a replaced clock
 * lets a test jump through the five seconds. Order matters: start() shows the dialog, request()
 * records the peer that answer() writes to, and endSearch() must run before the filter or OK is
 * usable. Tests that only need results feed them in through listed(), without the network.
 */
#include "recorders/CNvrMangDlg.h"
#include "recorders/CSearchDlg.h"

#include <testsupport/ModalAnswerer.h>
#include <testsupport/WaitFor.h>

#include <console/CCMSApp.h>
#include <consoleshared/CWinAES_DUD.h>
#include <controls/CListCtrlEx.h>
#include <controls/CProgressCtrlEx.h>
#include <platform/SettingsStore.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QUdpSocket>

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>

namespace dud::test {
namespace {

const QString kTitle = "NVR Management   <Search Decive>";
// The length is given because the last byte is zero: without it the array would stop after seven
// bytes and the comparison with the received request would fail.
const QByteArray kRequest("AvCm\x31\x30\x14\x00", 8);

// Has to run before the dialog is shown for the values to count for that search. The port is a
// QVariant, so the setting keeps the type the caller passes.
void setTarget(const QString& address, const QVariant& port)
{
    platform::SettingsStore store(CCMSApp::vs_sSettingsStore);
    ASSERT_TRUE(store.setValue("LanSearch", "Address", address));
    ASSERT_TRUE(store.setValue("LanSearch", "Port", port));
}

// A recorder's answer with its fields at their offsets; the rest zero.
struct Answer {
    char mark = 'N';
    std::array<uint8_t, 6> mac{0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E};
    QByteArray name = "Gate";
    // Last octet first: {1, 0, 168, 192} is listed as 192.168.0.1.
    std::array<uint8_t, 4> address{1, 0, 168, 192};
    // Low byte first: 0x50, 0x00 is 80, and 0x90, 0x1F is 0x1F90, which is 8080.
    std::array<uint8_t, 2> port{0x50, 0x00};
    QByteArray brand = "Vantrel";

    // Starts from 512 zero bytes, so text shorter than its field is zero-terminated without
    // further work. MAC, name, address and port follow each other without gaps: 22 to 27, 28 to
    // 76, 77 to 80 and 81 to 82.
    QByteArray bytes() const
    {
        QByteArray b(512, '\0');
        b[0] = mark;
        std::memcpy(b.data() + 22, mac.data(), 6);
        // The limit of 49 stops a long name at byte 76, just before the address at 77. A name of
        // exactly 49 bytes therefore has no terminating zero, which the nameWithoutZero case
        // relies on.
        std::memcpy(b.data() + 28, name.constData(), size_t(std::min<qsizetype>(name.size(), 49)));
        std::memcpy(b.data() + 77, address.data(), 4);
        std::memcpy(b.data() + 81, port.data(), 2);
        // 306 + 206 is 512, so the longest brand ends exactly at the end of the buffer.
        std::memcpy(b.data() + 306, brand.constData(), size_t(std::min<qsizetype>(brand.size(), 206)));
        return b;
    }
};

// Takes the last MAC byte because the dialog lists one row per MAC: two answers meant to give two
// rows need different values here.
Answer answerNamed(const QByteArray& name, uint8_t macEnd, std::array<uint8_t, 4> address = {1, 0, 168, 192})
{
    Answer a;
    a.name = name;
    a.mac[5] = macEnd;
    a.address = address;
    return a;
}

// Builds a result directly, for tests that skip the datagrams. The MAC text has the same
// upper-case form as in recorders(), so equal last bytes make a duplicate.
stDef_SearchResult result(const QString& name, const QString& ip, int macEnd)
{
    stDef_SearchResult r;
    r.m_sName = name;
    r.m_sIP = ip;
    r.m_nHttpPort = 80;
    r.m_sMAC = QString::asprintf("00:1A:2B:3C:4D:%02X", macEnd);
    return r;
}

// system.xml text with `count` recorders N000..; recorder i has the MAC "00:1A:2B:3C:4D:<i+0x40>".
std::string recorders(int count)
{
    // The MACs start at 0x40 so that results with small last bytes, such as 1, 2 or 3, do not
    // collide with configured recorders. A test that wants a collision picks 0x40 or higher.
    std::string xml = "<root><NVR>";
    for (int i = 0; i < count; ++i)
        xml += QString::asprintf("<N%03d Name=\"R%d\" MAC=\"00:1A:2B:3C:4D:%02X\"/>", i, i, i + 0x40).toStdString();
    return xml + "</NVR></root>";
}

// The search dialog on a fixture document, aimed at a responder on 127.0.0.1, on a clock the
// test moves.
class SearchFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Port 0 lets the system choose a free port, so the socket must be bound before
        // localPort() can go into the settings.
        ASSERT_TRUE(responder.bind(QHostAddress::LocalHost, 0));
        setTarget("127.0.0.1", responder.localPort());
        saved = console::searchTiming();
        // The lambda reads the fixture's member on each call, so assigning to now moves the
        // dialog's clock at once. The timing is shared state outside the fixture, hence the copy
        // taken first.
        console::searchTiming().nowMs = [this] { return now; };
        ASSERT_TRUE(document.m_F_b_LoadXML(recorders(1)));
    }
    // Without this the shared timing would keep a lambda pointing into a destroyed fixture, and
    // later tests would not run on the real clock.
    void TearDown() override { console::searchTiming() = saved; }

    void start()
    {
        // The dialog gets pointers to both objects; OK later writes the new recorders into the
        // document and appends their keys to filterKeys.
        dlg.m_S_SetDocument(&document, &filterKeys);
        dlg.show();
    }
    // The request the responder got, and where the answers go.
    QByteArray request()
    {
        // On a timeout the result is empty, so a comparison with kRequest fails instead of the
        // test hanging.
        if (!QTest::qWaitFor([&] { return responder.hasPendingDatagrams(); }, dud::test::kHangMs))
            return {};
        QByteArray data(2048, '\0');
        // Besides cutting the buffer to the received size, this stores the sender's address and
        // port, which answer() needs. It also takes the datagram out of the queue, so a later
        // pending one would be a second request.
        data.truncate(responder.readDatagram(data.data(), data.size(), &peer, &peerPort));
        return data;
    }
    void answer(const QByteArray& data) { ASSERT_EQ(responder.writeDatagram(data, peer, peerPort), data.size()); }
    // Runs the event loop while waiting, which is what lets the dialog read the answers. More rows
    // than asked for also end the wait, so tests check the exact content afterwards.
    bool waitRows(int rows)
    {
        return QTest::qWaitFor([&] { return list().topLevelItemCount() >= rows; }, dud::test::kHangMs);
    }
    // Moves the clock to the full five seconds and calls the handler by hand, so the end does not
    // depend on when a real timer fires.
    void endSearch()
    {
        now = 5000;
        dlg.OnTimer();
    }
    // Ends the search with these results listed.
    void listed(const std::vector<stDef_SearchResult>& results)
    {
        // The results go in while the search is still running. Ending it afterwards enables OK,
        // shows the filter controls and selects row 0, the state the filter and OK tests start
        // from.
        start();
        for (const stDef_SearchResult& r : results)
            dlg.m_S_AddResult(r);
        endSearch();
    }
    CListCtrlEx& list() { return *dlg.m_F_p_List(); }
    QStringList row(int r)
    {
        QStringList texts;
        // Column 0 holds the tick box and has no text to compare, so the texts start at 1: name,
        // IP and MAC.
        for (int c = 1; c < 4; ++c)
            texts << list().topLevelItem(r)->text(c);
        return texts;
    }
    QStringList names()
    {
        QStringList texts;
        for (int r = 0; r < list().topLevelItemCount(); ++r)
            texts << list().topLevelItem(r)->text(1);
        return texts;
    }
    // The ids are object names made of digits. The result is null if no child has that name and
    // type.
    template <typename W>
    W* child(const char* id)
    {
        return dlg.findChild<W*>(id);
    }
    void clickOK() { QTest::mouseClick(child<QPushButton>("1"), Qt::LeftButton); }
    std::string attr(const std::string& key, const char* name)
    {
        // The fallback text differs from an empty string, so a check that expects "" cannot pass
        // on an attribute that is absent.
        return document.m_F_s_GetValue("/root/NVR/" + key, name, "<missing>");
    }

    QUdpSocket responder;
    QHostAddress peer;
    quint16 peerPort = 0;
    console::SearchTiming saved;
    // Milliseconds; a search started while this is 0 ends at 5000.
    int64_t now = 0;
    CXmlObj document;
    QStringList filterKeys;
    // Declared after document and filterKeys, so it is destroyed before the two objects it holds
    // pointers to.
    CSearchDlg dlg;
};

// Writes no settings itself: the test program must already have aimed the search at loopback on a
// port other than the default. This keeps console tests that open the dialog from sending requests
// to the real network.
TEST(LanSearchGuard, ConsoleTestsAimTheSearchAtAHeldLoopbackPort)
{
    const std::optional<console::LanSearchTarget> target = console::lanSearchTarget();
    ASSERT_TRUE(target);
    EXPECT_EQ(target->address, "127.0.0.1");
    EXPECT_NE(target->port, console::kDefaultSearchPort);
    QUdpSocket other;
    // Binding fails only while another socket has the port, so no unrelated program can receive
    // the requests or answer them.
    EXPECT_FALSE(other.bind(QHostAddress::LocalHost, target->port)) << "the port is not held";
}

// Both settings are QVariants so that a case can leave one out or store text where a number
// belongs.
struct TargetCase {
    QVariant address; // invalid: not set
    QVariant port;
    bool valid;
    QString expectedAddress;
    int expectedPort;
};

// Found by GoogleTest through the argument's type; failure messages then show address:port.
void PrintTo(const TargetCase& c, std::ostream* os)
{
    *os << c.address.toString().toStdString() << ':' << c.port.toString().toStdString();
}

class SearchTarget : public ::testing::TestWithParam<TargetCase> {};

TEST_P(SearchTarget, OnlyDottedIPv4AndPortsFrom1To65535AreTaken)
{
    platform::SettingsStore store(CCMSApp::vs_sSettingsStore);
    // Clears what an earlier case or test stored; otherwise the case with two invalid variants
    // would not see the defaults.
    store.remove("LanSearch", "Address");
    store.remove("LanSearch", "Port");
    if (GetParam().address.isValid())
        store.setValue("LanSearch", "Address", GetParam().address);
    if (GetParam().port.isValid())
        store.setValue("LanSearch", "Port", GetParam().port);
    const std::optional<console::LanSearchTarget> target = console::lanSearchTarget();
    ASSERT_EQ(target.has_value(), GetParam().valid);
    // Rejected cases stop here with no target, so their expected address and port are placeholders
    // and not compared.
    if (target) {
        EXPECT_EQ(target->address, GetParam().expectedAddress);
        EXPECT_EQ(target->port, GetParam().expectedPort);
    }
}

// The ports sit on both sides of each limit. 65536 and -1 would turn into 0 and 65535 if cut to 16
// bits, so the range has to be checked on the full number. With nothing stored the target is the
// broadcast address and port 4416.
INSTANTIATE_TEST_SUITE_P(Settings, SearchTarget, ::testing::Values(
    TargetCase{{}, {}, true, "255.255.255.255", 4416},
    TargetCase{"192.168.7.255", 65535, true, "192.168.7.255", 65535},
    TargetCase{"127.0.0.1", 1, true, "127.0.0.1", 1},
    TargetCase{"localhost", 4416, false, {}, 0},
    TargetCase{"256.1.1.1", 4416, false, {}, 0},
    TargetCase{"10.0.0", 4416, false, {}, 0},
    TargetCase{"::1", 4416, false, {}, 0},
    TargetCase{"127.0.0.1", 0, false, {}, 0},
    TargetCase{"127.0.0.1", 65536, false, {}, 0},
    TargetCase{"127.0.0.1", -1, false, {}, 0},
    TargetCase{"127.0.0.1", "http", false, {}, 0}));

TEST_F(SearchFixture, LaidOutWithTheTextsColumnsAndPictures)
{
    start();
    EXPECT_EQ(dlg.objectName(), "316");
    EXPECT_EQ(dlg.windowTitle(), kTitle);
    ASSERT_TRUE(child<QGroupBox>("1192"));
    EXPECT_EQ(child<QGroupBox>("1192")->title(), "Decive List");
    EXPECT_EQ(list().columnCount(), 4);
    const QStringList titles{"", "Name", "IP", "MAC"};
    // The narrow first column has only room for the tick box that SetCheck(row, 0, ...) sets.
    const int widths[] = {21, 120, 120, 120};
    for (int c = 0; c < 4; ++c) {
        EXPECT_EQ(list().headerItem()->text(c), titles[c]);
        EXPECT_EQ(list().header()->sectionSize(c), widths[c]) << c;
    }
    auto* mode = child<QComboBox>("1200");
    ASSERT_TRUE(mode);
    ASSERT_EQ(mode->count(), 3);
    const QStringList modes{"Name : ", "IP : ", "Name | IP : "};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(mode->itemText(i), modes[i]);
        // The item data has to equal the index, since other tests choose a mode by index and
        // expect the matching filter.
        EXPECT_EQ(mode->itemData(i).toInt(), i);
    }
    EXPECT_EQ(mode->currentIndex(), 0);
    for (const char* id : {"1190", "1282"})
        EXPECT_TRUE(child<QLineEdit>(id)) << id;
    for (auto [id, text] : {std::pair{"1276", "Filter"}, std::pair{"1", "OK"}, std::pair{"2", "Cancel"}}) {
        auto* b = child<QPushButton>(id);
        ASSERT_TRUE(b) << id;
        EXPECT_EQ(b->text(), text);
        EXPECT_FALSE(b->icon().isNull()) << id;
    }
    EXPECT_EQ(dlg.m_F_p_Bar()->objectName(), "1110");
}

TEST_F(SearchFixture, OneRequestAndACountDownOnTheMonotonicClock)
{
    start();
    // Taking this request out of the queue is what gives the last check of the test its meaning:
    // nothing further may be pending.
    EXPECT_EQ(request(), kRequest);
    EXPECT_EQ(peer, QHostAddress(QHostAddress::LocalHost));
    CProgressCtrlEx& bar = *dlg.m_F_p_Bar();
    EXPECT_EQ(bar.m_F_s_Text(), "5 Second");

    // Two different MACs, so two rows, listed in the order the answers arrive.
    answer(answerNamed("First", 0x01).bytes());
    answer(answerNamed("Second", 0x02).bytes());
    ASSERT_TRUE(waitRows(2));
    // A click while searching is remembered, but the end of the search selects row 0 again.
    list().setCurrentItem(list().topLevelItem(1));
    dlg.OnNMClickList();
    EXPECT_EQ(dlg.m_F_n_SelectedRow(), 1);

    // The number is 5 minus the whole seconds elapsed: 999 ms still gives 5, 1000 ms gives 4, and
    // 3500 ms gives 5 - 3 = 2. The uneven steps show that it follows the clock and not the count
    // of timer calls.
    const std::pair<int64_t, int> steps[] = {{0, 5}, {999, 5}, {1000, 4}, {1999, 4}, {2000, 3},
                                             {3500, 2}, {4000, 1}, {4999, 1}};
    for (auto [ms, number] : steps) {
        now = ms;
        dlg.OnTimer();
        EXPECT_EQ(bar.m_F_n_Number(), number) << ms;
        // Each second is worth 20: at 4 the bar stands at 20, at 1 it stands at 80.
        EXPECT_EQ(bar.GetPos(), (5 - number) * 20) << ms;
        EXPECT_TRUE(dlg.m_F_b_Searching());
        EXPECT_FALSE(child<QPushButton>("1")->isEnabled());
        EXPECT_FALSE(bar.isHidden());
        for (const char* id : {"1200", "1190", "1282", "1276"})
            EXPECT_TRUE(child<QWidget>(id)->isHidden()) << id;
    }
    endSearch();
    EXPECT_FALSE(dlg.m_F_b_Searching());
    EXPECT_TRUE(child<QPushButton>("1")->isEnabled());
    EXPECT_TRUE(bar.isHidden());
    // The second text box stays hidden after the search because mode 0 uses only the first one.
    EXPECT_TRUE(child<QWidget>("1282")->isHidden());
    for (const char* id : {"1200", "1190", "1276"})
        EXPECT_FALSE(child<QWidget>(id)->isHidden()) << id;
    EXPECT_EQ(dlg.m_F_n_SelectedRow(), 0);
    ASSERT_EQ(list().selectedItems().size(), 1);
    EXPECT_EQ(list().selectedItems().first(), list().topLevelItem(0));

    // The socket is closed: a late answer lists nothing, and no second request went out.
    answer(answerNamed("Late", 0x03).bytes());
    // There is no condition to wait for when nothing should happen, so a fixed pause gives the
    // late datagram time to arrive.
    QTest::qWait(200);
    EXPECT_EQ(names(), (QStringList{"First", "Second"}));
    EXPECT_FALSE(responder.hasPendingDatagrams());
}

TEST_F(SearchFixture, ATargetThatIsNotDottedIPv4SendsNothingAndEndsEmpty)
{
    // The name would lead to the responder if it were resolved, and the port is the responder's
    // own, so a request sent by mistake would show up there. The countdown still runs and ends
    // normally.
    setTarget("localhost", responder.localPort());
    start();
    QCoreApplication::processEvents();
    EXPECT_FALSE(responder.hasPendingDatagrams());
    endSearch();
    EXPECT_EQ(list().topLevelItemCount(), 0);
    EXPECT_TRUE(child<QPushButton>("1")->isEnabled());
}

struct ReplyCase {
    const char* what;
    // A function, so the bytes are built when the case runs and not when it is registered.
    std::function<QByteArray()> datagram;
    int times;
    QStringList row; // empty: no row
    int httpPort;
};

void PrintTo(const ReplyCase& c, std::ostream* os) { *os << c.what; }

// SearchFixture already derives from testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class Replies : public SearchFixture, public ::testing::WithParamInterface<ReplyCase> {};

TEST_P(Replies, OnlyGoodAnswersOfOurBrandGiveOneRowPerMac)
{
    start();
    ASSERT_EQ(request(), kRequest);
    for (int i = 0; i < GetParam().times; ++i)
        answer(GetParam().datagram());
    // Datagrams on loopback arrive in order: once the closing answer is listed, the case's are read.
    answer(answerNamed("Closing", 0xEE).bytes());
    ASSERT_TRUE(QTest::qWaitFor([&] { return names().contains("Closing"); }, dud::test::kHangMs));
    QCoreApplication::processEvents();

    // The closing answer has its own MAC and always takes one row, so a rejected datagram leaves
    // one row and an accepted one leaves two, with the case's row first.
    const int expectedRows = GetParam().row.isEmpty() ? 1 : 2;
    ASSERT_EQ(list().topLevelItemCount(), expectedRows) << names().join(",").toStdString();
    if (!GetParam().row.isEmpty()) {
        EXPECT_EQ(row(0), GetParam().row);
        EXPECT_EQ(dlg.m_F_r_Results().front().m_nHttpPort, GetParam().httpPort);
        // No field of Answer carries this port, so 554 has to come from the program's own default.
        EXPECT_EQ(dlg.m_F_r_Results().front().m_nRtspPort, 554);
    }
    EXPECT_EQ(row(expectedRows - 1)[0], "Closing");
}

const QStringList kGateRow{"Gate", "192.168.0.1", "00:1A:2B:3C:4D:5E"};

// Changes one good answer, so that a rejection can only come from the field the case altered.
QByteArray changed(const std::function<void(Answer&)>& change)
{
    Answer a;
    change(a);
    return a.bytes();
}

// The edge cases probe field ends and text decoding. The repeated brand is 210 bytes cut to 206,
// so its field has no zero. The overlong datagram is 812 bytes and the tail is ignored. The byte
// 0xFC alone is not valid UTF-8, so that name has to be read as Latin-1 and gives the same text as
// the UTF-8 case.
INSTANTIATE_TEST_SUITE_P(Datagrams, Replies, ::testing::Values(
    ReplyCase{"good", [] { return Answer().bytes(); }, 1, kGateRow, 80},
    ReplyCase{"sameMacAgain", [] { return Answer().bytes(); }, 3, kGateRow, 80},
    ReplyCase{"otherFields", [] { return changed([](Answer& a) {
        a.mac = {0xAB, 0xCD, 0xEF, 0x01, 0x02, 0x03}; a.address = {4, 3, 2, 10}; a.port = {0x90, 0x1F}; }); },
        1, {"Gate", "10.2.3.4", "AB:CD:EF:01:02:03"}, 8080},
    ReplyCase{"brandUpperCase", [] { return changed([](Answer& a) { a.brand = "VANTREL"; }); }, 1, kGateRow, 80},
    ReplyCase{"brandLowerCase", [] { return changed([](Answer& a) { a.brand = "vantrel"; }); }, 1, kGateRow, 80},
    ReplyCase{"otherBrand", [] { return changed([](Answer& a) { a.brand = "Norvex"; }); }, 1, {}, 0},
    ReplyCase{"brandWithMore", [] { return changed([](Answer& a) { a.brand = "Vantrel2"; }); }, 1, {}, 0},
    ReplyCase{"noMark", [] { return changed([](Answer& a) { a.mark = 'n'; }); }, 1, {}, 0},
    ReplyCase{"emptyName", [] { return changed([](Answer& a) { a.name = ""; }); }, 1, {}, 0},
    ReplyCase{"shortReply", [] { return Answer().bytes().left(120); }, 1, {}, 0},
    ReplyCase{"allFF", [] { return QByteArray(512, '\xFF'); }, 1, {}, 0},
    ReplyCase{"nameWithoutZero", [] { return changed([](Answer& a) { a.name = QByteArray(49, 'A'); }); }, 1,
              {QString(49, 'A'), "192.168.0.1", "00:1A:2B:3C:4D:5E"}, 80},
    ReplyCase{"brandWithoutZero", [] { return changed([](Answer& a) { a.brand = QByteArray("Vantrel").repeated(30); }); },
              1, {}, 0},
    ReplyCase{"overLong", [] { return Answer().bytes() + QByteArray(300, '\xFF'); }, 1, kGateRow, 80},
    ReplyCase{"utf8Name", [] { return changed([](Answer& a) { a.name = "T\xC3\xBCr 3"; }); }, 1,
              {QString::fromUtf8("T\xC3\xBCr 3"), "192.168.0.1", "00:1A:2B:3C:4D:5E"}, 80},
    ReplyCase{"latin1Name", [] { return changed([](Answer& a) { a.name = "T\xFCr 3"; }); }, 1,
              {QString::fromUtf8("T\xC3\xBCr 3"), "192.168.0.1", "00:1A:2B:3C:4D:5E"}, 80}),
    [](const ::testing::TestParamInfo<ReplyCase>& info) { return std::string(info.param.what); });

struct FilterCase {
    const char* what;
    int mode;
    QString first;
    QString second;
    QStringList names;
};

void PrintTo(const FilterCase& c, std::ostream* os) { *os << c.what; }

class Filter : public SearchFixture, public ::testing::WithParamInterface<FilterCase> {};

TEST_P(Filter, KeepsResultsByUpperCasedSubstrings)
{
    // The names differ in case, and the two gates lie in different networks, so each mode gives a
    // different subset.
    listed({result("Gate North", "192.168.0.10", 1), result("gate south", "10.0.0.5", 2),
            result("Lobby", "192.168.1.7", 3)});
    child<QComboBox>("1200")->setCurrentIndex(GetParam().mode);
    child<QLineEdit>("1190")->setText(GetParam().first);
    child<QLineEdit>("1282")->setText(GetParam().second);
    // Selects the last row first; finding row 0 selected afterwards then proves that the filter
    // reset it.
    list().setCurrentItem(list().topLevelItem(2));
    dlg.OnNMClickList();
    QTest::mouseClick(child<QPushButton>("1276"), Qt::LeftButton);
    EXPECT_EQ(names(), GetParam().names);
    // Row 0 is selected and remembered; with no rows the remembered row stays.
    if (!GetParam().names.isEmpty()) {
        EXPECT_TRUE(list().topLevelItem(0)->isSelected());
        EXPECT_EQ(dlg.m_F_n_SelectedRow(), 0);
    }
}

// In mode 2 both boxes must match: "gate" fits two names, but only Gate North has an address with
// "192.168". An empty box matches everything, so "" with "10.0" filters by address alone.
INSTANTIATE_TEST_SUITE_P(Modes, Filter, ::testing::Values(
    FilterCase{"nameAnyCase", 0, "GATE", "", {"Gate North", "gate south"}},
    FilterCase{"address", 1, "192.168", "", {"Gate North", "Lobby"}},
    FilterCase{"nameAndAddress", 2, "gate", "192.168", {"Gate North"}},
    FilterCase{"addressOnlyInMode2", 2, "", "10.0", {"gate south"}},
    FilterCase{"nothingMatches", 0, "porch", "", {}},
    FilterCase{"bothEmptyShowsAll", 0, "", "", {"Gate North", "gate south", "Lobby"}}),
    [](const ::testing::TestParamInfo<FilterCase>& info) { return std::string(info.param.what); });

TEST_F(SearchFixture, ModeTwoNarrowsTheFirstBoxAndShowsTheSecond)
{
    // The boxes are hidden until the search has ended, so an empty one is completed first.
    listed({});
    auto* mode = child<QComboBox>("1200");
    auto* first = child<QLineEdit>("1190");
    auto* second = child<QLineEdit>("1282");
    EXPECT_EQ(first->width(), 225);
    mode->setCurrentIndex(2);
    EXPECT_EQ(first->width(), 110);
    EXPECT_EQ(first->height(), 23);
    EXPECT_FALSE(second->isHidden());
    // Text is typed and the mode left twice, once for mode 1 and once for mode 0, because both
    // ways out must empty the second box. Text left in a hidden box could otherwise affect a later
    // filter.
    second->setText("10.");
    mode->setCurrentIndex(1);
    EXPECT_EQ(first->width(), 225);
    EXPECT_TRUE(second->isHidden());
    EXPECT_TRUE(second->text().isEmpty());
    mode->setCurrentIndex(2);
    second->setText("10.");
    mode->setCurrentIndex(0);
    EXPECT_TRUE(second->text().isEmpty());
}

const std::vector<stDef_SearchResult> kThree{result("Alpha", "10.0.0.1", 1), result("Beta", "10.0.0.2", 2),
                                             result("Gamma", "10.0.0.3", 3)};

TEST_F(SearchFixture, OkAddsTheTickedRowsAsEmbeddedRecorders)
{
    // Must be stored before OK is clicked. New recorders get Type 1, and this default password for
    // that type is the one expected in PWD.
    ASSERT_TRUE(platform::SettingsStore("Vessamon").setValue("DefaultPasswords", "NvrType1", "s3cret!"));
    listed(kThree);
    list().SetCheck(0, 0, true);
    list().SetCheck(2, 0, true);
    clickOK();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(console::recorderKeys(document), (QStringList{"N000", "N001", "N002"}));
    // Only the keys added by this click are appended; the existing N000 is not among them.
    EXPECT_EQ(filterKeys, (QStringList{"N001", "N002"}));
    EXPECT_EQ(attr("N001", "Name"), "Alpha");
    EXPECT_EQ(attr("N002", "Name"), "Gamma");
    EXPECT_EQ(attr("N002", "IP"), "10.0.0.3");
    EXPECT_EQ(attr("N002", "MAC"), "00:1A:2B:3C:4D:03");

    // Every attribute, in order; the password only as its cipher text.
    const QString xml = QString::fromStdString(document.m_F_s_GetXML());
    // Captures the text between the element name and its end; the loop below then collects each
    // word that stands before =" in document order.
    const QRegularExpressionMatch element = QRegularExpression("<N001 ([^>]*)/>").match(xml);
    ASSERT_TRUE(element.hasMatch()) << xml.toStdString();
    QStringList order;
    for (const QRegularExpressionMatch& m : QRegularExpression("(\\w+)=\"").globalMatch(element.captured(1)))
        order << m.captured(1);
    EXPECT_EQ(order, (QStringList{"Name", "CamCount", "Type", "Model", "DstModel", "IP", "HttpPort", "DstType", "MAC",
                                  "RtspPort", "StreamType", "PlayBackPort", "KIRV", "UID", "PWD", "Remark"}));
    const std::pair<const char*, const char*> values[] = {
        {"CamCount", "0"}, {"Type", "1"}, {"Model", ""}, {"DstModel", ""}, {"HttpPort", "80"}, {"DstType", "0"},
        {"RtspPort", "554"}, {"StreamType", "0"}, {"PlayBackPort", ""}, {"KIRV", "0"}, {"UID", "admin"}, {"Remark", ""}};
    for (auto [name, value] : values)
        EXPECT_EQ(attr("N001", name), value) << name;
    EXPECT_FALSE(xml.contains("s3cret!"));
    // Decrypting shows that the stored value is the right password, while the check before it
    // shows that its plain text occurs nowhere in the document.
    EXPECT_EQ(CWinAES_DUD::s_F_s_Decrypt(attr("N001", "PWD")), "s3cret!");
    EXPECT_TRUE(dlg.m_F_r_Results().empty());
}

TEST_F(SearchFixture, OkWithoutTicksAddsTheRememberedRow)
{
    listed(kThree);
    // Row 1 is chosen because the end of the search already remembers row 0; adding Alpha here
    // would mean the click was ignored.
    list().setCurrentItem(list().topLevelItem(1));
    dlg.OnNMClickList();
    clickOK();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(console::recorderKeys(document), (QStringList{"N000", "N001"}));
    EXPECT_EQ(attr("N001", "Name"), "Beta");
}

TEST_F(SearchFixture, TheSixteenthRecorderIsTheLastAndTheLimitIsSaid)
{
    // N000 to N014 are taken, which leaves one place: Alpha becomes N015 and Beta meets the limit
    // of 16. The dialog still closes as accepted, keeping what was added.
    ASSERT_TRUE(document.m_F_b_LoadXML(recorders(15)));
    listed(kThree);
    list().SetCheck(0, 0, true);
    list().SetCheck(1, 0, true);
    {
        // Must exist before the click, because the box is modal and clickOK() does not return
        // until it is answered.
        ModalAnswerer answerer;
        answerer.expectBox(QCoreApplication::applicationName(), "Decive Max!");
        clickOK();
    }
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(console::recorderKeys(document).size(), 16);
    EXPECT_EQ(attr("N015", "Name"), "Alpha");
    EXPECT_EQ(filterKeys, QStringList{"N015"});
}

TEST_F(SearchFixture, ConfiguredMacsAreSkippedWithOneDuplicateBox)
{
    ASSERT_TRUE(document.m_F_b_LoadXML(recorders(3)));   // MACs ...:40, :41, :42
    // Old A and Old C repeat the MACs of N000 and N002. Both are skipped, and New still gets the
    // next key, N003.
    listed({result("Old A", "10.0.0.1", 0x40), result("Old C", "10.0.0.3", 0x42), result("New", "10.0.0.9", 7)});
    for (int r = 0; r < 3; ++r)
        list().SetCheck(r, 0, true);
    {
        ModalAnswerer answerer;
        answerer.expectBox("Error", "Decive Duplicate!");
        clickOK();
        // Two duplicates were ticked, so a count of 1 proves that the message is not repeated for
        // each of them.
        EXPECT_EQ(answerer.seen().size(), 1u);
    }
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(console::recorderKeys(document), (QStringList{"N000", "N001", "N002", "N003"}));
    EXPECT_EQ(attr("N003", "Name"), "New");
}

TEST_F(SearchFixture, OkOnAnEmptyListAddsNothing)
{
    // The whole text is compared, so even an added empty element or a changed attribute would be
    // noticed.
    const std::string before = document.m_F_s_GetXML();
    listed({});
    clickOK();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(document.m_F_s_GetXML(), before);
    EXPECT_TRUE(filterKeys.isEmpty());
}

TEST_F(SearchFixture, OkDoesNothingWithoutAnOpenDocument)
{
    document.m_F_b_Close();
    listed(kThree);
    clickOK();
    // Unlike the empty list, which is accepted, a closed document keeps the dialog open when OK is
    // clicked.
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_TRUE(filterKeys.isEmpty());
}

TEST_F(SearchFixture, CancelDuringTheCountDownEndsAtOnceAndAddsNothing)
{
    const std::string before = document.m_F_s_GetXML();
    start();
    ASSERT_EQ(request(), kRequest);
    answer(Answer().bytes());
    ASSERT_TRUE(waitRows(1));
    // Two of the five seconds have passed and one recorder is listed, so Cancel has both a running
    // search and a result to discard.
    now = 2000;
    dlg.OnTimer();
    QTest::mouseClick(child<QPushButton>("2"), Qt::LeftButton);
    EXPECT_EQ(dlg.result(), QDialog::Rejected);
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_FALSE(dlg.m_F_b_Searching());
    EXPECT_TRUE(dlg.m_F_r_Results().empty());
    EXPECT_EQ(document.m_F_s_GetXML(), before);
    EXPECT_TRUE(filterKeys.isEmpty());
}

// The one test on the real clock: five seconds with nobody answering.
TEST(SearchRealClock, AnEmptyNetworkEndsAfterFiveSecondsAndOkAddsNothing)
{
    // Built without the fixture, so the clock is not replaced. The responder receives the request
    // but never answers.
    QUdpSocket responder;
    ASSERT_TRUE(responder.bind(QHostAddress::LocalHost, 0));
    setTarget("127.0.0.1", responder.localPort());
    CXmlObj document;
    ASSERT_TRUE(document.m_F_b_LoadXML(recorders(1)));
    const std::string before = document.m_F_s_GetXML();
    QStringList keys;
    CSearchDlg dlg;
    dlg.m_S_SetDocument(&document, &keys);

    std::vector<int> numbers;
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout, [&] {
        // Samples only during the search, so the number left in the bar afterwards does not enter
        // the list.
        if (dlg.m_F_b_Searching())
            numbers.push_back(dlg.m_F_p_Bar()->m_F_n_Number());
    });
    QElapsedTimer clock;
    // Started before the dialog is shown, so the measured time covers the whole search and cannot
    // come out too short.
    clock.start();
    dlg.show();
    sampler.start(50);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dlg.m_F_b_Searching(); }, 30000));
    EXPECT_GE(clock.elapsed(), 5000);
    EXPECT_TRUE(responder.hasPendingDatagrams());
    ASSERT_FALSE(numbers.empty());
    EXPECT_EQ(numbers.front(), 5);
    // Read backwards, the samples must not decrease: 5, 5, 4, 3 becomes 3, 4, 5, 5. Repeats are
    // expected, with a sample about every 50 ms.
    EXPECT_TRUE(std::is_sorted(numbers.rbegin(), numbers.rend())) << "the count went up";
    EXPECT_GE(numbers.back(), 1);
    EXPECT_EQ(dlg.m_F_p_List()->topLevelItemCount(), 0);
    QTest::mouseClick(dlg.findChild<QPushButton*>("1"), Qt::LeftButton);
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(document.m_F_s_GetXML(), before);
}

// The recorder list's Search button.
class RecorderListSearch : public SearchFixture {
protected:
    void open(int count)
    {
        // Loads into the list dialog's own document; OnInitDialog() then has to run again for the
        // rows and the Search button to match it.
        ASSERT_TRUE(list.m_F_r_Document().m_F_b_LoadXML(recorders(count)));
        list.OnInitDialog();
    }
    QPushButton* search() { return list.findChild<QPushButton*>("1275"); }
    // Hides the inherited list() function, so within this class the name means the recorder list
    // dialog and not the search results.
    CNvrMangDlg list;
};

TEST_F(RecorderListSearch, EnabledBelowSixteenRecorders)
{
    // The button's limit matches the one OK enforces: with 15 recorders one place is left, with 16
    // there is none.
    for (auto [count, enabled] : {std::pair{0, true}, std::pair{15, true}, std::pair{16, false}}) {
        open(count);
        EXPECT_EQ(search()->isEnabled(), enabled) << count;
    }
}

TEST_F(RecorderListSearch, AddsTheFoundRecorderEvenUnderAFilterAndRefreshes)
{
    open(2);   // R0, R1
    list.findChild<QLineEdit*>("1187")->setText("R1");
    list.OnBnClickedFilter();
    ASSERT_EQ(list.m_F_p_List()->topLevelItemCount(), 1);
    {
        ModalAnswerer answerer;
        // Runs while the search dialog is open inside the click below. It adds a result, ends the
        // countdown through the shared clock and clicks OK, which closes the dialog and lets that
        // click return.
        answerer.expectDialog(kTitle, [&](QDialog* d) {
            auto* found = qobject_cast<CSearchDlg*>(d);
            ASSERT_TRUE(found);
            found->m_S_AddResult(result("Porch", "10.0.0.7", 9));
            now = 5000;
            found->OnTimer();
            QTest::mouseClick(found->findChild<QPushButton*>("1"), Qt::LeftButton);
        });
        QTest::mouseClick(search(), Qt::LeftButton);
    }
    EXPECT_EQ(console::recorderKeys(list.m_F_r_Document()), (QStringList{"N000", "N001", "N002"}));
    // The new key joined the filter key set, so the filtered list shows it.
    ASSERT_EQ(list.m_F_p_List()->topLevelItemCount(), 2);
    // Porch does not contain the filter text R1, so it can be in the second row only because its
    // key was added to the filter's set.
    EXPECT_EQ(list.m_F_p_List()->topLevelItem(1)->text(2), "Porch");
}

} // namespace
} // namespace dud::test
