#include "Form1.h"

#include "ui_Form1.h"

namespace keldrin {

void Form1::setupServerConfig() {}

void Form1::FillRotation(const QString&)
{
    // The map catalogue arrives with the server configuration.
}

} // namespace keldrin
