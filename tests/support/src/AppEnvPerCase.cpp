// Linked into the tests of the console family's programs: each case ends with the process's
// environment (CAppEnv::s_objEnv) let go, so the next case opens its shared records,
// configuration and language afresh in its own namespace and folders, as a new process would.

#include <consoleshared/CEnvObj.h>
#include <testsupport/CaseRunner.h>

namespace {

[[maybe_unused]] const bool closedAtEachCaseEnd = dud::test::atEachCaseEnd([] { CAppEnv::s_objEnv.m_S_Close(); });

} // namespace
