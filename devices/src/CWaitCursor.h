#pragma once
// The wait cursor for the length of a block, restored however the block is left; nothing in a
// process without a QApplication (the services, the unit tests).

#include <QApplication>

class CWaitCursor {
public:
    CWaitCursor() : m_bSet(qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr) {
        if (m_bSet)
            QApplication::setOverrideCursor(Qt::WaitCursor);
    }
    ~CWaitCursor() {
        if (m_bSet)
            QApplication::restoreOverrideCursor();
    }
    CWaitCursor(const CWaitCursor&) = delete;
    CWaitCursor& operator=(const CWaitCursor&) = delete;

private:
    bool m_bSet;
};
