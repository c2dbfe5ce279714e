/*
 * Shows the buttons, slider and lists that move a recorder's camera, and sends their commands from
 * a background thread so the GUI does not wait for the network. A control's signal ends in a job
 * posted to PtzWorker, which holds the recorder object and runs the jobs one after another.
 * Answers come back as queued calls on the GUI thread, where they are checked against the camera
 * shown by then. Commands have no effect until m_S_SetCamera has had a recorder object made, and
 * the controls stay disabled until the camera's capability string arrives.
 */
#include <console/CPTZView.h>

#include "../ConsoleResources.h"
#include "../ConsoleTexts.h"

#include <consoleshared/CEnvObj.h>
#include <consoleshared/CShareMemSystem.h>
#include <devices/CWndNvrBase.h>

#include <common/CMemManage.h>
#include <common/CXmlObj.h>
#include <platform/CancelToken.h>
#include <platform/HandOver.h>

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QSlider>
#include <QVBoxLayout>

#include <condition_variable>
#include <deque>
#include <optional>
#include <mutex>
#include <thread>

using dud::console::ConsoleTexts;

namespace dud::console::internal {

// The pane's one thread that uses its recorder object: jobs run in order, each to its end, so a
// stop is sent after the move before it has ended and never dropped. The state is shared with the
// thread, so a thread still waiting for a recorder at close is left to end on its own.
class PtzWorker {
public:
    using Job = std::function<void(CWndNvrBase*&)>;
    // Longer than the 2000 ms given to a command, so a command already running can normally end
    // before the close gives up waiting.
    static constexpr int kCloseWaitMs = 3000;

    // The thread's lambda holds its own shared_ptr to the state, so the state outlives this object
    // when the destructor detaches the thread.
    PtzWorker() : m_pState(std::make_shared<State>()) {
        m_thread = std::thread([state = m_pState] { run(*state); });
    }
    // Drops the queued jobs so that only the running one can delay the close, then blocks the
    // calling thread for up to kCloseWaitMs until run() reports its end.
    ~PtzWorker() {
        {
            std::lock_guard lock(m_pState->mutex);
            m_pState->stop = true;
            m_pState->jobs.clear();
        }
        m_pState->wake.notify_all();
        std::unique_lock lock(m_pState->mutex);
        // The predicate also accepts an end reported before this wait began, and keeps a spurious
        // wake-up from passing as one.
        const bool ended = m_pState->done.wait_for(lock, std::chrono::milliseconds(kCloseWaitMs),
                                                   [this] { return m_pState->finished; });
        lock.unlock();
        if (ended)
            m_thread.join();
        else
            m_thread.detach();   // still in a recorder request; it ends when that times out
    }
    // Returns without waiting for the job. The job runs on the worker thread, so it must carry
    // copies of what it needs and leave widgets alone. It gets the recorder pointer by reference
    // and may replace it.
    void post(Job job) {
        {
            std::lock_guard lock(m_pState->mutex);
            m_pState->jobs.push_back(std::move(job));
        }
        m_pState->wake.notify_one();
    }
    // Recorder objects a job made and kept.
    int objectsMade() const { return m_pState->objectsMade.load(); }

private:
    struct State {
        std::mutex mutex;   // guards the fields below but objectsMade; wake and done pair with it
        std::condition_variable wake;
        std::condition_variable done;
        std::deque<Job> jobs;
        bool stop = false;
        bool finished = false;
        // Atomic because objectsMade() reads it from another thread without taking the mutex.
        std::atomic<int> objectsMade{0};
    };
    // The recorder pointer is a local variable here, so other threads can reach the object only
    // through a job. It starts as null, which is why the jobs test it before use.
    static void run(State& s) {
        dud::platform::setThreadName("PtzWorker");
        CWndNvrBase* nvr = nullptr;
        for (;;) {
            Job job;
            {
                std::unique_lock lock(s.mutex);
                s.wake.wait(lock, [&] { return s.stop || !s.jobs.empty(); });
                // Stop is tested before the queue, so no further job begins once the close has
                // started.
                if (s.stop)
                    break;
                // Taken out under the lock but run after its release, so post() does not block the
                // GUI during a slow recorder request.
                job = std::move(s.jobs.front());
                s.jobs.pop_front();
            }
            CWndNvrBase* before = nvr;
            job(nvr);
            if (nvr && nvr != before)
                ++s.objectsMade;
        }
        // Released on the thread that used it, and before finished is set, so a close that sees
        // finished knows this clean-up is over.
        if (nvr) {
            nvr->m_S_ReleaseHTTP();
            CWndNvrBase::s_S_ReleaseNvrObject(&nvr);
        }
        // Set under the mutex the destructor waits with, so the change cannot slip in between its
        // test and its sleep and be missed.
        std::lock_guard lock(s.mutex);
        s.finished = true;
        s.done.notify_all();
    }

    std::shared_ptr<State> m_pState;
    std::thread m_thread;
};

} // namespace dud::console::internal

namespace {

constexpr int kCommandTimeoutMs = 2000;

// The kind is the command sent for a click in relative mode and, from 0 to 7, also the index into
// the pan and tilt tables of CButtonEx::mousePressEvent. Renumbering one means changing both.
struct HoldButton {
    int id;
    int kind;
    int bitmap;
    const char* caption;
};
// The ten press-and-hold buttons: id, relative command, bitmap, caption.
constexpr HoldButton kHold[] = {
    {CPTZ_Dlg::IDC_LEFTUP, 0, 340, "Left Up"},   {CPTZ_Dlg::IDC_UP, 1, 348, "Up"},
    {CPTZ_Dlg::IDC_RIGHTUP, 2, 345, "Right Up"}, {CPTZ_Dlg::IDC_LEFT, 3, 338, "Left"},
    {CPTZ_Dlg::IDC_RIGHT, 4, 343, "Right"},      {CPTZ_Dlg::IDC_LEFTDOWN, 5, 339, "Left Down"},
    {CPTZ_Dlg::IDC_DOWN, 6, 330, "Down"},        {CPTZ_Dlg::IDC_RIGHTDOWN, 7, 344, "Right Down"},
    {CPTZ_Dlg::IDC_ZOOMIN, 18, 349, "In"},       {CPTZ_Dlg::IDC_ZOOMOUT, 19, 350, "Out"},
};

// withSpeed chooses the value sent along: the slider's speed or 0. Commands 10 and 11 ignore it,
// as their click handler sends the chosen tour instead.
struct PlainButton {
    int id;
    int command;
    bool withSpeed;
    int bitmap;
    const char* caption;
};
constexpr PlainButton kPlain[] = {
    {CPTZ_Dlg::IDC_HOME, 8, true, 334, "Home"},         {CPTZ_Dlg::IDC_IRISUP, 12, true, 337, "Up"},
    {CPTZ_Dlg::IDC_IRISDOWN, 13, true, 336, "Down"},    {CPTZ_Dlg::IDC_IRISAUTO, 14, false, 331, "Auto"},
    {CPTZ_Dlg::IDC_FOCUSUP, 15, true, 333, "Up"},       {CPTZ_Dlg::IDC_FOCUSDOWN, 16, true, 332, "Down"},
    {CPTZ_Dlg::IDC_FOCUSAUTO, 17, false, 341, "Auto"},  {CPTZ_Dlg::IDC_PANAUTO, 20, true, 335, "Auto"},
    {CPTZ_Dlg::IDC_PANSTOP, 21, true, 342, "Stop"},     {CPTZ_Dlg::IDC_TOURGO, 10, false, 346, "Go"},
    {CPTZ_Dlg::IDC_TOURSTOP, 11, false, 347, "Stop"},
};

struct CapabilityRow {
    int flag;   // -1: pan or tilt
    std::vector<int> ids;
};
// Maps a position in the capability string to the controls it switches. A control belongs in one
// row only: m_S_ApplyEnabled goes through the rows in turn, and a later row would override an
// earlier one.
const std::vector<CapabilityRow>& capabilityTable() {
    static const std::vector<CapabilityRow> table = {
        {0, {CPTZ_Dlg::IDC_LEFT, CPTZ_Dlg::IDC_RIGHT, CPTZ_Dlg::IDC_HOME}},
        {1, {CPTZ_Dlg::IDC_LEFTUP, CPTZ_Dlg::IDC_UP, CPTZ_Dlg::IDC_RIGHTUP, CPTZ_Dlg::IDC_LEFTDOWN, CPTZ_Dlg::IDC_DOWN,
             CPTZ_Dlg::IDC_RIGHTDOWN}},
        {-1, {CPTZ_Dlg::IDC_MOVEMODE}},
        {2, {CPTZ_Dlg::IDC_ZOOMIN, CPTZ_Dlg::IDC_ZOOMOUT}},
        {3, {CPTZ_Dlg::IDC_IRISUP, CPTZ_Dlg::IDC_IRISDOWN, CPTZ_Dlg::IDC_IRISAUTO}},
        {4, {CPTZ_Dlg::IDC_FOCUSUP, CPTZ_Dlg::IDC_FOCUSDOWN, CPTZ_Dlg::IDC_FOCUSAUTO}},
        {5, {CPTZ_Dlg::IDC_SPEED}},
        {7, {CPTZ_Dlg::IDC_PRESET}},
        {8, {CPTZ_Dlg::IDC_TOUR, CPTZ_Dlg::IDC_TOURGO, CPTZ_Dlg::IDC_TOURSTOP}},
        {9, {CPTZ_Dlg::IDC_PANAUTO, CPTZ_Dlg::IDC_PANSTOP}},
    };
    return table;
}

// A position past the end of the string counts as off, so a short or empty capability needs no
// special case.
bool flagOn(const std::string& capability, int k) {
    return k >= 0 && capability.size() > size_t(k) && capability[size_t(k)] == '1';
}

QIcon bitmap(int id) { return QIcon(QStringLiteral(":/console/%1.png").arg(id)); }

} // namespace

// ---------------------------------------------------------------------------- CButtonEx

CButtonEx::CButtonEx(QWidget* parent) : QPushButton(parent) {}

// In mode 1 the press starts a movement and the release sends its stop. In mode 0 nothing is sent
// here; the clicked handler set up in m_S_Build sends a single relative command instead.
void CButtonEx::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && vm_nMoveMode == 1 && m_fnSend && isEnabled()) {
        // Indexed by kind, row by row through the direction grid without its centre, with positive
        // tilt for up. At speed 5, kind 0 (Left Up) sends pan -5 and tilt 5, and kind 7 (Right
        // Down) sends 5 and -5.
        static constexpr int pan[] = {-1, 0, 1, -1, 1, -1, 0, 1};
        static constexpr int tilt[] = {1, 1, 1, 0, 0, -1, -1, -1};
        const int s = vm_nSpeed;
        if (vm_nKind >= 0 && vm_nKind < 8)
            m_fnSend(24, vm_nCam, pan[vm_nKind] * s, tilt[vm_nKind] * s);
        else if (vm_nKind == 18 || vm_nKind == 19)
            m_fnSend(26, vm_nCam, vm_nKind == 18 ? s : -s, 0);
        vm_bMoving = true;
    }
    // The base class must still see the event, or the button would neither look pressed nor emit
    // clicked.
    QPushButton::mousePressEvent(event);
}

void CButtonEx::mouseReleaseEvent(QMouseEvent* event) {
    // The stop follows a started move even when the mode changed meanwhile.
    if (event->button() == Qt::LeftButton && (vm_nMoveMode == 1 || vm_bMoving) && m_fnSend) {
        // Zoom is stopped by its own command with speed 0, while the directions share the separate
        // command 25.
        if (vm_nKind == 18 || vm_nKind == 19)
            m_fnSend(26, vm_nCam, 0, 0);
        else
            m_fnSend(25, vm_nCam, 0, 0);
        vm_bMoving = false;
    }
    QPushButton::mouseReleaseEvent(event);
}

// Signals before the list opens, so the pane can ask the recorder for entries only when the list
// is used.
void CPTZComboBox::showPopup() {
    emit aboutToDrop();
    QComboBox::showPopup();
}

// ---------------------------------------------------------------------------- CPTZ_Dlg

CPTZ_Dlg::CPTZ_Dlg(CEnvObj* env, QWidget* parent)
    : QDialog(parent, Qt::Widget), pm_pEnv(env), m_pWorker(std::make_unique<dud::console::internal::PtzWorker>()) {
    // QDialog turns a plain Qt::Widget into a dialog window: the pane's page is a child widget.
    setWindowFlags(Qt::Widget);
    dud::console::initConsoleResources();
    setObjectName(QString::number(vs_nTemplate));
    m_S_Build();
    // Initialisation: speed 1-10 at 5, everything off, the move modes, the buttons' kinds.
    pm_pSpeed->setRange(1, 10);
    pm_pSpeed->setValue(5);
    m_S_EnableByCapability({});
    m_S_FillMoveModes();
    pm_pMoveMode->setCurrentIndex(0);
    // setCurrentIndex does not emit activated, the signal that normally changes the mode, so the
    // mode is passed on by hand.
    m_S_SetMoveMode(pm_pMoveMode->currentData().toInt());
    // The rights may change at a logout: looked at again every second.
    connect(&m_tmRights, &QTimer::timeout, this, [this] { m_S_ApplyEnabled(); });
    m_tmRights.start(1000);
}

// Defined here because the unique_ptr needs the complete PtzWorker, which is declared in this
// source file. Destroying the worker may wait for a running recorder request.
CPTZ_Dlg::~CPTZ_Dlg() = default;

int CPTZ_Dlg::m_F_n_RecorderObjectsMade() const { return m_pWorker->objectsMade(); }

// Finds a control by its object name, the decimal id given to it in m_S_Build. The result is null
// if no child has that id.
QWidget* CPTZ_Dlg::m_F_p_Control(int id) const { return findChild<QWidget*>(QString::number(id)); }

// A dialog's Escape rejects it and its Return presses the default button: inside the pane either
// would hide the page for the rest of the session.
void CPTZ_Dlg::keyPressEvent(QKeyEvent* event) {
    if (isWindow())
        QDialog::keyPressEvent(event);
    else
        QWidget::keyPressEvent(event);
}

// accept() and reject() both end in done(), so ignoring it while the dialog is a child widget
// keeps either from hiding the page.
void CPTZ_Dlg::done(int result) {
    if (isWindow())
        QDialog::done(result);
}

// Creates the buttons first and places them afterwards, because the layouts look them up by id. A
// button named in a layout must therefore be in kHold or kPlain, or the look-up gives null.
void CPTZ_Dlg::m_S_Build() {
    auto* outer = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    outer->addLayout(grid);
    auto name = [](QWidget* w, int id) {
        w->setObjectName(QString::number(id));
        return w;
    };
    std::array<QWidget*, 9> cells{};
    for (const HoldButton& b : kHold) {
        auto* button = new CButtonEx(this);
        name(button, b.id);
        button->setIcon(bitmap(b.bitmap));
        button->setIconSize(QSize(32, 24));
        button->setToolTip(QString::fromLatin1(b.caption));
        button->setAccessibleName(QString::fromLatin1(b.caption));
        button->vm_nKind = b.kind;
        // The camera number serves only as a check that the button and the pane agree; m_S_Send
        // takes the camera from the pane.
        button->m_fnSend = [this](int command, int cam, int v1, int v2) {
            if (cam == vm_nCam)
                m_S_Send(command, v1, v2);
        };
        // Qt emits clicked in continuous mode too, after the release. The mode test keeps that
        // from adding a relative step to the movement just stopped.
        connect(button, &QPushButton::clicked, this, [this, button] {
            if (vm_nMoveMode == 0)
                m_S_Send(button->vm_nKind, m_F_n_Speed());
        });
        m_vHold.push_back(button);
    }
    for (const PlainButton& b : kPlain) {
        auto* button = new QPushButton(this);
        name(button, b.id);
        button->setIcon(bitmap(b.bitmap));
        button->setToolTip(QString::fromLatin1(b.caption));
        button->setAccessibleName(QString::fromLatin1(b.caption));
        const PlainButton info = b;
        connect(button, &QPushButton::clicked, this, [this, info] {
            // The tour buttons send the number stored with the chosen entry. An empty list has
            // index -1, and then nothing is sent.
            if (info.command == 10 || info.command == 11) {
                if (pm_pTours->currentIndex() >= 0)
                    m_S_Send(info.command, pm_pTours->currentData().toInt());
                return;
            }
            m_S_Send(info.command, info.withSpeed ? m_F_n_Speed() : 0);
        });
    }
    // The 3 x 3 direction grid with Home in the middle.
    const int gridIds[9] = {IDC_LEFTUP, IDC_UP, IDC_RIGHTUP, IDC_LEFT, IDC_HOME, IDC_RIGHT,
                            IDC_LEFTDOWN, IDC_DOWN, IDC_RIGHTDOWN};
    // Row and column come from the index: 5 gives row 1, column 2, which is Right.
    for (int i = 0; i < 9; ++i) {
        cells[size_t(i)] = m_F_p_Control(gridIds[i]);
        cells[size_t(i)]->setMinimumSize(50, 40);
        grid->addWidget(cells[size_t(i)], i / 3, i % 3);
    }
    pm_pSpeed = new QSlider(Qt::Horizontal, this);
    name(pm_pSpeed, IDC_SPEED);
    pm_pSpeed->setTickPosition(QSlider::NoTicks);
    // Connected before the constructor sets the value, so the buttons receive the initial 5
    // through this handler. They get the plain slider value, not the tenfold one from m_F_n_Speed.
    connect(pm_pSpeed, &QSlider::valueChanged, this, [this](int value) {
        pm_pSpeed->setToolTip(QString::number(value));
        for (CButtonEx* b : m_vHold)
            b->vm_nSpeed = value;
    });
    outer->addWidget(pm_pSpeed);
    pm_pMoveMode = new CPTZComboBox(this);
    name(pm_pMoveMode, IDC_MOVEMODE);
    connect(pm_pMoveMode, &QComboBox::activated, this, [this] { m_S_SetMoveMode(pm_pMoveMode->currentData().toInt()); });
    outer->addWidget(pm_pMoveMode);

    auto* tourRow = new QHBoxLayout;
    pm_pTours = new CPTZComboBox(this);
    name(pm_pTours, IDC_TOUR);
    connect(pm_pTours, &CPTZComboBox::aboutToDrop, this, [this] { m_S_DropList(vs_nKindTour); });
    tourRow->addWidget(pm_pTours, 2);
    tourRow->addWidget(m_F_p_Control(IDC_TOURGO), 1);
    tourRow->addWidget(m_F_p_Control(IDC_TOURSTOP), 1);
    outer->addLayout(tourRow);
    pm_pPresets = new CPTZComboBox(this);
    name(pm_pPresets, IDC_PRESET);
    connect(pm_pPresets, &CPTZComboBox::aboutToDrop, this, [this] { m_S_DropList(vs_nKindPreset); });
    // Choosing a preset sends it at once. The entries store a zero-based position, so the first
    // preset goes out as 1. The signal is activated because m_S_DropList selects entry 0 itself,
    // which must not move the camera.
    connect(pm_pPresets, &QComboBox::activated, this,
            [this](int index) { m_S_Send(23, pm_pPresets->itemData(index).toInt() + 1); });
    outer->addWidget(pm_pPresets);

    struct Row {
        int labelId;
        const char* label;
        std::vector<int> ids;
    };
    const Row rows[] = {
        {1044, "IRIS : ", {IDC_IRISUP, IDC_IRISDOWN, IDC_IRISAUTO}},
        {1045, "Focus : ", {IDC_FOCUSUP, IDC_FOCUSDOWN, IDC_FOCUSAUTO}},
        {1046, "Zoom : ", {IDC_ZOOMIN, IDC_ZOOMOUT}},
        {1047, "Pan : ", {IDC_PANAUTO, IDC_PANSTOP}},
    };
    for (const Row& row : rows) {
        auto* line = new QHBoxLayout;
        auto* label = new QLabel(QString::fromLatin1(row.label), this);
        name(label, row.labelId);
        line->addWidget(label, 1);
        for (int id : row.ids)
            line->addWidget(m_F_p_Control(id), 1);
        outer->addLayout(line);
    }
    outer->addStretch(1);
}

// The item data is the mode number, so nothing depends on the translated text.
void CPTZ_Dlg::m_S_FillMoveModes() {
    pm_pMoveMode->clear();
    pm_pMoveMode->addItem(ConsoleTexts::text("RelativeMove", "Relative Move"), 0);
    pm_pMoveMode->addItem(ConsoleTexts::text("ContinuousMove", "Continuous Move"), 1);
}

// Refilling loses the selection, so the current mode is found again by its data; the mode itself
// does not change.
void CPTZ_Dlg::m_S_ReloadLanguage() {
    m_S_FillMoveModes();
    pm_pMoveMode->setCurrentIndex(pm_pMoveMode->findData(vm_nMoveMode));
}

// The buttons keep their own copy of the mode because their mouse handlers look only at the
// button's fields.
void CPTZ_Dlg::m_S_SetMoveMode(int mode) {
    vm_nMoveMode = mode;
    for (CButtonEx* b : m_vHold)
        b->vm_nMoveMode = mode;
}

// Turns the slider's 1 to 10 into 10 to 100; the starting value 5 gives 50.
int CPTZ_Dlg::m_F_n_Speed() const { return pm_pSpeed->value() * 10; }

// Any first character but '0' in the shared rights string grants the right. Missing shared memory
// or an empty string means no right, which keeps the controls off.
bool CPTZ_Dlg::m_F_b_LiveRight() const {
    const nsDUD::stDef_SYS_INFO* sys = pm_pEnv->m_F_p_GetShmSystem(false);
    if (!sys)
        return false;
    const std::u16string rights = sys->szRights.get();
    return !rights.empty() && rights[0] != u'0';
}

// Keeps the string so that the timer can apply it again when the rights change.
void CPTZ_Dlg::m_S_EnableByCapability(const std::string& capability) {
    m_sCapability = capability;
    m_S_ApplyEnabled();
}

void CPTZ_Dlg::m_S_ApplyEnabled() {
    const bool right = m_F_b_LiveRight();
    for (const CapabilityRow& row : capabilityTable()) {
        // Flag -1 is on if either of the first two flags is. With "101" and the live right, Left,
        // Right, Home, the move-mode list and both zoom buttons are enabled.
        const bool on = row.flag < 0 ? flagOn(m_sCapability, 0) || flagOn(m_sCapability, 1) : flagOn(m_sCapability, row.flag);
        for (int id : row.ids) {
            if (QWidget* w = m_F_p_Control(id))
                w->setEnabled(on && right);
        }
    }
}

// The camera is captured now, so a waiting command still goes to the camera shown when it was
// given. The queue does the same for the recorder: a later switch of object runs after this job.
void CPTZ_Dlg::m_S_Send(int command, int value, int value2) {
    const int cam = vm_nCam;
    m_pWorker->post([command, cam, value, value2](CWndNvrBase*& nvr) {
        if (!nvr)
            return;
        const std::string path = CWndNvrBase::s_F_s_PTZCommand(command, cam, value, value2);
        if (path.empty())
            return;
        // Waits for the answer (or its time-out), so the next command is never dropped.
        CMemManage reply;
        nvr->m_F_b_GetRequestData(path, &reply, kCommandTimeoutMs);
    });
}

// Switches the pane to another camera. The pane's own fields change at once, while a job replaces
// the recorder object if needed and reads the capability. A -1 for either number only disables the
// controls.
void CPTZ_Dlg::m_S_SetCamera(int nvr, int cam) {
    if (nvr == -1 || cam == -1) {
        ++vm_nRequest;   // an answer still on its way is for a camera no longer shown
        m_S_EnableByCapability({});
        return;
    }
    // Compared before vm_nNvr is updated below. Camera 2 on another recorder is a new camera
    // although its number is the same.
    const bool newCamera = cam != vm_nCam || nvr != vm_nNvr;
    if (newCamera) {
        vm_nCam = cam;
        // -1 marks both lists as not loaded, so the next opening asks for this camera's entries.
        vm_nToursFor = -1;
        vm_nPresetsFor = -1;
        pm_pTours->clear();
        pm_pPresets->clear();
    }
    // Filled only when the recorder changes; an empty record tells the job to go on with the
    // object it has.
    std::optional<stDef_NvrInit> record;
    if (nvr != vm_nNvr) {
        vm_nNvr = nvr;
        record = CWndNvrBase::s_F_o_LoadNvrInit(pm_pEnv, nvr);
    }
    for (CButtonEx* b : m_vHold)
        b->vm_nCam = cam;
    // Off until the camera's capability arrives.
    m_S_EnableByCapability({});
    // The number identifies this call. When two cameras are picked in quick succession, the first
    // answer carries an older number and is dropped.
    const uint64_t request = ++vm_nRequest;
    QPointer<CPTZ_Dlg> self(this);
    CEnvObj* env = pm_pEnv;
    m_pWorker->post([self, request, record, cam, env](CWndNvrBase*& object) {
        if (record) {
            if (object) {
                object->m_S_ReleaseHTTP();
                CWndNvrBase::s_S_ReleaseNvrObject(&object);
            }
            object = CWndNvrBase::s_F_p_CreateNvrObjectByNvrID(record->m_nID, nullptr, env);
            if (object) {
                // Zero from m_F_n_Init counts as failure: the object is given up and its HTTP side
                // is not started.
                if (object->m_F_n_Init(*record) == 0)
                    CWndNvrBase::s_S_ReleaseNvrObject(&object);
                else
                    object->m_S_InitHTTP();
            }
        }
        // Stays empty without an object or an open camera XML, which leaves the controls off.
        // Camera 7 is looked up as /root/Cam007.
        std::string capability;
        if (object) {
            CXmlObj cameras;
            object->m_S_GetCameraXml(cameras);
            if (cameras.m_F_b_IsOpen())
                capability = cameras.m_F_s_GetValue(QString::asprintf("/root/Cam%03d", cam).toStdString(), "Capability", "");
        }
        // What the worker made is handed to the GUI thread with the call.
        QMetaObject::invokeMethod(
            qApp,
            dud::platform::HandedCall([self, request, capability] {
                // The pane may have been destroyed while the call was queued, so self is tested
                // before its fields are read. The call is bound to qApp for the same reason.
                if (!self || self->vm_nRequest != request)
                    return;
                self->m_S_EnableByCapability(capability);
                emit self->capabilityApplied();
            }),
            Qt::QueuedConnection);
    });
}

// Asks for tours or presets when their list is opened, once for the current camera. The popup does
// not wait; the entries are filled in later by a queued call.
void CPTZ_Dlg::m_S_DropList(int kind) {
    int& marker = kind == vs_nKindTour ? vm_nToursFor : vm_nPresetsFor;
    CPTZComboBox* list = kind == vs_nKindTour ? pm_pTours : pm_pPresets;
    if (vm_nCam == marker || vm_nCam < 0)
        return;
    // Marked before the answer arrives, so opening the list again does not queue a second request.
    marker = vm_nCam;
    list->clear();
    const int cam = vm_nCam;
    const int nvr = vm_nNvr;
    QPointer<CPTZ_Dlg> self(this);
    m_pWorker->post([self, kind, cam, nvr](CWndNvrBase*& object) {
        std::vector<std::string> names;
        if (object)
            object->m_S_GetPTZData(kind, cam, &names);
        QMetaObject::invokeMethod(
            qApp,
            dud::platform::HandedCall([self, kind, cam, nvr, names] {
                // The camera and recorder are compared rather than the request number, since
                // setting the same camera again does not make its list out of date.
                if (!self || self->vm_nCam != cam || self->vm_nNvr != nvr)
                    return;
                CPTZComboBox* target = kind == vs_nKindTour ? self->pm_pTours : self->pm_pPresets;
                target->clear();
                for (size_t i = 0; i < names.size(); ++i)
                    target->addItem(QString::fromStdString(names[i]), int(i));
                if (!names.empty())
                    target->setCurrentIndex(0);
                emit self->listFilled(kind);
            }),
            Qt::QueuedConnection);
    });
}

// ---------------------------------------------------------------------------- CPTZView

CPTZView::CPTZView(CEnvObj* env, QWidget* parent) : QDockWidget(parent), pm_pDlg(new CPTZ_Dlg(env, this)) {
    setObjectName(QString::number(vs_nPaneId));
    // The dock widget takes the dialog as its content, so the dialog and its worker end with the
    // pane.
    setWidget(pm_pDlg);
}
