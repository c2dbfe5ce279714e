// The recorder dialogs' two costs, each beside what it is measured against:
// - filling and painting the report list with 1024 rows (16 recorders x 64 cameras) and a check
//   box per row against a plain QTableWidget with the same rows and check boxes (goal: at most
//   twice its cost);
// - the configuration repair pass on the largest configuration (16 x 64 cameras, every fourth
//   switched off, 100 divisions and 32 groups of 64 members with all seven tile orders) against
//   one load and save of the same document with CXmlObj (goal: at most three times).
// Run: QT_QPA_PLATFORM=offscreen RecorderDialogsBench

#include "recorders/ConfigRepair.h"

#include <common/CXmlObj.h>
#include <controls/CListCtrlEx.h>

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QPainter>
#include <QTableWidget>
#include <QTemporaryDir>

#include <string>

namespace {

// Registers two pairs of benchmarks, each pair doing comparable work on shared input so that their
// times can be set against each other. The list pair takes its texts from cell and paints through
// render into an image, without showing a window. The configuration pair parses one generated XML
// text, put together by largestConfiguration from memberSets and tileOrders. The ratios are left
// to the reader of the output, since nothing here computes or checks them.
constexpr int kRecorders = 16;
constexpr int kCameras = 64;
constexpr int kColumns = 6;
// The widths add up to 611 pixels, so the columns fit into the 640 pixel view.
constexpr int kWidths[kColumns] = {21, 50, 150, 150, 120, 120};
const QSize kView(640, 480);

// Text for both lists, so they store and draw the same strings. Row 65 gives C001, Camera 1 of N1,
// Cam065, O and remark 65. Column 0 holds the check box and is not asked for here.
QString cell(int row, int column) {
    switch (column) {
    case 1: return QString::asprintf("C%03d", row % kCameras);
    case 2: return QString("Camera %1 of N%2").arg(row % kCameras).arg(row / kCameras);
    case 3: return QString("Cam%1").arg(row, 3, 10, QChar('0'));
    case 4: return row % 3 ? QStringLiteral("O") : QStringLiteral("X");
    default: return QString("remark %1").arg(row);
    }
}

// Paints synchronously into the image, so the cost falls inside the calling iteration instead of
// waiting for the event loop. The painter ends on return, before the image is used again.
void render(QWidget& widget, QImage& image) {
    QPainter painter(&image);
    widget.render(&painter);
}

// Columns, size and style are set up once outside the loop; an iteration pays for clearing,
// filling and painting.
void BM_ListCtrlExFillAndPaint(benchmark::State& state) {
    CListCtrlEx list;
    list.resize(kView);
    list.SetExtendedStyle(0x25);
    for (int c = 0; c < kColumns; ++c)
        list.InsertColumn(c, c ? QString("Column %1").arg(c) : QString(), 0, kWidths[c]);
    QImage image(kView, QImage::Format_RGB32);
    for (auto _ : state) {
        list.DeleteAllItems();
        for (int r = 0; r < kRecorders * kCameras; ++r) {
            // The index the control returns is used from here on, not r, so the texts and the
            // check reach the row that was inserted.
            const int row = list.InsertItem(r, QString());
            for (int c = 1; c < kColumns; ++c)
                list.SetItemText(row, c, cell(r, c));
            list.SetCheck(row, 0, r % 4 != 0);
        }
        render(list, image);
    }
    // Counts rows, 1024 an iteration, so the reported rate is rows a second.
    state.SetItemsProcessed(state.iterations() * kRecorders * kCameras);
}
BENCHMARK(BM_ListCtrlExFillAndPaint)->Unit(benchmark::kMillisecond);

// The same steps as for the other list: clear, fill 1024 rows with the same texts and checks,
// paint once.
void BM_QTableWidgetFillAndPaint(benchmark::State& state) {
    QTableWidget table;
    table.resize(kView);
    table.setColumnCount(kColumns);
    for (int c = 0; c < kColumns; ++c) {
        table.setHorizontalHeaderItem(c, new QTableWidgetItem(c ? QString("Column %1").arg(c) : QString()));
        table.setColumnWidth(c, kWidths[c]);
    }
    // Hides the row numbers, so that painting them is not counted.
    table.verticalHeader()->hide();
    QImage image(kView, QImage::Format_RGB32);
    for (auto _ : state) {
        // Dropping the rows deletes the items of the previous iteration, which the table owns. The
        // rows must then exist again before setItem can place anything in them.
        table.setRowCount(0);
        table.setRowCount(kRecorders * kCameras);
        for (int r = 0; r < kRecorders * kCameras; ++r) {
            auto* box = new QTableWidgetItem;
            box->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled | Qt::ItemIsSelectable);
            // Rows 0, 4, 8 and so on are unchecked, 768 of 1024 checked, as in the other list.
            box->setCheckState(r % 4 != 0 ? Qt::Checked : Qt::Unchecked);
            table.setItem(r, 0, box);
            for (int c = 1; c < kColumns; ++c)
                table.setItem(r, c, new QTableWidgetItem(cell(r, c)));
        }
        render(table, image);
    }
    state.SetItemsProcessed(state.iterations() * kRecorders * kCameras);
}
BENCHMARK(BM_QTableWidgetFillAndPaint)->Unit(benchmark::kMillisecond);

// Seven tile orders of the layouts' tile counts, naming the cameras in turn.
std::string tileOrders(int seed) {
    static const int kTiles[7] = {1, 4, 6, 9, 16, 32, 64};
    std::string attributes;
    for (int d = 0; d < 7; ++d) {
        attributes += " Div0" + std::to_string(d) + "=\"";
        for (int t = 0; t < kTiles[d]; ++t) {
            const int camera = (seed + t) % (kRecorders * kCameras);
            char entry[16];
            std::snprintf(entry, sizeof entry, "%s%03d:%03d", t ? "," : "", camera / kCameras, camera % kCameras);
            attributes += entry;
        }
        attributes += "\"";
    }
    return attributes;
}

// `count` elements "<prefix>%03d" of 64 members each with their tile orders.
std::string memberSets(const char* prefix, int count) {
    std::string xml;
    for (int s = 0; s < count; ++s) {
        char name[32];
        std::snprintf(name, sizeof name, "%s%03d", prefix, s);
        xml += std::string("<") + name + " Name=\"set\" Count=\"64\"" + tileOrders(s * 7) + ">";
        for (int m = 0; m < 64; ++m) {
            const int camera = (s * 13 + m * 5) % (kRecorders * kCameras);
            xml += "<M NVR=\"" + std::to_string(camera / kCameras) + "\" Cam=\"" + std::to_string(camera % kCameras) +
                   "\" LowBitrate=\"0\"/>";
        }
        xml += std::string("</") + name + ">";
    }
    return xml;
}

const std::string& largestConfiguration() {
    // Built on the first call and kept, so both benchmarks parse the same text and later calls
    // just return the reference.
    static const std::string xml = [] {
        std::string text = "<root><NVR>";
        for (int n = 0; n < kRecorders; ++n) {
            char key[8];
            std::snprintf(key, sizeof key, "N%03d", n);
            text += std::string("<") + key + " Name=\"site\" Type=\"" + (n % 2 ? "1" : "0") + "\"" + tileOrders(n * 64) + ">";
            for (int c = 0; c < kCameras; ++c) {
                char camera[96];
                // Cameras 0, 4, 8 and so on are switched off, 16 of a recorder's 64.
                std::snprintf(camera, sizeof camera, "<C%03d Name=\"cam\" Enable=\"%d\" LowBitrate=\"%d\"/>", c,
                              c % 4 ? 1 : 0, c % 2);
                text += camera;
            }
            text += std::string("</") + key + ">";
        }
        return text + "</NVR><Group>" + memberSets("G", 32) + "</Group><Division>" + memberSets("D", 100) +
               "</Division></root>";
    }();
    return xml;
}

void BM_RepairLargestConfiguration(benchmark::State& state) {
    for (auto _ : state) {
        // Parsing stays outside the timing. A new document for each iteration means that a pass
        // starts from the same content, whatever the one before changed.
        state.PauseTiming();
        CXmlObj system;
        system.m_F_b_LoadXML(largestConfiguration());
        state.ResumeTiming();
        benchmark::DoNotOptimize(dud::console::repairConfig(system));
    }
}
BENCHMARK(BM_RepairLargestConfiguration)->Unit(benchmark::kMillisecond);

// Parsing, saving and destroying the document are all timed. The file is written to the same path
// in each iteration, and the temporary folder goes when the function returns.
void BM_LoadAndSaveLargestConfiguration(benchmark::State& state) {
    QTemporaryDir folder;
    const std::string path = folder.path().toStdString() + "/system.xml";
    for (auto _ : state) {
        CXmlObj system;
        system.m_F_b_LoadXML(largestConfiguration());
        benchmark::DoNotOptimize(system.m_F_b_Save(path));
    }
}
BENCHMARK(BM_LoadAndSaveLargestConfiguration)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    // Widgets need the application object first. Qt also removes the options it knows from argv
    // before the benchmark library reads the rest.
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
