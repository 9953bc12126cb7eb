// SPDX-FileCopyrightText: The Keldrin developers
// SPDX-License-Identifier: GPL-3.0-or-later

// keldrin-simserver: a simulated game server speaking rcon on 127.0.0.1, for tests and demonstrations.
#include "SimServer.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>

#ifdef Q_OS_UNIX
#include <QSocketNotifier>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {
// Starts the simulated server as a console program and keeps it running until it is told to stop.
// main() first arranges for termination requests to end the event loop, then reads the command
// line, builds the server from the options and queues the joins. Faults and load time are set
// before the socket is bound, so they hold from the first request on. The platform-specific parts
// both supply quitOnTermination(), which turns a signal, a posted close message or a console event
// into a normal quit. On Unix the handler and the event loop share the socket pair declared here.
int signalPipe[2] = {-1, -1};

void onSignal(int)
{
    // The value is never looked at; the byte only makes the other end readable. write() may be
    // called from a signal handler, while most Qt functions may not.
    const char c = 1;
    [[maybe_unused]] const auto written = ::write(signalPipe[1], &c, 1);
}

// A signal only writes a byte; the event loop reads it and quits, so the socket is closed normally.
void quitOnTermination(QCoreApplication& app)
{
    // Without the pair no handler is installed, and the signals keep the action they had before.
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) != 0)
        return;
    // The notifier must exist before the handlers are installed below, so that a byte written by
    // an early signal has a reader. The app owns it as its parent.
    auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [&app] { app.quit(); });
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // System calls that the signal interrupts are restarted where the system supports it, instead
    // of failing with EINTR.
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}
} // namespace
#endif

#ifdef Q_OS_WIN
#include <QAbstractNativeEventFilter>
#include <QMetaObject>
#include <windows.h>

namespace {
// Windows has no SIGTERM: QProcess::terminate() and taskkill post WM_CLOSE to the main thread,
// and Ctrl+C or closing the console window arrive as console control events.
class CloseFilter : public QAbstractNativeEventFilter
{
public:
    // A message posted to the thread has no window, hence the null hwnd test: a WM_CLOSE meant for
    // a particular window goes on to its normal handling. Returning true stops Qt from processing
    // the message further.
    bool nativeEventFilter(const QByteArray&, void* message, qintptr*) override
    {
        const MSG* msg = static_cast<const MSG*>(message);
        if (msg->hwnd == nullptr && msg->message == WM_CLOSE) {
            QCoreApplication::quit();
            return true;
        }
        return false;
    }
};

BOOL WINAPI onConsoleEvent(DWORD)
{
    // Another thread: hand the quit to the event loop.
    QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit, Qt::QueuedConnection);
    // TRUE marks the event as handled, so the next handler in the list, in the end the default one
    // that exits the process, is not called.
    return TRUE;
}

void quitOnTermination(QCoreApplication& app)
{
    // The app keeps only a pointer to the filter and does not own it, so it has to outlive this
    // function.
    static CloseFilter filter;
    app.installNativeEventFilter(&filter);
    SetConsoleCtrlHandler(onConsoleEvent, TRUE);
}
} // namespace
#endif

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("keldrin-simserver"));
    quitOnTermination(app);

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("A simulated game server that answers rcon requests on 127.0.0.1."));
    parser.addHelpOption();
    const QCommandLineOption port(QStringLiteral("port"), QStringLiteral("UDP port; 0 picks a free one."),
                                  QStringLiteral("port"), QStringLiteral("12203"));
    const QCommandLineOption password(QStringLiteral("password"),
                                      QStringLiteral("rcon password; without it every request is refused."),
                                      QStringLiteral("text"));
    const QCommandLineOption maxClients(QStringLiteral("maxclients"), QStringLiteral("Number of slots (1 to 64)."),
                                        QStringLiteral("n"), QStringLiteral("16"));
    const QCommandLineOption privateClients(QStringLiteral("privateclients"), QStringLiteral("Reserved slots."),
                                            QStringLiteral("n"), QStringLiteral("2"));
    const QCommandLineOption players(QStringLiteral("players"), QStringLiteral("Simulated players at start."),
                                     QStringLiteral("n"), QStringLiteral("8"));
    const QCommandLineOption seed(QStringLiteral("seed"), QStringLiteral("Seed for names, pings and ports."),
                                  QStringLiteral("n"), QStringLiteral("1"));
    const QCommandLineOption map(QStringLiteral("map"), QStringLiteral("Map at start; empty: no map loaded."),
                                 QStringLiteral("path"), QStringLiteral("obj/obj_team1"));
    // The default comes from a fresh SimOptions, so the help text and the struct cannot drift
    // apart.
    const QCommandLineOption mapList(QStringLiteral("maplist"), QStringLiteral("Value of sv_maplist."),
                                     QStringLiteral("maps"), keldrin::sim::SimOptions().mapList);
    const QCommandLineOption verbose(QStringLiteral("verbose"), QStringLiteral("Log every request to stderr."));
    const QCommandLineOption silent(QStringLiteral("silent"), QStringLiteral("Answer nothing."));
    // There is no default value here, so an absent option reads as an empty string; isSet() has to
    // be asked before the number is parsed.
    const QCommandLineOption dropAfter(QStringLiteral("drop-after"), QStringLiteral("Answer n requests, then nothing."),
                                       QStringLiteral("n"));
    const QCommandLineOption mapLoad(QStringLiteral("map-load-ms"),
                                     QStringLiteral("How long a map change or restart keeps the server busy, in ms."),
                                     QStringLiteral("ms"), QStringLiteral("0"));
    const QCommandLineOption replyBytes(QStringLiteral("reply-bytes"),
                                        QStringLiteral("Bytes of text a reply datagram carries (1 to 8176); an older "
                                                       "server's 1008 splits a long status table."),
                                        QStringLiteral("n"), QString::number(keldrin::sim::kReplyTextLimit));
    const QCommandLineOption loseReplies(QStringLiteral("lose-replies"),
                                         QStringLiteral("Run this command (its first word) but lose its replies; "
                                                        "may be given more than once."),
                                         QStringLiteral("word"));
    const QCommandLineOption join(QStringLiteral("join"),
                                  QStringLiteral("A client of this name joins into the lowest free slot that many "
                                                 "seconds after the start, from a fresh address; may be given more "
                                                 "than once."),
                                  QStringLiteral("name@seconds"));
    parser.addOptions({port, password, maxClients, privateClients, players, seed, map, mapList, verbose, silent,
                       dropAfter, mapLoad, replyBytes, loseReplies, join});
    // Ends the process itself for --help or an unknown option, so nothing below runs in those
    // cases.
    parser.process(app);

    // Reads an option as a whole number or ends the program with exit code 2. "abc", "-1" and an
    // empty value are all refused; "0" passes. Upper limits are left to the callers.
    auto number = [&](const QCommandLineOption& option) {
        bool ok = false;
        const long long value = parser.value(option).toLongLong(&ok);
        if (!ok || value < 0) {
            std::fprintf(stderr, "keldrin-simserver: --%s needs a whole number of 0 or more\n",
                         qPrintable(option.names().constFirst()));
            std::exit(2);
        }
        return value;
    };

    keldrin::sim::SimOptions options;
    options.password = parser.value(password);
    options.maxClients = int(number(maxClients));
    options.privateClients = int(number(privateClients));
    options.players = int(number(players));
    options.seed = quint32(number(seed));
    options.map = parser.value(map);
    options.mapList = parser.value(mapList);
    // The cap is applied while the value is still a long long, before it is narrowed to int: 10000
    // becomes 8176, 1008 stays as it is.
    options.replyTextLimit = int(qMin<long long>(number(replyBytes), keldrin::sim::kReplyTextLimit));

    keldrin::sim::SimServer server(options);
    for (const QString& joiner : parser.values(join)) {
        const qsizetype at = joiner.lastIndexOf(u'@');
        bool ok = false;
        const double seconds = at > 0 ? joiner.mid(at + 1).toDouble(&ok) : 0;
        if (!ok || seconds < 0) {
            std::fprintf(stderr, "keldrin-simserver: --join needs a name, '@' and a number of seconds\n");
            return 2;
        }
        // The time counts from the construction of the server, whose clock starts there. The
        // server moves the game time on when it runs a request, so a join that has come due takes
        // effect with the next such request.
        server.game().joinAt(qint64(seconds * 1000), joiner.left(at).toLatin1());
    }
    server.setVerbose(parser.isSet(verbose));
    server.setMapLoadMs(int(number(mapLoad)));
    keldrin::sim::SimServer::Faults faults;
    faults.silent = parser.isSet(silent);
    // Left unset, dropAfter keeps its -1 and the server never stops answering on this account.
    if (parser.isSet(dropAfter))
        faults.dropAfter = int(number(dropAfter));
    // The server compares these words with commandName(), which gives lower case, so "Status" has
    // to become "status" to match.
    for (const QString& word : parser.values(loseReplies))
        faults.repliesLost.append(word.toLower().toLatin1());
    server.setFaults(faults);

    const long long wantedPort = number(port);
    // The range is checked before the cast to quint16, which would otherwise wrap 65536 round to 0
    // and bind a free port instead.
    if (wantedPort > 65535 || !server.listen(quint16(wantedPort))) {
        std::fprintf(stderr, "keldrin-simserver: cannot listen on 127.0.0.1:%lld: %s\n", wantedPort,
                     qPrintable(server.errorString()));
        return 1;
    }
    // Prints the port really bound, which with --port 0 is the only way for a caller to learn it.
    // The flush matters when stdout is a pipe: the line would otherwise sit in the buffer while
    // the event loop runs.
    std::printf("listening on 127.0.0.1:%u\n", unsigned(server.port()));
    std::fflush(stdout);
    return app.exec();
}
