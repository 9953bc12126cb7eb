// SPDX-FileCopyrightText: The Keldrin developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QDialog>
#include <memory>

namespace Ui {
class frmAbout;
}

namespace keldrin {

/// The About window: the logo, the application title and a thank-you text. It never blocks its
/// owner; OK, Enter or Escape closes and deletes it.
class frmAbout : public QDialog
{
    Q_OBJECT
public:
    explicit frmAbout(QWidget* parent = nullptr);
    ~frmAbout() override;

    Ui::frmAbout& controls() { return *ui; }

private:
    void Form_Load();

    std::unique_ptr<Ui::frmAbout> ui;
};

} // namespace keldrin
