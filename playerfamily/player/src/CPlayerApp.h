#pragma once
// The player's application object: environment, single instance, logs, crash handlers and the
// main window, in the start-up order the player has always had.

#include <lumbrith/Lumbrith.h>
#include <platform/InstanceLock.h>

#include <memory>
#include <string>

class CPBMainWnd;

namespace MyLib {
class CEnvObj;
}

namespace dud::player {
// The lock every player holds while it lives.
inline constexpr const char* kPlayerLockName = "BrinsholmPlayBack";
// Where a crash leaves its one line for the next start to log.
std::string crashFilePath();
// Turns a crash line left by an earlier run into a system-log entry (code 2) and removes it.
void logEarlierCrash(MyLib::CSystemLog& log);
} // namespace dud::player

class CPlayerApp {
public:
    CPlayerApp();
    ~CPlayerApp();

    // False: another player was brought forward and this process should end without a window.
    bool InitInstance(const char* commandLine);
    int ExitInstance();
    CPBMainWnd* m_F_p_MainWnd() const { return m_pMainWnd.get(); }
    MyLib::CEnvObj* m_F_p_Env() const { return m_pEnv.get(); }
    MyLib::CSystemLog& m_F_r_SystemLog() { return m_SystemLog; }

private:
    bool m_F_b_RaiseRunningPlayer();
    void m_S_InstallHandlers();

    MyLib::CSystemLog m_SystemLog {nullptr};
    MyLib::CRecordDB m_RecordDB;
    std::unique_ptr<CPBMainWnd> m_pMainWnd;
    std::unique_ptr<MyLib::CEnvObj> m_pEnv;
    dud::platform::InstanceLock m_Lock;
};
