// SPDX-FileCopyrightText: The Keldrin developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "ThreadExit.h"

#include <QtGlobal>

#if defined(Q_OS_WIN) && defined(__GLIBCXX__)
#include <cxxabi.h>
#include <pthread.h>
#include <windows.h>
#endif

namespace keldrin {

#if defined(Q_OS_WIN) && defined(__GLIBCXX__)

namespace {

// The order in which the probe's two keys were destroyed at its thread's end (0: the lower key).
int s_destroyed[2] = {-1, -1};
int s_destroyedCount = 0;

void lowerKeyDestroyed(void*)
{
    if (s_destroyedCount < 2)
        s_destroyed[s_destroyedCount++] = 0;
}

void higherKeyDestroyed(void*)
{
    if (s_destroyedCount < 2)
        s_destroyed[s_destroyedCount++] = 1;
}

DWORD WINAPI setBothKeys(void* keys)
{
    auto* k = static_cast<pthread_key_t*>(keys);
    pthread_setspecific(k[0], keys);
    pthread_setspecific(k[1], keys);
    return 0;
}

void nothing(void*) { }

// Which key winpthreads destroys first is learnt from a thread of the same kind as Qt's (a Windows
// thread, whose keys are destroyed when it detaches), rather than assumed from its version.
bool arrangeThreadExit()
{
    pthread_key_t keys[2];
    if (pthread_key_create(&keys[0], lowerKeyDestroyed) != 0)
        return false;
    if (pthread_key_create(&keys[1], higherKeyDestroyed) != 0) {
        pthread_key_delete(keys[0]);
        return false;
    }
    // No key taken before: neither emulated storage nor libstdc++ has one yet, so the next two keys
    // are theirs in the order they are asked for.
    const bool first = keys[0] == 0 && keys[1] == 1;
    HANDLE thread = CreateThread(nullptr, 0, setBothKeys, keys, 0, nullptr);
    if (thread) {
        WaitForSingleObject(thread, INFINITE);
        CloseHandle(thread);
    }
    pthread_key_delete(keys[1]);
    pthread_key_delete(keys[0]);
    if (!thread || !first || s_destroyedCount != 2)
        return false;
    static thread_local int touched = 0;
    if (s_destroyed[0] == 0) {
        // Lowest first: libstdc++'s queue of thread_local destructors takes the lower key (a no-op
        // queued for this thread creates it), emulated storage the next one.
        __cxxabiv1::__cxa_thread_atexit(nothing, nullptr, nullptr);
        touched = 1;
    } else {
        touched = 1;
        __cxxabiv1::__cxa_thread_atexit(nothing, nullptr, nullptr);
    }
    return touched == 1;
}

// Before main(): Qt's first object takes emulated storage's key.
const bool s_arranged = arrangeThreadExit();

} // namespace

bool threadLocalsEndBeforeTheirStorage()
{
    return s_arranged;
}

#else

bool threadLocalsEndBeforeTheirStorage()
{
    return true;
}

#endif

} // namespace keldrin
