// SPDX-FileCopyrightText: The Keldrin developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "TeamConnectionTest.h"

#include "records/TeamConnection.h"
#include "records/TeamWorker.h"

#include <QThread>
#include <QUuid>

namespace keldrin {

TeamConnectionTest* TeamConnectionTest::start(const QString& connection, const QString& password)
{
    auto* test = new TeamConnectionTest;
    test->run(connection, password);
    return test;
}

void TeamConnectionTest::run(const QString& connection, const QString& password)
{
    const TeamConnectionSettings settings = parseTeamConnection(connection);
    if (connection.trimmed().isEmpty() || !settings.problem.isEmpty()) {
        const QString why = connection.trimmed().isEmpty()
            ? QStringLiteral("No connection string: without one, everything stays on this machine.")
            : QStringLiteral("The connection string cannot be used: %1.").arg(settings.problem);
        // Answered from the event loop, as a real try is: whoever asked has connected to finished by then.
        QMetaObject::invokeMethod(
            this, [this, why] { answer(false, why); }, Qt::QueuedConnection);
        return;
    }
    auto* thread = new QThread;
    thread->setObjectName(QStringLiteral("team database test"));
    auto* worker = new TeamWorker(QStringLiteral("keldrin-team-test-") + QUuid::createUuid().toString(QUuid::Id128));
    worker->moveToThread(thread);
    // The worker and its thread end on their own once the try is over, whether or not this object is still there.
    auto over = [worker, thread] {
        worker->close();
        worker->deleteLater();
        thread->quit();
    };
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    // Queued: the connection is closed once open() has returned and let go of it.
    connect(worker, &TeamWorker::opened, worker, over, Qt::QueuedConnection);
    connect(worker, &TeamWorker::failed, worker, over, Qt::QueuedConnection);
    connect(worker, &TeamWorker::opened, this, [this] {
        answer(true,
               QStringLiteral("Connected: the team database answers, this user may use it, and its tables are "
                              "ready."));
    });
    connect(worker, &TeamWorker::failed, this, [this](const QString& why) {
        QString words = why;
        if (!words.isEmpty())
            words[0] = words[0].toUpper();
        answer(false, QStringLiteral("Not connected: %1.").arg(words));
    });
    thread->start();
    QMetaObject::invokeMethod(worker, [worker, settings, password] { worker->open(settings, password); });
}

void TeamConnectionTest::answer(bool ok, const QString& words)
{
    Q_EMIT finished(ok, words);
    deleteLater();
}

} // namespace keldrin
