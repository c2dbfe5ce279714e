/*
 * Builds the whole About box in its constructor: two labels and an OK button in one column, with
 * OK wired straight to accept().
 */
#include "CAboutDlg.h"

#include "../ConsoleResources.h"
#include "../ConsoleTexts.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using dud::console::ConsoleTexts;

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent) {
    // Comes before the button's icon, which is loaded from the ":/console" resource path.
    dud::console::initConsoleResources();
    setObjectName("100");
    setWindowTitle(ConsoleTexts::text("About", "About") + " Keldrax DUD");
    auto* version = new QLabel(QString("%1 , Ver.%2").arg("Keldrax DUD", DUD_VERSION), this);
    version->setObjectName("1293");
    auto* notice = new QLabel(QStringLiteral("Copyright (C) Keldrax. All rights reserved."), this);
    notice->setObjectName("1294");
    auto* ok = new QPushButton(QIcon(":/console/400.png"), ConsoleTexts::text("OK", "OK"), this);
    ok->setObjectName("1");
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(version);
    layout->addWidget(notice);
    layout->addWidget(ok, 0, Qt::AlignRight);
    // Taken once the layout is filled; a hint of 250 wide becomes 320, a wider one stays.
    setFixedSize(sizeHint().expandedTo(QSize(320, 0)));
}
