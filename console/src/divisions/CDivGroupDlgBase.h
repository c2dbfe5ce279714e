#pragma once
// What the division and group dialogs share: a private working copy of the configuration that
// the opener loads before exec() and takes back only after Accepted; Cancel closes it, so every
// change since the dialog opened is dropped. GUI thread only.

#include <common/CXmlObj.h>

#include <QDialog>

class CDivGroupDlgBase : public QDialog {
    Q_OBJECT
public:
    CXmlObj& m_F_r_Document() { return m_objXml; }
    // Fills the dialog from the working document; the opener calls it after loading that.
    virtual void OnInitDialog() = 0;
    void reject() override {
        m_objXml.m_F_b_Close();
        QDialog::reject();
    }

protected:
    using QDialog::QDialog;

    CXmlObj m_objXml;
};
