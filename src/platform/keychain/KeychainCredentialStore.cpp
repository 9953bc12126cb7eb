// SPDX-FileCopyrightText: The Keldrin developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "KeychainCredentialStore.h"

#include <qt6keychain/keychain.h>

#include <QEventLoop>
#include <QTimer>
#include <memory>
#include <utility>

namespace keldrin {

namespace {

QString noAnswerText(int timeoutMs)
{
    return QStringLiteral("the credential store did not answer within %1 s").arg(timeoutMs / 1000.0);
}

struct Outcome
{
    bool finished = false;
    QKeychain::Error error = QKeychain::NoError;
    QString errorText;
    QString password;
};

/// Starts job and waits for it at most timeoutMs. A job that is still running when the time is up
/// is left to finish (and delete itself) on its own: deleting it mid-call is not safe.
Outcome run(QKeychain::Job* job, int timeoutMs)
{
    auto outcome = std::make_shared<Outcome>();
    QEventLoop loop;
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    QObject::connect(job, &QKeychain::Job::finished, &loop, [outcome, &loop](QKeychain::Job* done) {
        outcome->finished = true;
        outcome->error = done->error();
        outcome->errorText = done->errorString();
        if (auto* reader = qobject_cast<QKeychain::ReadPasswordJob*>(done))
            outcome->password = reader->textData();
        loop.quit();
    });
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    job->start();
    if (!outcome->finished)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    if (!outcome->finished) {
        QObject::disconnect(job, nullptr, &loop, nullptr);
        outcome->error = QKeychain::OtherError;
        outcome->errorText = noAnswerText(timeoutMs);
    }
    return *outcome;
}

} // namespace

KeychainCredentialStore::KeychainCredentialStore(const QString& service, int timeoutMs)
    : m_service(service)
    , m_timeoutMs(timeoutMs)
{
}

std::optional<QString> KeychainCredentialStore::read(const QString& key, QString* error)
{
    auto* job = new QKeychain::ReadPasswordJob(m_service);
    job->setKey(key);
    const Outcome outcome = run(job, m_timeoutMs);
    if (outcome.error == QKeychain::NoError)
        return outcome.password;
    if (outcome.error != QKeychain::EntryNotFound && error)
        *error = outcome.errorText;
    return std::nullopt;
}

void KeychainCredentialStore::readLater(const QString& key, ReadDone done)
{
    auto* job = new QKeychain::ReadPasswordJob(m_service);
    job->setKey(key);
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    // Whichever comes first, the answer or the time-out, is the one given; a job still running then
    // is left to finish and delete itself.
    auto pending = std::make_shared<ReadDone>(std::move(done));
    QObject::connect(job, &QKeychain::Job::finished, &m_answers, [pending](QKeychain::Job* finished) {
        if (!*pending)
            return;
        const ReadDone answer = std::exchange(*pending, nullptr);
        const auto* reader = static_cast<QKeychain::ReadPasswordJob*>(finished);
        if (finished->error() == QKeychain::NoError)
            answer(reader->textData(), QString());
        else if (finished->error() == QKeychain::EntryNotFound)
            answer(std::nullopt, QString());
        else
            answer(std::nullopt, finished->errorString());
    });
    QTimer::singleShot(m_timeoutMs, &m_answers, [pending, timeoutMs = m_timeoutMs] {
        if (*pending)
            std::exchange(*pending, nullptr)(std::nullopt, noAnswerText(timeoutMs));
    });
    job->start();
}

bool KeychainCredentialStore::write(const QString& key, const QString& value, QString* error)
{
    QKeychain::Job* job = nullptr;
    if (value.isEmpty()) {
        auto* remover = new QKeychain::DeletePasswordJob(m_service);
        remover->setKey(key);
        job = remover;
    } else {
        auto* writer = new QKeychain::WritePasswordJob(m_service);
        writer->setKey(key);
        writer->setTextData(value);
        job = writer;
    }
    const Outcome outcome = run(job, m_timeoutMs);
    // Removing an entry that is not there is what was asked for.
    if (outcome.error == QKeychain::NoError || (value.isEmpty() && outcome.error == QKeychain::EntryNotFound))
        return true;
    if (error)
        *error = outcome.errorText;
    return false;
}

} // namespace keldrin
