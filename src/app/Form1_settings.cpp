#include "Form1.h"

#include "ui_Form1.h"

namespace keldrin {

void Form1::setupSettings() {}

// The settings store is not written yet: until it is, nothing is loaded or saved.
void Form1::LoadSettings() {}

void Form1::SaveSettings() {}

} // namespace keldrin
