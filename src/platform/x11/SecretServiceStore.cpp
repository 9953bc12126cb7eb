// SPDX-FileCopyrightText: The Keldrin developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "SecretServiceStore.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QPointer>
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

// The four members go out in this order inside one structure, which gives the D-Bus signature
// (oayays) the service expects of a secret. Reordering them here changes the signature, and the
// reading operator has to keep the same order.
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

// The macro has to stand at global scope, hence its place between the two namespaces, and ahead of
// the first use of Secret in a QVariant below.
Q_DECLARE_METATYPE(Secret)

namespace keldrin {

namespace {

const QString kBusName = QStringLiteral("org.freedesktop.secrets");
const QString kServicePath = QStringLiteral("/org/freedesktop/secrets");
// An alias rather than a collection's own path: the service resolves it to whichever keyring is
// the default, so write() needs no lookup first.
const QString kDefaultCollection = QStringLiteral("/org/freedesktop/secrets/aliases/default");
const QString kServiceInterface = QStringLiteral("org.freedesktop.Secret.Service");
const QString kCollectionInterface = QStringLiteral("org.freedesktop.Secret.Collection");
const QString kItemInterface = QStringLiteral("org.freedesktop.Secret.Item");
const QString kPromptInterface = QStringLiteral("org.freedesktop.Secret.Prompt");
const QString kSessionInterface = QStringLiteral("org.freedesktop.Secret.Session");
// D-Bus object paths cannot be empty, so the service returns "/" where there is no prompt.
// Anything else in that place means the operation waits for the user.
const QString kNoPrompt = QStringLiteral("/");
// The name of each read's deadline timer, so that the open prompt can hold them all.
const char* const kDeadline = "readDeadline";

// QtDBus can only marshal custom types it has been told of, so this has to run before a message
// carries a Secret or Attributes. The static's initialiser runs once, however many stores are
// made.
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
    // Dividing by 1000.0 keeps fractions: 3000 gives "3", 2500 gives "2.5".
    return QStringLiteral("the credential store did not answer within %1 s").arg(timeoutMs / 1000.0);
}

QString lockedText()
{
    return QStringLiteral("the keyring is locked");
}

// Also serves as a mark: whenUnlocked() compares a prompt's failure with this text to tell a
// refusal by the user from other failures, so no other failure may use the same words.
QString dismissedText()
{
    return QStringLiteral("the keyring was not unlocked");
}

// Falls back to the error's name because callers take an empty text for success: an error without
// a message must still yield something.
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

// A reply with fewer than two arguments, as an error has, gives two empty lists, which look just
// like "nothing found". Callers therefore have to look at the failure text as well.
Found foundItems(const QDBusMessage& reply)
{
    const QList<QVariant> out = reply.arguments();
    if (out.size() < 2)
        return {};
    // The lists arrive still marshalled, as QDBusArgument, which qdbus_cast unpacks; a single
    // object path, as in unlockPrompt(), arrives ready for qvariant_cast.
    return {qdbus_cast<QList<QDBusObjectPath>>(out.at(0)), qdbus_cast<QList<QDBusObjectPath>>(out.at(1))};
}

/// The prompt Unlock asks to be shown, "/" when it unlocked everything at once.
QString unlockPrompt(const QDBusMessage& reply)
{
    const QList<QVariant> out = reply.arguments();
    return out.size() < 2 ? kNoPrompt : qvariant_cast<QDBusObjectPath>(out.at(1)).path();
}

// Decodes as UTF-8, the counterpart of the toUtf8() in write().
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

/// One prompt of the service, shown and awaited with no time-out of its own: the user may take a while
/// to type the keyring's password, and its Completed signal, which can only reach a slot, ends the wait.
/// The service leaving the bus ends it too. Prompts are never dismissed: gnome-keyring 42 was seen to
/// quit on a Dismiss while its unlock dialog was up, taking every answer still to come with it.
class PromptWatch : public QObject
{
    Q_OBJECT

public:
    /// done gets the failure: empty when the prompt completed and was not dismissed.
    PromptWatch(const QString& prompt, std::function<void(const QString& failure)> done, QObject* parent)
        : QObject(parent)
        , m_prompt(prompt)
        , m_done(std::move(done))
        , m_service(kBusName, QDBusConnection::sessionBus(), QDBusServiceWatcher::WatchForUnregistration)
    {
        connect(&m_service, &QDBusServiceWatcher::serviceUnregistered, this,
                [this] { finish(QStringLiteral("the credential store went away")); });
    }

    ~PromptWatch() override
    {
        // Takes back what start() subscribed to; the arguments have to match the ones given there.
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
        // Only sends the request, without waiting for a reply: true means it was handed to the
        // bus, and the outcome comes through completed().
        return QDBusConnection::sessionBus().send(show);
    }

private Q_SLOTS:
    void completed(const QDBusMessage& signal)
    {
        // A signal without arguments gives an invalid QVariant here, whose toBool() is false, so
        // it counts as completed and not dismissed.
        const bool dismissed = signal.arguments().value(0).toBool();
        finish(dismissed ? dismissedText() : QString());
    }

private:
    void finish(const QString& failure)
    {
        // Emptying m_done first makes the outcome a single one: if the service leaves the bus
        // after Completed, the second call finds nothing to run. The object is deleted later
        // because this runs inside a slot or signal handler of its own.
        const auto done = std::exchange(m_done, nullptr);
        deleteLater();
        if (done)
            done(failure);
    }

    QString m_prompt;
    std::function<void(const QString& failure)> m_done;
    QDBusServiceWatcher m_service;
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
    // The method takes a string and a variant, so the algorithm's input, empty for "plain", is
    // wrapped in QDBusVariant; a bare QString would go out as a string and not match the
    // signature.
    call << QStringLiteral("plain") << QVariant::fromValue(QDBusVariant(QString()));
    return call;
}

QDBusMessage SecretServiceStore::searchCall(const QString& key) const
{
    QDBusMessage call = serviceCall(QStringLiteral("SearchItems"));
    // The search returns the entries that carry all of these attributes; further ones on an entry,
    // such as the xdg:schema that write() adds, do not keep it from being found.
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
    // Names the session the secret is to be encoded for, so one must be open by the time this
    // message is built.
    call << QVariant::fromValue(QDBusObjectPath(m_session));
    return call;
}

void SecretServiceStore::failed(const QDBusMessage& reply)
{
    // The service's word about one item (locked, gone) leaves the session as good as it was; any
    // other failure may mean the service went away and came back: a new session next time.
    const QString name = reply.errorName();
    // A time-out, for example, has another name than these two, so it clears the path and the next
    // openSession() or whenSessionOpen() opens a fresh session.
    if (name != QLatin1String("org.freedesktop.Secret.Error.IsLocked")
        && name != QLatin1String("org.freedesktop.Secret.Error.NoSuchObject"))
        m_session.clear();
}

// Writes error only on failure and leaves it alone otherwise, so read() and write() can pass one
// text through several steps and test it at the end. The reply comes back even when it is an
// error: callers check its type before using it.
QDBusMessage SecretServiceStore::blocking(const QDBusMessage& call, QString* error)
{
    // Waits on the bus itself: no event loop runs underneath.
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, m_timeoutMs);
    if (reply.type() == QDBusMessage::ErrorMessage) {
        failed(reply);
        if (error)
            *error = failureText(reply);
    }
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
    // The reply holds the algorithm's output first, then the session's path.
    m_session = qvariant_cast<QDBusObjectPath>(reply.arguments().at(1)).path();
    return true;
}

// Goes through session, search and secret in turn, blocking at each. An entry that does not exist
// gives nullopt with an empty error, while a step that failed gives nullopt with its text.
std::optional<QString> SecretServiceStore::read(const QString& key, QString* error)
{
    QString failure;
    std::optional<QString> value;
    if (openSession(&failure)) {
        const Found found = foundItems(blocking(searchCall(key), &failure));
        if (!found.unlocked.isEmpty()) {
            // Several entries may match; the first unlocked one is used, and locked ones matter
            // only when there is no unlocked one.
            const QDBusMessage secret = blocking(getSecretCall(found.unlocked.first()), &failure);
            if (secret.type() == QDBusMessage::ReplyMessage)
                value = secretText(secret);
        } else if (!found.locked.isEmpty() && failure.isEmpty()) {
            failure = lockedText();
        }
    }
    // Set on success too, to an empty text, so a stale message in the caller's variable is
    // cleared. write() differs: it touches error only when it fails.
    if (error)
        *error = failure;
    return failure.isEmpty() ? value : std::nullopt;
}

// An empty value means removal, any other value creates or replaces the entry. Removing a key that
// has no entries succeeds, since the loop then has nothing to do.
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
        // Checked before the loop, which stops at once when a failure is set: with two unlocked
        // entries and one locked, none is deleted.
        if (!found.locked.isEmpty() && failure.isEmpty())
            failure = lockedText();
        for (const QDBusObjectPath& item : std::as_const(found.unlocked)) {
            // The first failure ends the removal; entries deleted before it stay deleted.
            if (!failure.isEmpty())
                break;
            const QDBusMessage reply = blocking(
                QDBusMessage::createMethodCall(kBusName, item.path(), kItemInterface, QStringLiteral("Delete")),
                &failure);
            // Delete answers with a prompt path. Other than "/", it means the service wants to ask
            // the user first, which this blocking path does not do, so it is reported as locked.
            if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()
                && qvariant_cast<QDBusObjectPath>(reply.arguments().at(0)).path() != kNoPrompt)
                failure = lockedText();
        }
    } else {
        // The first three attributes have to agree with searchCall(), or a stored password would
        // not be found again.
        const Attributes attributes {{QStringLiteral("user"), key},
                                     {QStringLiteral("server"), m_service},
                                     {QStringLiteral("type"), QStringLiteral("plaintext")},
                                     {QStringLiteral("xdg:schema"), QStringLiteral("org.qt.keychain")}};
        const QVariantMap properties {
            {QStringLiteral("org.freedesktop.Secret.Item.Label"), QStringLiteral("%1/%2").arg(m_service, key)},
            {QStringLiteral("org.freedesktop.Secret.Item.Attributes"), QVariant::fromValue(attributes)}};
        // The parameters stay empty because the "plain" algorithm has none.
        const Secret secret {QDBusObjectPath(m_session), {}, value.toUtf8(), QStringLiteral("text/plain")};
        QDBusMessage create = QDBusMessage::createMethodCall(kBusName, kDefaultCollection, kCollectionInterface,
                                                             QStringLiteral("CreateItem"));
        // The final true asks the service to replace an item with the same attributes, so saving a
        // password again does not pile up a second entry.
        create << properties << QVariant::fromValue(secret) << true;
        const QDBusMessage reply = blocking(create, &failure);
        // CreateItem answers with the new item and a prompt; the prompt, at index 1, is what tells
        // whether the item still waits for the user.
        if (reply.type() == QDBusMessage::ReplyMessage && reply.arguments().size() >= 2
            && qvariant_cast<QDBusObjectPath>(reply.arguments().at(1)).path() != kNoPrompt)
            failure = lockedText();
    }
    if (failure.isEmpty())
        return true;
    if (error)
        *error = failure;
    return false;
}

void SecretServiceStore::call(const QDBusMessage& message, std::function<void(const QDBusMessage&)> next, Then fail)
{
    // The watcher is a child of m_answers, which is also the context of the handler: once
    // m_answers is destroyed, no late reply runs a lambda with a dangling this.
    auto* watcher
        = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(message, m_timeoutMs), &m_answers);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, &m_answers,
                     [this, next = std::move(next), fail = std::move(fail)](QDBusPendingCallWatcher* finished) {
                         finished->deleteLater();
                         const QDBusMessage reply = finished->reply();
                         if (reply.type() == QDBusMessage::ErrorMessage) {
                             // Comes before fail, so that a session given up is already forgotten
                             // when the waiting code hears of it.
                             failed(reply);
                             fail(failureText(reply));
                         } else {
                             next(reply);
                         }
                     });
}

// The first caller gets true at size 1, a second gets false at size 2. Whoever gets true must see
// to it that finish() is called on every path, or the others wait for good.
bool SecretServiceStore::Wait::join(Then then)
{
    m_waiters.append(std::move(then));
    return m_waiters.size() == 1;
}

void SecretServiceStore::Wait::finish(const QString& error)
{
    // The list is emptied before the first waiter runs, so a waiter that joins again starts a new
    // round instead of growing the list being walked.
    for (const Then& waiter : std::exchange(m_waiters, {}))
        waiter(error);
}

void SecretServiceStore::whenSessionOpen(Then then)
{
    // With a session open, then runs at once, before this returns; otherwise it runs from the
    // event loop.
    if (!m_session.isEmpty()) {
        then(QString());
        return;
    }
    // Whoever asks while it is being opened waits for the same session.
    if (!m_sessionWait.join(std::move(then)))
        return;
    auto finish = [this](const QString& error) { m_sessionWait.finish(error); };
    call(
        openSessionCall(),
        [this, finish](const QDBusMessage& opened) {
            if (opened.arguments().size() < 2) {
                finish(QStringLiteral("the credential store opened no session"));
                return;
            }
            const QString session = qvariant_cast<QDBusObjectPath>(opened.arguments().at(1)).path();
            if (m_session.isEmpty()) {
                m_session = session;
            } else {
                // read() or write() opened one meanwhile: that one serves.
                QDBusConnection::sessionBus().send(
                    QDBusMessage::createMethodCall(kBusName, session, kSessionInterface, QStringLiteral("Close")));
            }
            finish(QString());
        },
        finish);
}

// Only the first caller's list is sent to be unlocked. Those who join later search again
// afterwards, so an entry of theirs that is still locked shows up there.
void SecretServiceStore::whenUnlocked(const QList<QDBusObjectPath>& locked, Then then)
{
    if (!m_unlockRefused.isEmpty()) {
        then(m_unlockRefused);
        return;
    }
    // Reads that find locked entries while the unlock is under way wait for it: one prompt for all.
    if (!m_unlockWait.join(std::move(then)))
        return;
    auto finish = [this](const QString& error) { m_unlockWait.finish(error); };
    call(
        unlockCall(locked),
        [this, finish](const QDBusMessage& unlocked) {
            const QString prompt = unlockPrompt(unlocked);
            if (prompt == kNoPrompt) {
                finish(QString());
                return;
            }
            // Held before the prompt is asked for, so that no read can run out between the
            // dialog's appearance and the stop.
            holdDeadlines(true);
            auto* watch = new PromptWatch(
                prompt,
                [this, finish](const QString& failure) {
                    // Deadlines start again before the waiters run, so the search and fetch they
                    // go on to are bounded.
                    holdDeadlines(false);
                    // The user said no: not asked again in this run.
                    if (failure == dismissedText())
                        m_unlockRefused = failure;
                    finish(failure);
                },
                &m_answers);
            // A failed start() does not call the watch's callback, so its work is done here by
            // hand. The failure is not kept in m_unlockRefused, so a later read may try the unlock
            // again.
            if (!watch->start()) {
                delete watch;
                holdDeadlines(false);
                finish(lockedText());
            }
        },
        finish);
}

void SecretServiceStore::holdDeadlines(bool hold)
{
    // The user is typing the keyring's password: no read times out meanwhile. Once the prompt is
    // done, each read has its full time again for the steps left.
    const QList<QTimer*> deadlines = m_answers.findChildren<QTimer*>(QLatin1String(kDeadline));
    for (QTimer* deadline : deadlines) {
        if (hold)
            deadline->stop();
        else
            deadline->start(m_timeoutMs);
    }
    // Tells readLater() not to start the timer of a read that begins during the prompt. That timer
    // carries the same name, so the release starts it along with the others.
    m_prompting = hold;
}

// Chains session, search, unlock if needed, second search and secret through callbacks. Each step
// ends in the same answer lambda, which passes on the first outcome and drops the rest.
void SecretServiceStore::readLater(const QString& key, ReadDone done)
{
    // The answer, the failure of a step or the time-out, whichever comes first, is the one given.
    auto* deadline = new QTimer(&m_answers);
    deadline->setObjectName(QLatin1String(kDeadline));
    deadline->setSingleShot(true);
    // Shared, because answer is copied into many callbacks: emptying the function through one copy
    // has to be seen by all.
    auto pending = std::make_shared<ReadDone>(std::move(done));
    auto answer
        = [pending, deadline = QPointer<QTimer>(deadline)](const std::optional<QString>& value, const QString& error) {
              if (!*pending)
                  return;
              if (deadline) {
                  deadline->stop();
                  // The timer lives on until the event loop deletes it. Without its name
                  // holdDeadlines() no longer finds it and cannot restart it for a read already
                  // answered.
                  deadline->setObjectName(QString());
                  deadline->deleteLater();
              }
              // Emptied before the call, so done may itself lead back here without being run
              // twice.
              std::exchange(*pending, nullptr)(value, error);
          };
    // Running out does not cancel the calls on the bus; their replies still arrive and find
    // nothing pending.
    QObject::connect(deadline, &QTimer::timeout, &m_answers,
                     [answer, timeoutMs = m_timeoutMs] { answer(std::nullopt, noAnswerText(timeoutMs)); });
    if (!m_prompting)
        deadline->start(m_timeoutMs);

    if (!QDBusConnection::sessionBus().isConnected()) {
        // Goes through the event loop so that done does not run before readLater() has returned.
        QTimer::singleShot(0, &m_answers, [answer] { answer(std::nullopt, QStringLiteral("no session bus")); });
        return;
    }
    auto fail = [answer](const QString& error) { answer(std::nullopt, error); };
    auto fetch = [this, answer, fail](const Found& found) {
        if (found.unlocked.isEmpty()) {
            // No entry at all is no failure, hence the empty error. The locked text can only come
            // from the search made after an unlock, since the first search sends locked entries to
            // whenUnlocked().
            answer(std::nullopt, found.locked.isEmpty() ? QString() : lockedText());
            return;
        }
        call(
            getSecretCall(found.unlocked.first()),
            [answer](const QDBusMessage& secret) { answer(secretText(secret), QString()); }, fail);
    };
    // A locked entry is unlocked, through the service's prompt when it asks for one, then searched again.
    auto search = [this, key, fetch, fail] {
        call(
            searchCall(key),
            [this, key, fetch, fail](const QDBusMessage& reply) {
                const Found found = foundItems(reply);
                // One unlocked entry is enough: with one unlocked and two locked, the user sees no
                // prompt.
                if (!found.unlocked.isEmpty() || found.locked.isEmpty()) {
                    fetch(found);
                    return;
                }
                whenUnlocked(found.locked, [this, key, fetch, fail](const QString& error) {
                    if (!error.isEmpty()) {
                        fail(error);
                        return;
                    }
                    // The earlier result is out of date after the unlock. This second search goes
                    // straight to fetch, so entries that are still locked fail the read instead of
                    // starting another unlock.
                    call(
                        searchCall(key), [fetch](const QDBusMessage& again) { fetch(foundItems(again)); }, fail);
                });
            },
            fail);
    };
    whenSessionOpen([search, fail](const QString& error) {
        if (error.isEmpty())
            search();
        else
            fail(error);
    });
}

} // namespace keldrin

#include "SecretServiceStore.moc"
