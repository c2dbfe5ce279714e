// The sequential search over decoded fixture pictures: 16 thumbnails on the 4 x 4 grid, two marks
// set by clicks, the time bar showing the division and the selection. Saves a grab of the dialog.
// For the documentation:
//   tests/support/scripts/xvfb-run.sh 1024x900x24 env QT_QPA_PLATFORM=xcb SequentialSearchShot <out.png>

#include "CFastSearchDlg.h"
#include "FixtureFrames.h"

#include <fennick/SmartSearch.h>

#include <QApplication>
#include <QCheckBox>
#include <QMouseEvent>
#include <QTimer>

#include <cstdio>

namespace {

constexpr uint64_t kStart = 1700000000000ull;

// Global because the search is started with a null owner, so feed has no other way to reach the
// pictures. It must be filled before the search runs, since feed divides by its size.
std::vector<dud::test::FixtureFrame> g_frames;

int feed(void*, int, void* handle, int) {
    const SearchTimeArray* times = gLib_F_p_GetTimeArray(handle);
    for (size_t i = 0; i < times->size(); ++i) {
        // Eight pictures are asked for but the grid has sixteen slices, so they repeat: with
        // eight, slice 8 shows picture 0 again.
        const auto& f = g_frames[i % g_frames.size()];
        gLib_S_SetPicture(handle, int(i), uint64_t((*times)[i]), &f.header, f.pixels.data());
    }
    return 0;
}

void click(QWidget* cell) {
    const QPointF at(20, 20);
    QMouseEvent press(QEvent::MouseButtonPress, at, cell->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, {});
    QApplication::sendEvent(cell, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, cell->mapToGlobal(at), Qt::LeftButton, Qt::NoButton, {});
    QApplication::sendEvent(cell, &release);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: SequentialSearchShot <out.png>\n");
        return 2;
    }
    QApplication app(argc, argv);
    g_frames = dud::test::decodedFixtureFrames(8);
    bool saved = false;
    QTimer poll;
    poll.setInterval(100);
    int ticks = 0;
    // The search call blocks in its modal dialog, so the clicks have to come from this timer,
    // which that dialog's event loop keeps firing. Ticks are counted only once the grid has
    // slices.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<MyLib::CFastSearchDlg*>(QApplication::activeModalWidget());
        if (!dialog || dialog->grid().sliceCount() == 0)
            return;
        ++ticks;
        if (ticks == 3) {
            click(dialog->grid().cells()[5]);
            click(dialog->grid().cells()[10]);
            dialog->popupCheck()->setChecked(false);
        } else if (ticks == 8) {
            // Five ticks after the clicks, about half a second, give the dialog time to repaint
            // before it is grabbed.
            saved = dialog->grab().save(QString::fromLocal8Bit(argv[1]));
            dialog->reject();
        }
    });
    poll.start();
    // Sixteen slices over 15 minutes lie one minute apart, so cells 5 and 10 stand for 5 and 10
    // minutes after the start.
    gLib_F_n_SequentialSearch(nullptr, 2, kStart, kStart + 15 * 60000, nullptr, &feed, nullptr);
    std::printf("%s\n", saved ? "saved" : "not saved");
    return saved ? 0 : 1;
}
