// SPDX-FileCopyrightText: The Keldrin developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QByteArray>
#include <QList>
#include <QRandomGenerator>
#include <QSet>
#include <QString>
#include <QStringList>

namespace keldrin::sim {

/// Bytes of reply text that one datagram carries at most, after its header.
constexpr int kReplyTextLimit = 8176;

/// The 11 bytes in front of every reply datagram: FF FF FF FF 01 "print" LF.
QByteArray replyHeader();

/// Packs the output of one request, given as the server's separate print calls, into reply datagrams of
/// at most textLimit bytes of text: a datagram is sent before a print would overflow it, so a split can
/// fall in the middle of a line. An empty output still gives one datagram (the header alone).
QList<QByteArray> packReply(const QList<QByteArray>& prints, int textLimit = kReplyTextLimit);

/// The text of a reply datagram (everything after the header).
QByteArray replyText(const QByteArray& datagram);

struct SimPlayer
{
    enum State { Active, Connecting, Zombie };
    int slot = 0;
    QByteArray name;
    State state = Active;
    int score = 0;
    int ping = 0;
    /// How far the ping may move at each status; 0 keeps it still.
    int jitter = 0;
    quint32 lastMsg = 0;
    QByteArray address; // with port
    int qport = 0;
    int rate = 25000;
    /// Game time (ms) at which a zombie's slot is freed or a connecting client starts playing; -1: never.
    qint64 until = -1;
};

struct SimOptions
{
    QString password;
    int maxClients = 16;
    int privateClients = 2;
    int players = 8;
    quint32 seed = 1;
    /// Empty: no map is loaded ("Server is not running.").
    QString map = QStringLiteral("obj/obj_team1");
    QString mapList = QStringLiteral("obj/obj_team1 obj/obj_team2 obj/obj_team3 obj/obj_team4");
    /// Bytes of reply text a datagram carries. A server with a smaller buffer (1008 bytes, say) sends a
    /// long status table in two or more datagrams.
    int replyTextLimit = kReplyTextLimit;
};

/// The console of a simulated game server: takes request datagrams, answers with reply datagrams.
/// No sockets and no clock of its own (the time is told), so tests drive it directly.
class SimGame
{
public:
    /// A kicked client's slot shows as a zombie (ZMBI) this long before it is free again.
    static constexpr qint64 kZombieMs = 2000;
    /// A client that joins shows as connecting (CNCT) this long before it plays.
    static constexpr qint64 kConnectingMs = 1000;

    explicit SimGame(const SimOptions& options);

    /// The game time in ms. Moving it on frees the slots of zombies whose time is up, lets connecting
    /// clients play and lets the clients due by joinAt() join.
    void setTime(qint64 ms);
    qint64 time() const { return m_now; }
    /// A client joins into the lowest free slot (a zombie's slot is not free), connecting at first,
    /// from ip (a fresh one when empty) and a port that no client had before. The slot, or -1 when the
    /// server is full.
    int join(const QByteArray& name, const QByteArray& ip = {});
    /// The same, once the game time reaches ms.
    void joinAt(qint64 ms, const QByteArray& name, const QByteArray& ip = {});

    struct Request
    {
        bool isRcon = false;
        QByteArray password;
        /// The command line as the server runs it (cut, '%' replaced).
        QByteArray command;
    };
    /// Reads a datagram the way the server does; isRcon is false when it gets no reply at all.
    static Request parseRequest(const QByteArray& datagram);
    bool passwordAccepted(const Request& request) const;

    /// The reply datagrams for one request; empty when the request is not an rcon request (no reply).
    QList<QByteArray> handleDatagram(const QByteArray& datagram);

    /// The first word of a command line as the server reads it (quotes removed), in lower case.
    static QByteArray commandName(const QByteArray& line);
    /// Runs one console command line, as an authenticated request would; returns its print calls.
    QList<QByteArray> execute(const QByteArray& line);

    QList<SimPlayer>& roster() { return m_roster; }
    QString map() const { return m_map; }
    QString cvar(const QString& name) const;

    static const QStringList& stockMaps();
    /// True when reply datagrams are the log of a level that was loaded: a map change or a restart.
    static bool isLevelLoad(const QList<QByteArray>& replies);
    static QByteArray statusRow(const SimPlayer& p);
    /// The same row as the server's separate print calls: the numbers, the name, the rest.
    static QList<QByteArray> statusRowPrints(const SimPlayer& p);

private:
    struct Cvar
    {
        QString name; // the spelling it was registered with
        QString value;
        QString defaultValue;
        bool latchedOnMap = false;
        QString pending;
        bool hasPending = false;
    };
    Cvar* findCvar(const QString& name);
    const Cvar* findCvar(const QString& name) const;
    void addCvar(const QString& name, const QString& value, const QString& def, bool latched = false);
    void buildRoster(int players);
    void movePings();
    SimPlayer* playerByHandle(const QByteArray& handle);

    QList<QByteArray> status();
    QList<QByteArray> cvarCommand(Cvar& cvar, const QList<QByteArray>& args);
    QList<QByteArray> dumpUser(const QList<QByteArray>& args);
    QList<QByteArray> clientKick(const QList<QByteArray>& args);
    QList<QByteArray> say(const QList<QByteArray>& args);
    QList<QByteArray> loadMap(const QList<QByteArray>& args);
    QList<QByteArray> restart();

    struct Joiner
    {
        qint64 at = 0;
        QByteArray name;
        QByteArray ip;
    };

    QString m_password;
    QString m_map;
    int m_replyTextLimit = kReplyTextLimit;
    qint64 m_now = 0;
    QList<Joiner> m_joiners;
    QSet<QByteArray> m_usedAddresses;
    int m_freshIps = 0;
    QList<Cvar> m_cvars;
    QList<SimPlayer> m_roster;
    QRandomGenerator m_random;
};

} // namespace keldrin::sim
