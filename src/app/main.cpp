// SPDX-FileCopyrightText: The Keldrin developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "CommandLine.h"
#include "Form1.h"
#include "MessageBox.h"
#include "platform/Console.h"
#include "platform/Platform.h"

#include <QApplication>
#include <QSessionManager>
#include <algorithm>

#ifdef Q_OS_LINUX
#include "platform/QtPlatformChoice.h"

#include <vector>
#endif

#ifdef Q_OS_UNIX
#include <QSocketNotifier>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace {

#ifdef Q_OS_UNIX
int signalPipe[2] = {-1, -1};

void onSignal(int)
{
    const char byte = 1;
    // Only async-signal-safe work here; the window closes in the event loop.
    [[maybe_unused]] const auto n = ::write(signalPipe[1], &byte, 1);
}

#endif

/// Closes the window through its normal shut-down, so the settings are saved; it may sit hidden in
/// the notification area. The program then ends unless a box (about files not saved) is still open
/// to be read; asked a second time, it ends anyway.
void shutDown(QWidget& window)
{
    static bool closed = false;
    const bool again = closed;
    closed = true;
    if (!again)
        window.close();
    const auto windows = QApplication::topLevelWidgets();
    const bool anyOpen = std::any_of(windows.begin(), windows.end(), [](QWidget* w) { return w->isVisible(); });
    if (again || !anyOpen)
        QCoreApplication::quit();
}

#ifdef Q_OS_UNIX
/// SIGTERM, SIGINT and SIGHUP: kill, Ctrl+C, the terminal going away.
void closeOnTerminationSignals(QWidget& window)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) != 0)
        return;
    // A burst of signals must never block the handler on a full buffer.
    ::fcntl(signalPipe[1], F_SETFL, ::fcntl(signalPipe[1], F_GETFL) | O_NONBLOCK);
    auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, qApp);
    QObject::connect(notifier, &QSocketNotifier::activated, &window, [&window] {
        char byte;
        [[maybe_unused]] const auto n = ::read(signalPipe[0], &byte, 1);
        // Not from inside this notifier: saving may wait for the credential store in an event loop.
        QMetaObject::invokeMethod(
            &window, [&window] { shutDown(window); }, Qt::QueuedConnection);
    });
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int sig : {SIGTERM, SIGINT, SIGHUP})
        sigaction(sig, &action, nullptr);
}
#endif

} // namespace

int main(int argc, char* argv[])
{
    // Before Qt starts: the help, the version and a refusal need no display.
    if (const auto answer = keldrin::answerCommandLine(argc, argv, KELDRIN_VERSION)) {
        keldrin::showCommandLineText(answer->text, answer->refusal, keldrin::MessageBox::kTitle);
        return answer->exitCode;
    }
#ifdef Q_OS_LINUX
    // The choice goes to Qt on its command line, not through QT_QPA_PLATFORM, so that programs
    // started from here still make their own. Qt keeps these pointers while the application lives.
    std::vector<char*> qtArgs(argv, argv + argc);
    char platformOption[] = "-platform";
    QByteArray platformName;
    if (const auto choice = keldrin::chooseQtPlatform(keldrin::DisplayEnvironment::current(), argc, argv)) {
        platformName = *choice;
        qtArgs.insert(qtArgs.begin() + 1, {platformOption, platformName.data()});
    }
    qtArgs.push_back(nullptr);
    int qtArgc = int(qtArgs.size()) - 1;
    QApplication app(qtArgc, qtArgs.data());
#else
    QApplication app(argc, argv);
#endif
    QApplication::setApplicationName(QStringLiteral("keldrin"));
    QApplication::setApplicationVersion(QStringLiteral(KELDRIN_VERSION));
    QApplication::setOrganizationName(QStringLiteral("Tolvane"));

    const auto platform = keldrin::createNativePlatform();
    // The folded window shows first; the panel it hides is made once the window has painted.
    keldrin::Form1 window(*platform, {}, nullptr, {}, keldrin::Form1::PanelBuild::AfterFirstPaint);
#ifdef Q_OS_UNIX
    closeOnTerminationSignals(window);
#endif
    // The desktop session is ending: save now, through the window's normal shut-down.
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &window,
                     [&window](QSessionManager&) { shutDown(window); });
    // Any other way out of the event loop still unloads the window (it saves only once).
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &window, [&window] { window.Form_Unload(); });
    window.show();
    return app.exec();
}
