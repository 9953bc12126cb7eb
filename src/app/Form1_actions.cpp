#include "Form1.h"

#include "ui_Form1.h"

namespace keldrin {

void Form1::setupActions() {}

} // namespace keldrin
