#include "Form1.h"

#include "ui_Form1.h"

namespace keldrin {

void Form1::setupPlayers() {}

void Form1::initPlayerListBackground()
{
    ui->PicBG->setVisible(false);
}

} // namespace keldrin
