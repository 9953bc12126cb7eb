#include "SecretServiceStore.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QTimer>
#include <functional>
#include <memory>
#include <utility>

namespace {

/// The Secret Service's secret: the session it is encoded for, the encoding's parameters, the value.
struct Secret
{
    QDBusObjectPath session;
    QByteArray parameters;
    QByteArray value;
    QString contentType;
};

QDBusArgument& operator<<(QDBusArgument& argument, const Secret& secret)
{
    argument.beginStructure();
    argument << secret.session << secret.parameters << secret.value << secret.contentType;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, Secret& secret)
{
    argument.beginStructure();
    argument >> secret.session >> secret.parameters >> secret.value >> secret.contentType;
    argument.endStructure();
    return argument;
}

using Attributes = QMap<QString, QString>;

} // namespace

Q_DECLARE_METATYPE(Secret)

namespace keldrin {

namespace {

const QString kBusName = QStringLiteral("org.freedesktop.secrets");
const QString kServicePath = QStringLiteral("/org/freedesktop/secrets");
const QString kDefaultCollection = QStringLiteral("/org/freedesktop/secrets/aliases/default");
const QString kServiceInterface = QStringLiteral("org.freedesktop.Secret.Service");
const QString kCollectionInterface = QStringLiteral("org.freedesktop.Secret.Collection");
const QString kItemInterface = QStringLiteral("org.freedesktop.Secret.Item");
const QString kPromptInterface = QStringLiteral("org.freedesktop.Secret.Prompt");
const QString kNoPrompt = QStringLiteral("/");

void registerTypes()
{
    static const bool registered = [] {
        qDBusRegisterMetaType<Secret>();
        qDBusRegisterMetaType<Attributes>();
        return true;
    }();
    Q_UNUSED(registered);
}

QString noAnswerText(int timeoutMs)
{
    return QStringLiteral("the credential store did not answer within %1 s").arg(timeoutMs / 1000.0);
}

QString lockedText()
{
    return QStringLiteral("the keyring is locked");
}

QString dismissedText()
{
    return QStringLiteral("the keyring was not unlocked");
}

QString failureText(const QDBusMessage& reply)
{
    return reply.errorMessage().isEmpty() ? reply.errorName() : reply.errorMessage();
}

/// The items found by SearchItems, unlocked and locked.
struct Found
{
    QList<QDBusObjectPath> unlocked;
    QList<QDBusObjectPath> locked;
};

Found foundItems(const QDBusMessage& reply)
{
    const QList<QVariant> out = reply.arguments();
    if (out.size() < 2)
        return {};
    return {qdbus_cast<QList<QDBusObjectPath>>(out.at(0)), qdbus_cast<QList<QDBusObjectPath>>(out.at(1))};
}

/// The prompt Unlock asks to be shown, "/" when it unlocked everything at once.
QString unlockPrompt(const QDBusMessage& reply)
{
    const QList<QVariant> out = reply.arguments();
    return out.size() < 2 ? kNoPrompt : qvariant_cast<QDBusObjectPath>(out.at(1)).path();
}

QString secretText(const QDBusMessage& reply)
{
    return reply.arguments().isEmpty() ? QString()
                                       : QString::fromUtf8(qdbus_cast<Secret>(reply.arguments().at(0)).value);
}

QDBusMessage unlockCall(const QList<QDBusObjectPath>& objects)
{
    QDBusMessage call
        = QDBusMessage::createMethodCall(kBusName, kServicePath, kServiceInterface, QStringLiteral("Unlock"));
    call << QVariant::fromValue(objects);
    return call;
}

/// One prompt of the service, shown and awaited: its Completed signal can only reach a slot. A prompt
/// still open at the time-out stays on screen: the keyring the user unlocks there serves the next
/// read. Prompts are never dismissed: gnome-keyring 42 was seen to quit on a Dismiss while its
/// unlock dialog was up, taking every answer still to come with it.
class PromptWatch : public QObject
{
    Q_OBJECT

public:
    PromptWatch(const QString& prompt, int timeoutMs, std::function<void(bool dismissed)> done, QObject* parent)
        : QObject(parent)
        , m_prompt(prompt)
        , m_done(std::move(done))
    {
        QTimer::singleShot(timeoutMs, this, [this] { delete this; });
    }

    ~PromptWatch() override
    {
        QDBusConnection::sessionBus().disconnect(kBusName, m_prompt, kPromptInterface, QStringLiteral("Completed"),
                                                 this, SLOT(completed(QDBusMessage)));
    }

    /// Listens first, then asks: a prompt may complete as soon as it is shown.
    bool start()
    {
        if (!QDBusConnection::sessionBus().connect(kBusName, m_prompt, kPromptInterface, QStringLiteral("Completed"),
                                                   this, SLOT(completed(QDBusMessage))))
            return false;
        QDBusMessage show
            = QDBusMessage::createMethodCall(kBusName, m_prompt, kPromptInterface, QStringLiteral("Prompt"));
        show << QString(); // no parent window to place the dialog over
        return QDBusConnection::sessionBus().send(show);
    }

private Q_SLOTS:
    void completed(const QDBusMessage& signal)
    {
        const bool dismissed = signal.arguments().value(0).toBool();
        const auto done = std::exchange(m_done, nullptr);
        deleteLater();
        if (done)
            done(dismissed);
    }

private:
    QString m_prompt;
    std::function<void(bool dismissed)> m_done;
};

} // namespace

SecretServiceStore::SecretServiceStore(const QString& service, int timeoutMs)
    : m_service(service)
    , m_timeoutMs(timeoutMs)
{
    registerTypes();
}

QDBusMessage SecretServiceStore::serviceCall(const QString& method) const
{
    return QDBusMessage::createMethodCall(kBusName, kServicePath, kServiceInterface, method);
}

QDBusMessage SecretServiceStore::openSessionCall() const
{
    QDBusMessage call = serviceCall(QStringLiteral("OpenSession"));
    call << QStringLiteral("plain") << QVariant::fromValue(QDBusVariant(QString()));
    return call;
}

QDBusMessage SecretServiceStore::searchCall(const QString& key) const
{
    QDBusMessage call = serviceCall(QStringLiteral("SearchItems"));
    const Attributes attributes {{QStringLiteral("user"), key},
                                 {QStringLiteral("server"), m_service},
                                 {QStringLiteral("type"), QStringLiteral("plaintext")}};
    call << QVariant::fromValue(attributes);
    return call;
}

QDBusMessage SecretServiceStore::getSecretCall(const QDBusObjectPath& item) const
{
    QDBusMessage call
        = QDBusMessage::createMethodCall(kBusName, item.path(), kItemInterface, QStringLiteral("GetSecret"));
    call << QVariant::fromValue(QDBusObjectPath(m_session));
    return call;
}

QDBusMessage SecretServiceStore::blocking(const QDBusMessage& call, QString* error) const
{
    // Waits on the bus itself: no event loop runs underneath.
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, m_timeoutMs);
    if (reply.type() == QDBusMessage::ErrorMessage && error)
        *error = failureText(reply);
    return reply;
}

bool SecretServiceStore::openSession(QString* error)
{
    if (!m_session.isEmpty())
        return true;
    if (!QDBusConnection::sessionBus().isConnected()) {
        if (error)
            *error = QStringLiteral("no session bus");
        return false;
    }
    const QDBusMessage reply = blocking(openSessionCall(), error);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() < 2)
        return false;
    m_session = qvariant_cast<QDBusObjectPath>(reply.arguments().at(1)).path();
    return true;
}

std::optional<QString> SecretServiceStore::read(const QString& key, QString* error)
{
    QString failure;
    std::optional<QString> value;
    if (openSession(&failure)) {
        const Found found = foundItems(blocking(searchCall(key), &failure));
        if (!found.unlocked.isEmpty()) {
            const QDBusMessage secret = blocking(getSecretCall(found.unlocked.first()), &failure);
            if (secret.type() == QDBusMessage::ReplyMessage)
                value = secretText(secret);
        } else if (!found.locked.isEmpty() && failure.isEmpty()) {
            failure = lockedText();
        }
    }
    if (error)
        *error = failure;
    if (!failure.isEmpty())
        m_session.clear();
    return failure.isEmpty() ? value : std::nullopt;
}

bool SecretServiceStore::write(const QString& key, const QString& value, QString* error)
{
    QString failure;
    if (!openSession(&failure)) {
        if (error)
            *error = failure;
        return false;
    }
    if (value.isEmpty()) {
        // Every entry of the key goes, whatever its type.
        QDBusMessage search = serviceCall(QStringLiteral("SearchItems"));
        search << QVariant::fromValue(
            Attributes {{QStringLiteral("user"), key}, {QStringLiteral("server"), m_service}});
        const Found found = foundItems(blocking(search, &failure));
        if (!found.locked.isEmpty() && failure.isEmpty())
            failure = lockedText();
        for (const QDBusObjectPath& item : std::as_const(found.unlocked)) {
            if (!failure.isEmpty())
                break;
            const QDBusMessage reply = blocking(
                QDBusMessage::createMethodCall(kBusName, item.path(), kItemInterface, QStringLiteral("Delete")),
                &failure);
            if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()
                && qvariant_cast<QDBusObjectPath>(reply.arguments().at(0)).path() != kNoPrompt)
                failure = lockedText();
        }
    } else {
        const Attributes attributes {{QStringLiteral("user"), key},
                                     {QStringLiteral("server"), m_service},
                                     {QStringLiteral("type"), QStringLiteral("plaintext")},
                                     {QStringLiteral("xdg:schema"), QStringLiteral("org.qt.keychain")}};
        const QVariantMap properties {
            {QStringLiteral("org.freedesktop.Secret.Item.Label"), QStringLiteral("%1/%2").arg(m_service, key)},
            {QStringLiteral("org.freedesktop.Secret.Item.Attributes"), QVariant::fromValue(attributes)}};
        const Secret secret {QDBusObjectPath(m_session), {}, value.toUtf8(), QStringLiteral("text/plain")};
        QDBusMessage create = QDBusMessage::createMethodCall(kBusName, kDefaultCollection, kCollectionInterface,
                                                             QStringLiteral("CreateItem"));
        create << properties << QVariant::fromValue(secret) << true;
        const QDBusMessage reply = blocking(create, &failure);
        if (reply.type() == QDBusMessage::ReplyMessage && reply.arguments().size() >= 2
            && qvariant_cast<QDBusObjectPath>(reply.arguments().at(1)).path() != kNoPrompt)
            failure = lockedText();
    }
    if (failure.isEmpty())
        return true;
    m_session.clear(); // the service may have gone away and come back: a new one next time
    if (error)
        *error = failure;
    return false;
}

void SecretServiceStore::readLater(const QString& key, ReadDone done)
{
    // The answer, the failure of a step or the time-out, whichever comes first, is the one given.
    auto pending = std::make_shared<ReadDone>(std::move(done));
    auto answer = [pending](const std::optional<QString>& value, const QString& error) {
        if (*pending)
            std::exchange(*pending, nullptr)(value, error);
    };
    QTimer::singleShot(m_timeoutMs, &m_answers,
                       [answer, timeoutMs = m_timeoutMs] { answer(std::nullopt, noAnswerText(timeoutMs)); });

    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        QTimer::singleShot(0, &m_answers, [answer] { answer(std::nullopt, QStringLiteral("no session bus")); });
        return;
    }
    // Each step calls next with the reply, or answers with the failure.
    auto step = [this, answer](const QDBusMessage& call, std::function<void(const QDBusMessage&)> next) {
        auto* watcher
            = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call, m_timeoutMs), &m_answers);
        QObject::connect(watcher, &QDBusPendingCallWatcher::finished, &m_answers,
                         [this, answer, next = std::move(next)](QDBusPendingCallWatcher* finished) {
                             finished->deleteLater();
                             const QDBusMessage reply = finished->reply();
                             if (reply.type() == QDBusMessage::ErrorMessage) {
                                 m_session.clear();
                                 answer(std::nullopt, failureText(reply));
                             } else {
                                 next(reply);
                             }
                         });
    };
    auto fetch = [this, step, answer](const Found& found) {
        if (found.unlocked.isEmpty()) {
            answer(std::nullopt, found.locked.isEmpty() ? QString() : lockedText());
            return;
        }
        step(getSecretCall(found.unlocked.first()),
             [answer](const QDBusMessage& secret) { answer(secretText(secret), QString()); });
    };
    // A locked entry is unlocked, through the service's prompt when it asks for one, then searched again.
    auto unlockThenFetch = [this, key, step, answer, fetch](const QList<QDBusObjectPath>& locked) {
        auto searchAgain = [this, key, step, fetch] {
            step(searchCall(key), [fetch](const QDBusMessage& found) { fetch(foundItems(found)); });
        };
        step(unlockCall(locked), [this, answer, searchAgain](const QDBusMessage& unlocked) {
            const QString prompt = unlockPrompt(unlocked);
            if (prompt == kNoPrompt) {
                searchAgain();
                return;
            }
            auto* watch = new PromptWatch(
                prompt, m_timeoutMs,
                [answer, searchAgain](bool dismissed) {
                    if (dismissed)
                        answer(std::nullopt, dismissedText());
                    else
                        searchAgain();
                },
                &m_answers);
            if (!watch->start()) {
                delete watch;
                answer(std::nullopt, lockedText());
            }
        });
    };
    auto search = [this, key, step, fetch, unlockThenFetch] {
        step(searchCall(key), [fetch, unlockThenFetch](const QDBusMessage& reply) {
            const Found found = foundItems(reply);
            if (found.unlocked.isEmpty() && !found.locked.isEmpty())
                unlockThenFetch(found.locked);
            else
                fetch(found);
        });
    };
    if (!m_session.isEmpty()) {
        search();
        return;
    }
    step(openSessionCall(), [this, search, answer](const QDBusMessage& opened) {
        if (opened.arguments().size() < 2) {
            answer(std::nullopt, QStringLiteral("the credential store opened no session"));
            return;
        }
        m_session = qvariant_cast<QDBusObjectPath>(opened.arguments().at(1)).path();
        search();
    });
}

} // namespace keldrin

#include "SecretServiceStore.moc"
