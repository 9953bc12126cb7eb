// SPDX-FileCopyrightText: The Keldrin developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "frmAbout.h"

#include "MessageBox.h"
#include "ui_frmAbout.h"

#include <QPushButton>

namespace keldrin {

frmAbout::frmAbout(QWidget* parent)
    // A fixed dialog frame with a close box only; as a child of the main window it stays off the
    // taskbar and above its owner.
    : QDialog(parent,
              Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                  | Qt::WindowCloseButtonHint)
    , ui(std::make_unique<Ui::frmAbout>())
{
    ui->setupUi(this);
    setFixedSize(size());
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);
    // QDialog maps Escape to reject() and Enter to the default button; both close the window.
    connect(ui->cmdOK, &QPushButton::clicked, this, &QDialog::accept);
    Form_Load();
}

frmAbout::~frmAbout() = default;

void frmAbout::Form_Load()
{
    const QString title = QString::fromLatin1(MessageBox::kTitle);
    setWindowTitle(QStringLiteral("About ") + title);
    ui->lblTitle->setText(title);
}

} // namespace keldrin
