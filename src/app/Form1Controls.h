// SPDX-FileCopyrightText: The Keldrin developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "ui_Form1Window.h"
#include "ui_Form1Panel.h"

namespace keldrin {

/// Every control of the main window by its name. The window's own controls (Form1Window.ui) exist from
/// the start; those of the panel the folded window hides (Form1Panel.ui) are null until
/// Form1::buildPanel() has made them.
struct Form1Controls : Ui::Form1, Ui::Form1Panel {
    void setupWindow(QWidget* form) { Ui::Form1::setupUi(form); }
    void setupPanel(QWidget* form) { Ui::Form1Panel::setupUi(form); }
};

} // namespace keldrin
