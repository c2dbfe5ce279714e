/*
 * Builds the about box, a line with the application's title and DUD_VERSION above a right-aligned
 * OK button that accepts the dialog.
 */
#include <consoleplayer/CAboutDlg.h>
#include <consoleplayer/CQuilletApp.h>

#include "PlayerTexts.h"
#include "ToolImages.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using dud::consoleplayer::internal::text;

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent) {
    // Without an application object the title stays empty, so the box can still be built.
    const QString title = theApp() ? theApp()->m_sTitle : QString();
    setWindowTitle(text("About", "About") + u' ' + title);
    // The label and button are children of the dialog, which deletes them.
    pm_pLine = new QLabel(QStringLiteral("%1 , Ver.%2").arg(title, QStringLiteral(DUD_VERSION)), this);
    auto* ok = new QPushButton(dud::consoleplayer::internal::toolImage(315), text("OK", "OK"), this);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(pm_pLine);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(ok);
    layout->addLayout(row);
}
