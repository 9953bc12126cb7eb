// SPDX-FileCopyrightText: The Keldrin developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "TeamConnection.h"

#include <QByteArray>
#include <QList>
#include <QPair>

namespace keldrin {

namespace {

using Pairs = QList<QPair<QString, QString>>;

// Accepts lower-case letters, digits and underscores, so "sslmode" passes while "Host" and an
// empty key do not. Keys go into the option list without quotes, where a blank or a ';' inside one
// could begin another setting.
bool isKey(const QString& key)
{
    if (key.isEmpty())
        return false;
    for (QChar c : key) {
        if (!((c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'_'))
            return false;
    }
    return true;
}

/// libpq's key = value form: values bare or in single quotes, a backslash escapes the next character.
bool parseKeywords(const QString& text, Pairs* pairs, QString* problem)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    auto skipBlanks = [&] {
        while (i < n && text.at(i).isSpace())
            ++i;
    };
    // Each round reads one key and its value, and the text may end only before a key; empty text
    // gives no pairs. Blanks around '=' are skipped: "host=db port = 5432" yields (host, db) and
    // (port, 5432). Order and duplicates are kept, and the key's spelling is left to isKey().
    while (true) {
        skipBlanks();
        if (i >= n)
            return true;
        QString key;
        while (i < n && text.at(i) != u'=' && !text.at(i).isSpace())
            key += text.at(i++);
        skipBlanks();
        // A bare word ends here: in "host db" the key is "host" and the next character is 'd', not
        // '='.
        if (i >= n || text.at(i) != u'=') {
            *problem = QStringLiteral("\"%1\" has no value (write key=value)").arg(key);
            return false;
        }
        ++i;
        skipBlanks();
        QString value;
        if (i < n && text.at(i) == u'\'') {
            ++i;
            bool closed = false;
            while (i < n) {
                const QChar c = text.at(i++);
                // The escaped character is consumed together with its backslash, so the quote in
                // 'it\'s' joins the value instead of closing it.
                if (c == u'\\' && i < n) {
                    value += text.at(i++);
                } else if (c == u'\'') {
                    closed = true;
                    break;
                } else {
                    value += c;
                }
            }
            if (!closed) {
                *problem = QStringLiteral("a quote opened after %1= is not closed").arg(key);
                return false;
            }
        } else {
            while (i < n && !text.at(i).isSpace()) {
                const QChar c = text.at(i++);
                // A backslash at the very end has nothing to escape and is kept as an ordinary
                // character; the check also keeps the index inside the text.
                if (c == u'\\' && i < n)
                    value += text.at(i++);
                else
                    value += c;
            }
        }
        pairs->append({key, value});
    }
}

// Called on parts already cut out of the URI: a host written %2Fvar%2Frun becomes /var/run without
// its slashes being taken for the start of the database name.
QString percentDecoded(QStringView part)
{
    return QString::fromUtf8(QByteArray::fromPercentEncoding(part.toUtf8()));
}

/// postgresql://[user[:password]@][host][:port][,host[:port]...][/dbname][?key=value&...]
bool parseUri(const QString& text, Pairs* pairs, QString* problem)
{
    QStringView rest(text);
    // The caller has matched the scheme, so "://" is certain to be found.
    rest = rest.mid(rest.indexOf(u"://") + 3);
    const qsizetype query = rest.indexOf(u'?');
    QStringView parameters = query >= 0 ? rest.mid(query + 1) : QStringView();
    // The parameters come off before '/' and '@' are looked for, since their values may hold both.
    if (query >= 0)
        rest = rest.left(query);
    const qsizetype slash = rest.indexOf(u'/');
    if (slash >= 0) {
        if (slash + 1 < rest.size())
            pairs->append({QStringLiteral("dbname"), percentDecoded(rest.mid(slash + 1))});
        rest = rest.left(slash);
    }
    // The last '@' separates the host, so one left unencoded in the credentials stays with them:
    // "u:a@b@db" leaves "db".
    const qsizetype at = rest.lastIndexOf(u'@');
    if (at >= 0) {
        QStringView credentials = rest.left(at);
        const qsizetype colon = credentials.indexOf(u':');
        if (colon >= 0) {
            // The password's own text is dropped. The empty pair is enough to make
            // parseTeamConnection() refuse the string, even for "user:@host".
            pairs->append({QStringLiteral("password"), QString()});
            credentials = credentials.left(colon);
        }
        if (!credentials.isEmpty())
            pairs->append({QStringLiteral("user"), percentDecoded(credentials)});
        rest = rest.mid(at + 1);
    }
    // The two lists stay in step, one item per address: "a,b:5433" gives the hosts "a,b" and the
    // ports ",5433", where the empty first port keeps 5433 with b.
    QStringList hosts;
    QStringList ports;
    if (!rest.isEmpty()) {
        for (QStringView address : rest.split(u',')) {
            QString host;
            QString port;
            if (address.startsWith(u'[')) {
                const qsizetype close = address.indexOf(u']');
                if (close < 0) {
                    *problem = QStringLiteral("an IPv6 address in [ ] is not closed");
                    return false;
                }
                // For "[::1]:5432" the bracket closes at index 4, so the host is the 3 characters
                // from index 1 and the port starts at index 6. The colons inside the brackets are
                // never taken for the port's.
                host = address.mid(1, close - 1).toString();
                if (address.mid(close + 1).startsWith(u':'))
                    port = address.mid(close + 2).toString();
            } else {
                const qsizetype colon = address.indexOf(u':');
                host = percentDecoded(colon >= 0 ? address.left(colon) : address);
                if (colon >= 0)
                    port = address.mid(colon + 1).toString();
            }
            hosts << host;
            ports << port;
        }
        // Joined without commas, the list is empty only when every address left the host out; then
        // no pair is added, rather than one holding bare commas.
        if (!hosts.join(QString()).isEmpty())
            pairs->append({QStringLiteral("host"), hosts.join(u',')});
        if (!ports.join(QString()).isEmpty())
            pairs->append({QStringLiteral("port"), ports.join(u',')});
    }
    if (!parameters.isEmpty()) {
        for (QStringView parameter : parameters.split(u'&', Qt::SkipEmptyParts)) {
            const qsizetype equals = parameter.indexOf(u'=');
            if (equals < 0) {
                *problem = QStringLiteral("\"%1\" has no value (write key=value)").arg(parameter);
                return false;
            }
            // Split before decoding, so an encoded '&' or '=' stays inside its value. These pairs
            // follow those of the address part, so "?host=x" replaces the host named there.
            pairs->append({percentDecoded(parameter.left(equals)), percentDecoded(parameter.mid(equals + 1))});
        }
    }
    return true;
}

// Backslashes are doubled first; the other way round, those put before the quotes would be doubled
// too. The value it's becomes 'it\'s'.
QString quoted(QString value)
{
    value.replace(u'\\', QStringLiteral("\\\\"));
    value.replace(u'\'', QStringLiteral("\\'"));
    return u'\'' + value + u'\'';
}

} // namespace

// Both forms become one list of pairs, checked in order up to the first problem. Fields filled
// before that stay filled, so a caller looks at problem first. Of a repeated host, dbname or user
// the last one counts.
TeamConnectionSettings parseTeamConnection(const QString& connection)
{
    TeamConnectionSettings settings;
    const QString text = connection.trimmed();
    Pairs pairs;
    const bool uri = text.startsWith(QLatin1String("postgresql://")) || text.startsWith(QLatin1String("postgres://"));
    if (text.isEmpty()) {
        settings.problem = QStringLiteral("no connection string");
        return settings;
    }
    if (!(uri ? parseUri(text, &pairs, &settings.problem) : parseKeywords(text, &pairs, &settings.problem)))
        return settings;

    QStringList options;
    bool timeoutGiven = false;
    bool keepalivesGiven = false;
    for (const auto& [key, value] : pairs) {
        if (!isKey(key)) {
            settings.problem = QStringLiteral("\"%1\" is not a connection setting").arg(key);
            return settings;
        }
        // Catches a password from each way in: a keyword, the credentials of a URI and a URI
        // parameter.
        if (key == QLatin1String("password")) {
            settings.problem = QStringLiteral("the connection string holds a password: give it separately, "
                                              "so that it is kept in the credential store and not in a file");
            return settings;
        }
        if (key == QLatin1String("dbname") && (value.contains(u'=') || value.contains(QLatin1String("://")))) {
            // libpq would read a connection string here only when asked to; the driver never asks.
            settings.problem = QStringLiteral("dbname holds another connection string");
            return settings;
        }
        // A URI can bring one in as %00. libpq takes C strings, which would end at it.
        if (value.contains(QChar(0))) {
            settings.problem = QStringLiteral("%1 holds a NUL character").arg(key);
            return settings;
        }
        if (key == QLatin1String("host")) {
            settings.host = value;
        } else if (key == QLatin1String("dbname")) {
            settings.database = value;
        } else if (key == QLatin1String("user")) {
            settings.user = value;
        } else {
            if (value.contains(u';')) {
                settings.problem
                    = QStringLiteral("%1 holds a ';', which Qt's PostgreSQL driver cannot pass on").arg(key);
                return settings;
            }
            timeoutGiven = timeoutGiven || key == QLatin1String("connect_timeout");
            // One setting whose name begins with "keepalives" switches off all three defaults
            // below, so keepalives=0 is not mixed with them.
            keepalivesGiven = keepalivesGiven || key.startsWith(QLatin1String("keepalives"));
            options << key + u'=' + quoted(value);
        }
    }
    if (!timeoutGiven)
        options << QStringLiteral("connect_timeout=10");
    // 30 idle seconds and then 3 probes 10 seconds apart: a silent server is given up after about
    // 60 seconds.
    if (!keepalivesGiven)
        options << QStringLiteral("keepalives_idle=30 keepalives_interval=10 keepalives_count=3");
    settings.options = options.join(u' ');
    return settings;
}

} // namespace keldrin
