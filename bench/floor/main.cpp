// SPDX-FileCopyrightText: The Keldrin developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The floor: the least a Qt Widgets program with a window like Keldrin's compact one costs. One
// top-level widget with the same window flags and fixed size, one label, nothing else.
//
// With --poll it also runs an empty timer at the interval of Keldrin's hotkey poll (80 ms), which
// Keldrin must run for as long as its window exists: what that wake-up alone costs on the machine.
#include <QApplication>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QWidget window(nullptr,
                   Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                       | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    window.setWindowTitle(QStringLiteral("Keldrin floor"));
    // Keldrin's compact view: 6180 units wide outside, 7935 high inside, 15 units to a pixel.
    window.setFixedSize((6180 - 75) / 15, 7935 / 15);
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(new QLabel(QStringLiteral("Nothing to see here"), &window));
    window.show();
    QTimer poll;
    if (QCoreApplication::arguments().contains(QStringLiteral("--poll"))) {
        QObject::connect(&poll, &QTimer::timeout, &poll, [] {});
        poll.start(80);
    }
    return app.exec();
}
