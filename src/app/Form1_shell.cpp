#include "Form1.h"

#include "ui_Form1.h"

#include <QEvent>

namespace keldrin {

void Form1::setupShell() {}

void Form1::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
}

} // namespace keldrin
