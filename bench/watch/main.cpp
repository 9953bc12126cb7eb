// SPDX-FileCopyrightText: The Keldrin developers
// SPDX-License-Identifier: GPL-3.0-or-later

// keldrin-watch-bench --password P [--seconds S] [--no-records] [PORT...]
//
// The window (under the platform Qt is given, offscreen in scripts/bench-watch) watching one saved
// server on 127.0.0.1 per PORT (bench/feeder.py --servers K), in its expanded view so that the
// servers panel shows every row. Nothing else runs: no Go, the game not in front. Once every server
// has shown a status and three more seconds have passed, the program idles S seconds (30 by
// default) and prints one line of figures:
//
//   servers=N rss_kb=R cpu_ms=C wakeups=W datagrams=D seconds=S latency_ms=MEDIAN,SLOWEST polls=P
//   records=K
//
// rss_kb is VmRSS at the end; cpu_ms the user and system time of every thread over the idle
// seconds; wakeups the voluntary context switches of every thread meanwhile (each a return from
// waiting: a timer, a datagram, a repaint); datagrams those the watchers received meanwhile. The
// latency is the time from the tick that sent a round of status polls to each server's row showing
// the status that answered it: the median over every row and round, and the slowest row of a round
// (the last of N tables handled), median over the rounds. Every table is recorded in the player
// records (PlayerRecords.db in the program's temporary settings folder), as in the program; records
// is how many it holds at the end. A store that did not open fails the run: what it measured would
// be watching without recording. --no-records closes the store before the first table, to measure
// what recording adds.
#include "Form1.h"
#include "Form1Controls.h"
#include "platform/fake/FakePlatform.h"
#include "records/PlayerRecords.h"
#include "session/ServerSession.h"
#include "session/ServerWatch.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <sys/resource.h>

using namespace keldrin;

namespace {

qint64 rssKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

struct Usage
{
    double cpuMs = 0;
    long wakeups = 0;
};

Usage usage()
{
    rusage u {};
    getrusage(RUSAGE_SELF, &u);
    const auto ms = [](const timeval& t) { return t.tv_sec * 1000.0 + t.tv_usec / 1000.0; };
    return {ms(u.ru_utime) + ms(u.ru_stime), u.ru_nvcsw};
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QString password = QStringLiteral("bench");
    int seconds = 30;
    QList<quint16> ports;
    bool recording = true;
    const QStringList args = app.arguments().mid(1);
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (args.at(i) == QLatin1String("--password") && i + 1 < args.size())
            password = args.at(++i);
        else if (args.at(i) == QLatin1String("--seconds") && i + 1 < args.size())
            seconds = args.at(++i).toInt();
        else if (args.at(i) == QLatin1String("--no-records"))
            recording = false;
        else
            ports.append(quint16(args.at(i).toUInt()));
    }

    QTemporaryDir dir;
    FakePlatform platform;
    QFile file(dir.filePath(QStringLiteral("SavedServers.txt")));
    if (!file.open(QIODevice::WriteOnly))
        return 1;
    for (qsizetype i = 0; i < ports.size(); ++i) {
        const QString name = QStringLiteral("s%1").arg(i + 1);
        file.write(QStringLiteral("%1\t127.0.0.1:%2\twatch\r\n").arg(name).arg(ports.at(i)).toLatin1());
        platform.store.entries.insert(
            SavedServers::credentialKey(name),
            SavedServers::entryText(QStringLiteral("127.0.0.1:%1").arg(ports.at(i)), password));
    }
    file.close();

    Form1 w(platform, dir.path());
    w.show();
    w.Command3_Click(); // the expanded view, where the servers panel shows
    if (!recording)
        w.playerRecords()->close();
    ServerWatch& watch = w.serverWatch();

    // Latency: from the tick that sent a round of polls to each row showing its answer.
    QElapsedTimer clock;
    clock.start();
    qint64 tickAt = 0;
    QHash<QString, QDateTime> shown;
    std::vector<double> latencies;
    std::vector<double> slowest;
    double roundSlowest = -1;
    QObject::connect(&watch, &ServerWatch::ticked, [&] {
        if (roundSlowest >= 0)
            slowest.push_back(roundSlowest);
        roundSlowest = -1;
        tickAt = clock.nsecsElapsed();
    });
    // Connected after the window's own handler, so it runs once the row has been filled.
    QObject::connect(&watch, &ServerWatch::serverChanged, [&](const QString& name) {
        const ServerSession* watcher = watch.watcher(name);
        if (!watcher || !watcher->lastStatusAt().isValid() || shown.value(name) == watcher->lastStatusAt())
            return;
        shown.insert(name, watcher->lastStatusAt());
        const double ms = (clock.nsecsElapsed() - tickAt) / 1e6;
        latencies.push_back(ms);
        roundSlowest = std::max(roundSlowest, ms);
    });

    // Warm up until every server has shown a status (the first poll is the fourth tick).
    QElapsedTimer warm;
    warm.start();
    while (shown.size() < ports.size() && warm.elapsed() < 30000)
        app.processEvents(QEventLoop::WaitForMoreEvents, 100);
    if (shown.size() < ports.size()) {
        std::fprintf(stderr, "watch-bench: only %d of %d servers answered\n", int(shown.size()), int(ports.size()));
        return 1;
    }
    // The window's start (its first paints, the credential store's answers) settles first.
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 3000)
        app.processEvents(QEventLoop::WaitForMoreEvents, 100);
    latencies.clear();
    slowest.clear();
    roundSlowest = -1;

    quint64 datagramsBefore = 0;
    for (const ServerSession* watcher : watch.watchers())
        datagramsBefore += watcher->datagramsReceived();
    const Usage before = usage();
    Usage after;
    quint64 datagrams = 0;
    // Taken before quitting: quitting closes the window, which stops the watchers.
    QTimer::singleShot(seconds * 1000, &app, [&] {
        after = usage();
        for (const ServerSession* watcher : watch.watchers())
            datagrams += watcher->datagramsReceived();
        app.quit();
    });
    app.exec();

    PlayerRecords* records = w.playerRecords();
    if (recording && (!records || !records->isWritable())) {
        std::fprintf(stderr, "watch-bench: recording is off: %s\n",
                     records ? qPrintable(records->problem()) : "no records store");
        return 1;
    }
    qint64 recorded = 0;
    records->search(QString(), 1, &recorded);

    std::printf("servers=%d rss_kb=%lld cpu_ms=%.1f wakeups=%ld datagrams=%llu seconds=%d latency_ms=%.2f,%.2f "
                "polls=%d records=%lld\n",
                int(ports.size()), static_cast<long long>(rssKb()), after.cpuMs - before.cpuMs,
                after.wakeups - before.wakeups, static_cast<unsigned long long>(datagrams - datagramsBefore), seconds,
                median(latencies), median(slowest), int(latencies.size()), static_cast<long long>(recorded));
    return 0;
}
