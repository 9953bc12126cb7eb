#include "Form1.h"

#include "ui_Form1.h"

#include <QTimer>

namespace keldrin {

void Form1::setupAutomation()
{
    connect(KeyStroke, &QTimer::timeout, this, [this] { KeyStroke_Timer(); });
}

void Form1::KeyStroke_Timer()
{
    // The hotkey scripts arrive with the automation.
}

} // namespace keldrin
