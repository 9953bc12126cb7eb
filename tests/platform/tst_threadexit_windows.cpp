// SPDX-FileCopyrightText: The Keldrin developers
// SPDX-License-Identifier: GPL-3.0-or-later

// A thread's thread_local objects end while their memory is still there (ThreadExit.h): a Windows
// thread, as Qt starts them, matches a regular expression (Qt keeps a PCRE2 JIT stack for it in a
// thread_local) and holds a thread_local of its own that looks, as it is destroyed, whether its bytes
// are still what it wrote. Afterwards winpthreads' key lock must be free again: it is what the
// process needs at exit.
#include "platform/ThreadExit.h"

#include <QRegularExpression>
#include <QTest>

#include <pthread.h>
#include <windows.h>

using namespace keldrin;

namespace {

constexpr quint64 kMark = 0x6b656c6472696e21;
int s_intact = -1; // -1: not destroyed yet

struct Marked
{
    quint64 words[4] = {kMark, kMark, kMark, kMark};
    ~Marked()
    {
        bool intact = true;
        for (quint64 word : words)
            intact = intact && word == kMark;
        s_intact = intact ? 1 : 0;
    }
};

thread_local Marked t_marked;

DWORD WINAPI useThreadLocals(void*)
{
    t_marked.words[3] = kMark;
    // The pattern the PostgreSQL driver reads the server's version with.
    const QRegularExpression version(QStringLiteral("(\\d+)(?:\\.(\\d+))?"));
    return version.match(QStringLiteral("15.18")).hasMatch() ? 0 : 1;
}

} // namespace

class TestThreadExit : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void threadLocalsEndBeforeTheirStorageIsFreed()
    {
        QVERIFY(threadLocalsEndBeforeTheirStorage());
        for (int round = 0; round < 3; ++round) {
            s_intact = -1;
            HANDLE thread = CreateThread(nullptr, 0, useThreadLocals, nullptr, 0, nullptr);
            QVERIFY(thread);
            // The handle is signalled once the thread has detached from every DLL, keys destroyed.
            QCOMPARE(WaitForSingleObject(thread, 10000), DWORD(WAIT_OBJECT_0));
            DWORD code = 2;
            GetExitCodeThread(thread, &code);
            CloseHandle(thread);
            QCOMPARE(code, DWORD(0));
            QCOMPARE(s_intact, 1);
            // A key is created and deleted under winpthreads' key lock, as libstdc++ does at exit.
            pthread_key_t key;
            QCOMPARE(pthread_key_create(&key, nullptr), 0);
            QCOMPARE(pthread_key_delete(key), 0);
        }
    }
};

QTEST_GUILESS_MAIN(TestThreadExit)
#include "tst_threadexit_windows.moc"
