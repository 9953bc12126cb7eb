// SPDX-FileCopyrightText: The Keldrin developers
// SPDX-License-Identifier: GPL-3.0-or-later

// keldrin-impairrelay: a UDP relay that loses, delays, duplicates and reorders datagrams, to try
// Keldrin over a bad network against the simulated server or a real one.
#include "ImpairRelay.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QHostInfo>
#include <QTimer>

#include <cstdio>

using keldrin::relay::Impairment;
using keldrin::relay::ImpairRelay;

namespace {
// Turns the command line into one relay on the loopback address and then stays in the event loop.
// The target, seed, port and impairments are checked before the relay starts; a bad one ends the
// program through usage() with status 2, while a failed bind returns 1. Relaying is driven by
// socket and timer events, so no datagram moves until app.exec() runs. A second timer can print
// the counts of both directions.
[[noreturn]] void usage(const QString& message)
{
    std::fprintf(stderr, "keldrin-impairrelay: %s\n", qPrintable(message));
    std::exit(2);
}

// A direction's own list replaces the shared one as a whole; they are not merged. With --both
// loss=5%,delay=300 and --up delay=50, nothing is lost towards the server. With neither option the
// text is empty and parses to no impairment.
Impairment impairment(const QCommandLineParser& parser, const QCommandLineOption& both, const QCommandLineOption& own)
{
    Impairment result;
    QString error;
    const QString text = parser.isSet(own) ? parser.value(own) : parser.value(both);
    if (!Impairment::parse(text, &result, &error))
        usage(error);
    return result;
}
} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("keldrin-impairrelay"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Relays UDP datagrams between local clients and one server, losing, delaying, duplicating and "
        "reordering them. An impairment is a list such as loss=5%,delay=300,jitter=100,dup=5%,reorder=10%,hold=1500 "
        "(delays in ms). The same seed gives the same fate to the n-th datagram of each direction."));
    parser.addHelpOption();
    const QCommandLineOption listen(QStringLiteral("listen"), QStringLiteral("Local UDP port; 0 picks a free one."),
                                    QStringLiteral("port"), QStringLiteral("12300"));
    const QCommandLineOption to(QStringLiteral("to"), QStringLiteral("The server, host:port."),
                                QStringLiteral("host:port"));
    const QCommandLineOption both(QStringLiteral("both"), QStringLiteral("Impairment of both directions."),
                                  QStringLiteral("impairment"));
    const QCommandLineOption up(QStringLiteral("up"),
                                QStringLiteral("Impairment towards the server (overrides --both)."),
                                QStringLiteral("impairment"));
    const QCommandLineOption down(QStringLiteral("down"),
                                  QStringLiteral("Impairment towards the client (overrides --both)."),
                                  QStringLiteral("impairment"));
    const QCommandLineOption seed(QStringLiteral("seed"), QStringLiteral("Seed of every decision."),
                                  QStringLiteral("n"), QStringLiteral("1"));
    const QCommandLineOption stats(QStringLiteral("stats"), QStringLiteral("Print the counts every n seconds."),
                                   QStringLiteral("n"), QStringLiteral("0"));
    parser.addOptions({listen, to, both, up, down, seed, stats});
    // Ends the program itself on --help or an unknown option.
    parser.process(app);

    const QString target = parser.value(to);
    // The last colon is the separator, so [::1]:5000 splits into the host [::1] and the port 5000.
    const qsizetype colon = target.lastIndexOf(u':');
    bool portOk = false;
    const uint serverPort = target.mid(colon + 1).toUInt(&portOk);
    // colon <= 0 covers both a missing colon and an empty host. The upper bound keeps the later
    // cast to quint16 exact.
    if (colon <= 0 || !portOk || serverPort == 0 || serverPort > 65535)
        usage(QStringLiteral("--to needs host:port"));
    QString host = target.left(colon);
    // QHostAddress does not read an address in brackets.
    if (host.startsWith(u'[') && host.endsWith(u']'))
        host = host.mid(1, host.size() - 2);
    QHostAddress server(host);
    // Not a numeric address, so it is looked up as a name. fromName() blocks until the lookup
    // ends, which holds up nothing as the event loop is not running yet.
    if (server.isNull()) {
        const QHostInfo info = QHostInfo::fromName(host);
        if (info.addresses().isEmpty())
            usage(QStringLiteral("cannot resolve %1: %2").arg(host, info.errorString()));
        // The first address is the only one tried, and its protocol decides whether the relay's
        // upstream sockets are IPv4 or IPv6.
        server = info.addresses().constFirst();
    }
    bool ok = false;
    const quint64 seedValue = parser.value(seed).toULongLong(&ok);
    if (!ok)
        usage(QStringLiteral("--seed needs a whole number"));
    const uint listenPort = parser.value(listen).toUInt(&ok);
    if (!ok || listenPort > 65535)
        usage(QStringLiteral("--listen needs a port"));

    const Impairment toServer = impairment(parser, both, up);
    const Impairment toClient = impairment(parser, both, down);
    ImpairRelay relay(toServer, toClient, seedValue);
    QString error;
    // Bound to loopback, so clients have to run on this machine.
    if (!relay.start(QHostAddress::LocalHost, quint16(listenPort), server, quint16(serverPort), &error)) {
        std::fprintf(stderr, "keldrin-impairrelay: cannot listen: %s\n", qPrintable(error));
        return 1;
    }
    // Asks the relay for its port, since listenPort is still 0 when a free one was requested.
    std::printf("listening on 127.0.0.1:%u, relaying to %s:%u\nup:   %s\ndown: %s\n", unsigned(relay.port()),
                qPrintable(server.toString()), serverPort, qPrintable(toServer.toString()),
                qPrintable(toClient.toString()));
    // Output to a pipe is usually buffered in full, so a script waiting for the port would not see
    // it without the flush.
    std::fflush(stdout);

    const int every = parser.value(stats).toInt();
    QTimer report;
    if (every > 0) {
        // Capturing by reference works because the timer is declared after the relay and is
        // destroyed before it.
        QObject::connect(&report, &QTimer::timeout, [&relay] {
            for (auto d : {ImpairRelay::ToServer, ImpairRelay::ToClient}) {
                // These are running totals. Once the queue is empty, out is in - lost +
                // duplicated: 100 in, 5 lost and 4 duplicated make 99.
                const auto& s = relay.stats(d);
                std::printf("%s in %d lost %d duplicated %d held back %d out %d\n",
                            d == ImpairRelay::ToServer ? "up:  " : "down:", s.in, s.lost, s.duplicated, s.heldBack,
                            s.out);
            }
            std::fflush(stdout);
        });
        report.start(every * 1000);
    }
    return app.exec();
}
