// A gallery of the custom controls in their states, grabbed for the documentation:
//   xvfb-run -a -s "-screen 0 1280x1024x24" env QT_QPA_PLATFORM=xcb ControlsShot <out.png>
// Every picture it shows is drawn here; the bitmap-strip slider uses the test strips.

#include <controls/CBitSlider.h>
#include <controls/CGSlider.h>
#include <controls/CImageButton_Base.h>
#include <controls/CLabel.h>
#include <controls/CMACAddrEdit.h>
#include <controls/CMyMonthCalCtrl.h>
#include <controls/CNumEdit.h>
#include <controls/CQvdBusyProgressCtrl.h>
#include <controls/CSListCtrl.h>
#include <controls/CWzpButton.h>

#include <QApplication>
#include <QCalendarWidget>
#include <QEnterEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>

#include <cstdio>

namespace {

// The knob strip, thumb and badge are filled with this colour, and the same constant goes to the
// controls that key it out. Those three are drawn without antialiasing, because a blended edge
// pixel would no longer equal the key.
const QColor kKey(255, 0, 255);

QString save(const QTemporaryDir& dir, const QString& name, const QImage& image)
{
    // The suffix in the name picks the format: .bmp for the keyed pictures, .png where alpha has
    // to survive. A name used twice would overwrite the earlier picture.
    const QString path = dir.filePath(name);
    image.save(path);
    return path;
}

// Four 48 x 48 knob slices (normal, hover, pressed, disabled) on the key colour, pointer up.
QImage knobFace()
{
    QImage img(4 * 48, 48, QImage::Format_RGB32);
    img.fill(kKey);
    QPainter p(&img);
    const QColor faces[4] = {QColor(70, 120, 190), QColor(100, 160, 230), QColor(40, 80, 140), QColor(150, 150, 150)};
    for (int i = 0; i < 4; ++i) {
        p.setPen(QPen(Qt::black, 2));
        p.setBrush(faces[i]);
        // Slice i starts at x = i * 48 and its circle is inset by 4, so slice 2 spans 96 to 143
        // with the circle's box from 100. The margin stays in the key colour.
        p.drawEllipse(QRect(i * 48 + 4, 4, 40, 40));
        p.fillRect(QRect(i * 48 + 22, 6, 4, 16), Qt::white);
    }
    return img;
}

// The colour runs from a at the top to b at the bottom and is the same across a row, so a narrow
// strip holds the whole pattern.
QImage gradient(int w, int h, QColor a, QColor b)
{
    QImage img(w, h, QImage::Format_RGB32);
    QPainter p(&img);
    QLinearGradient g(0, 0, 0, h);
    g.setColorAt(0, a);
    g.setColorAt(1, b);
    p.fillRect(img.rect(), g);
    return img;
}

QImage roundThumb()
{
    QImage img(18, 18, QImage::Format_RGB32);
    img.fill(kKey);
    QPainter p(&img);
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(QColor(250, 200, 60));
    p.drawEllipse(QRect(1, 1, 15, 15));
    return img;
}

// The layout must not belong to a widget yet: setLayout hands it, and the widgets in it, to the
// box. The box itself gets its parent when the grid takes it.
QGroupBox* group(const QString& title, QLayout* layout)
{
    auto* box = new QGroupBox(title);
    box->setLayout(layout);
    return box;
}

// The holder becomes the parent of w. Centring it, instead of letting the layout stretch it, keeps
// a small control from being widened to the caption or column.
QWidget* captioned(QWidget* w, const QString& caption)
{
    auto* holder = new QWidget;
    auto* v = new QVBoxLayout(holder);
    v->setContentsMargins(0, 0, 0, 0);
    v->addWidget(w, 0, Qt::AlignHCenter);
    v->addWidget(new QLabel(caption), 0, Qt::AlignHCenter);
    return holder;
}

} // namespace

// Builds every group first, then shows the window and takes the picture from timers inside the
// event loop. Returns 0 when the picture was saved, 1 when it was not and 2 for a wrong argument
// count.
int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // Checked after QApplication is built, which removes the options Qt itself understands from
    // argc and argv, so those do not count here.
    if (argc != 2) {
        std::fprintf(stderr, "usage: ControlsShot <out.png>\n");
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    // Declared before the window, so the picture files outlive the controls: locals are destroyed
    // in reverse order, and the folder is deleted with this object.
    QTemporaryDir dir;

    QWidget window;
    window.setWindowTitle(QStringLiteral("Custom controls"));
    auto* grid = new QGridLayout(&window);

    // Sliders.
    auto* sliders = new QVBoxLayout;
    auto* plain = new CGSlider;
    plain->setFixedSize(260, 24);
    plain->setValue(30);
    sliders->addWidget(captioned(plain, QStringLiteral("no pictures")));
    auto* pictured = new CGSlider;
    pictured->setFixedSize(260, 24);
    pictured->SetBkImg(save(dir, "bk.bmp", gradient(8, 24, QColor(60, 60, 70), QColor(20, 20, 25))));
    pictured->SetThumbImg(save(dir, "thumb.bmp", roundThumb()));
    pictured->SetThumbTransparent(true, kKey);
    pictured->setValue(60);
    sliders->addWidget(captioned(pictured, QStringLiteral("pictures, keyed thumb")));
    auto* loading = new CGSlider;
    loading->setFixedSize(260, 24);
    // The range comes before the value and the load position, so that 250 and 700 already lie
    // within it when they are set.
    loading->setRange(0, 1000);
    loading->setValue(250);
    loading->SetColor(QColor(0, 160, 0), QColor(200, 40, 40));
    loading->SetLoadPos(700);
    sliders->addWidget(captioned(loading, QStringLiteral("load bar at 700 of 1000")));
    grid->addWidget(group(QStringLiteral("CGSlider"), sliders), 0, 0);

    // Bitmap buttons.
    auto* buttons = new QHBoxLayout;
    const QString knob = save(dir, "knob.bmp", knobFace());
    const char* states[] = {"resting", "hovered", "pressed", "disabled", "turned 30"};
    // The index ties the caption to the branch below: 0 takes none and rests, 4 differs only in
    // the SetButtonImage arguments. A new look needs a caption, a higher bound and its own branch.
    for (int i = 0; i < 5; ++i) {
        auto* host = new QWidget;
        // The layout positions the host, not the button, so the button keeps its offset of 2: 2 +
        // 48 + 2 = 52 leaves an even rim around one slice.
        host->setFixedSize(52, 52);
        auto* b = new CWzpButton(host);
        b->move(2, 2);
        b->SetButtonImage(knob, kKey, i == 4, i == 4 ? 30 : 0, false);
        if (i == 1) {
            // Sent by hand, so the hovered look does not depend on where the real pointer is. (24,
            // 24) is the middle of a slice.
            QEnterEvent enter(QPointF(24, 24), QPointF(24, 24), QPointF(24, 24));
            QApplication::sendEvent(b, &enter);
        } else if (i == 2) {
            b->setDown(true);
        } else if (i == 3) {
            b->SetButtonDisable();
        }
        buttons->addWidget(captioned(host, QLatin1String(states[i])));
    }
    grid->addWidget(group(QStringLiteral("CWzpButton"), buttons), 0, 1);

    // Label and image button.
    auto* pictures = new QHBoxLayout;
    auto* label = new CLabel;
    QImage badge(40, 40, QImage::Format_RGB32);
    badge.fill(kKey);
    {
        // The inner scope ends the painter before the badge is saved.
        QPainter p(&badge);
        p.setBrush(QColor(30, 140, 90));
        p.setPen(Qt::NoPen);
        p.drawPolygon(QPolygon({QPoint(20, 0), QPoint(40, 20), QPoint(20, 40), QPoint(0, 20)}));
    }
    label->m_S_LoadBitmap(save(dir, "badge.bmp", badge), true, kKey);
    label->setFixedSize(60, 60);
    pictures->addWidget(captioned(label, QStringLiteral("CLabel, keyed")));
    const QColor imageStates[4] = {QColor(90, 130, 200), QColor(120, 170, 240), QColor(50, 80, 150), QColor(170, 170, 170)};
    const char* stateNames[4] = {"Enable", "Hover", "Click", "Disable"};
    for (int i = 0; i < 4; ++i) {
        // These faces carry real alpha instead of the key colour, so their rounded edges can be
        // antialiased.
        QImage face(56, 24, QImage::Format_ARGB32);
        face.fill(Qt::transparent);
        QPainter p(&face);
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(imageStates[i]);
        p.setPen(Qt::NoPen);
        p.drawRoundedRect(QRectF(1, 1, 54, 22), 6, 6);
        p.setPen(Qt::white);
        p.drawText(face.rect(), Qt::AlignCenter, QLatin1String(stateNames[i]));
        // The painter would otherwise stay active on the face until the end of the loop body, past
        // the save.
        p.end();
        // The buttons below find these files by folder and the prefix "Go", so all four must be
        // written before m_S_Init runs.
        save(dir, QStringLiteral("Go_%1.png").arg(QLatin1String(stateNames[i])), face);
    }
    for (int state : {CImageButton_Base::vs_nStateEnable, CImageButton_Base::vs_nStateHover,
                      CImageButton_Base::vs_nStateClick, CImageButton_Base::vs_nStateDisable}) {
        auto* ib = new CImageButton_Base;
        ib->setFixedSize(60, 28);
        ib->m_S_Init(dir.path(), QStringLiteral("Go"));
        ib->m_S_Paint(state);
        pictures->addWidget(captioned(ib, QString::number(state)));
    }
    grid->addWidget(group(QStringLiteral("CLabel and CImageButton_Base"), pictures), 1, 0);

    // Edits.
    auto* edits = new QVBoxLayout;
    auto* mac = new CMACAddrEdit;
    mac->setText(QStringLiteral("00:1A:2B:3C:4D:5E"));
    edits->addWidget(captioned(mac, QStringLiteral("CMACAddrEdit")));
    auto* num = new CNumEdit;
    num->m_S_SetRange(1, 100);
    num->m_S_SetVal(42);
    edits->addWidget(captioned(num, QStringLiteral("CNumEdit, range 1 to 100")));
    grid->addWidget(group(QStringLiteral("Edits"), edits), 1, 1);

    // Calendar host, small enough for both bars.
    auto* calendarBox = new QWidget;
    QCalendarWidget probe;
    const QSize calSize = probe.minimumSizeHint();
    // The calendar gets 40 x 10 less than its minimum, and the box adds a rim of 2 on each side. A
    // hint of 240 x 160 would give a calendar of 200 x 150 in a box of 204 x 154.
    calendarBox->setFixedSize(calSize - QSize(40, 10) + QSize(4, 4));
    auto* calendar = new CMyMonthCalCtrl;
    calendar->m_S_Init(QRect(QPoint(2, 2), calSize - QSize(40, 10)), calendarBox, 500);
    calendar->m_F_p_Calendar()->setSelectedDate(QDate(2026, 3, 12));
    calendar->m_F_p_Calendar()->setCurrentPage(2026, 3);
    // One mask per month, with bit n standing for day n + 1: bits 2, 9, 11 and 19 are days 3, 10,
    // 12 and 20. The outer two months mark none.
    const uint32_t days[3] = {0, (1u << 2) | (1u << 9) | (1u << 11) | (1u << 19), 0};
    calendar->SetDayState(3, days);
    auto* calendarLayout = new QHBoxLayout;
    calendarLayout->addWidget(captioned(calendarBox, QStringLiteral("bold days 3, 10, 12, 20")));
    grid->addWidget(group(QStringLiteral("CMyMonthCalCtrl"), calendarLayout), 2, 0);

    // Sortable list.
    auto* list = new CSListCtrl;
    list->setColumnCount(2);
    list->setHeaderLabels({QStringLiteral("Channel"), QStringLiteral("Name")});
    for (const auto& [a, b] : {std::pair{"9", "Gate"}, std::pair{"10", "Lobby"}, std::pair{"2", "Yard"},
                               std::pair{"1", "Dock"}})
        list->addTopLevelItem(new QTreeWidgetItem(QStringList{QLatin1String(a), QLatin1String(b)}));
    // The rows are chosen to tell text order from number order: ascending text gives 1, 10, 2, 9,
    // where numbers would give 1, 2, 9, 10.
    list->OnHdnItemclick(0);
    list->setFixedSize(260, 120);
    auto* listLayout = new QHBoxLayout;
    listLayout->addWidget(captioned(list, QStringLiteral("sorted by Channel as text")));
    grid->addWidget(group(QStringLiteral("CSListCtrl"), listLayout), 2, 1);

    // Busy bars.
    auto* busy = new QVBoxLayout;
    struct BusyLook {
        unsigned mode;
        unsigned type;
        unsigned fill;
        int steps;
        const char* caption;
    };
    for (const BusyLook& look : {BusyLook{1, 1, 1, 3, "busy, back and forth"}, BusyLook{1, 2, 1, 6, "busy, forward"},
                                 BusyLook{1, 4, 1, 2, "busy, backward"}, BusyLook{1, 1, 2, 23, "busy, growing run"},
                                 BusyLook{2, 1, 1, 0, "progress 35 of 100"}}) {
        auto* bar = new CQvdBusyProgressCtrl;
        bar->setFixedSize(260, 14);
        bar->SetMode(look.mode);
        bar->SetBusyType(look.type);
        bar->SetBusyFill(look.fill);
        // Mode, type and fill are set before the reset, and the position or the steps follow it,
        // so each bar ends in the pose its table row describes.
        bar->Reset();
        if (look.mode == 2)
            bar->SetCurPos(35);
        for (int i = 0; i < look.steps; ++i)
            bar->StepIt();
        busy->addWidget(captioned(bar, QLatin1String(look.caption)));
    }
    grid->addWidget(group(QStringLiteral("CQvdBusyProgressCtrl"), busy), 3, 0);

    // Bitmap-strip slider with its tooltip.
    auto* bitLayout = new QVBoxLayout;
    auto* bitHost = new QWidget;
    bitHost->setFixedSize(124, 24);
    auto* bit = new CBitSlider(Qt::Horizontal, bitHost);
    bit->move(2, 2);
    bit->setRange(0, 100);
    bit->BuildBackItem(7005u, 7004u);
    bit->BuildThumbItem(7002u, 20, 20);
    bit->setValue(50);
    bitLayout->addWidget(captioned(bitHost, QStringLiteral("CBitSlider at 50")));
    grid->addWidget(group(QStringLiteral("CBitSlider"), bitLayout), 3, 1);

    // The grab below starts at the screen's origin, so a window placed there leaves no strip of
    // bare screen in front of it.
    window.move(0, 0);
    window.show();
    for (auto* w : window.findChildren<QWidget*>())
        w->update();

    // Stays 1 unless the save succeeds, so leaving the event loop early also counts as a failure.
    int rc = 1;
    QTimer::singleShot(300, [&] {
        // Bars are started in the shot's states; their timers stay off so the shot is fixed.
        QToolTip::showText(bit->mapToGlobal(QPoint(bit->width() / 2, bit->height() + 4)), bit->toolTip(), bit);
        // This inner callback runs after the outer one has returned. It may refer to main's
        // locals, which live until exec ends, but not to a local added to the outer callback.
        QTimer::singleShot(500, [&] {
            // The tip hangs below the slider and may reach past the window's frame, so a 200 x 80
            // area from the slider's corner is added.
            const QRect area = window.frameGeometry().united(QRect(bit->mapToGlobal(QPoint()), QSize(200, 80)));
            // The tip is a top-level window of its own, which grabbing the window alone would
            // miss, so the screen is grabbed. QRect::right() is the last column inside: 799 means
            // a width of 800.
            const QPixmap shot = window.screen()->grabWindow(0, 0, 0, area.right() + 1, area.bottom() + 1);
            rc = shot.save(out) ? 0 : 1;
            app.quit();
        });
    });
    app.exec();
    return rc;
}
