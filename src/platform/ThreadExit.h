// SPDX-FileCopyrightText: The Keldrin developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

namespace keldrin {

/// Whether a thread's thread_local objects are destroyed while the memory that holds them is still
/// there, when the thread ends.
///
/// Built with GCC for Windows, a thread_local lives in emulated thread-local storage (libgcc) and its
/// destructor is queued by libstdc++; each frees its part at thread end from a winpthreads key
/// destructor, and winpthreads runs those in key order. winpthreads 10 goes from the lowest key up,
/// and emulated storage normally takes the lowest key: the storage is freed first, and Qt's own
/// thread_local (the PCRE2 JIT stack of a thread that matched a QRegularExpression, as the PostgreSQL
/// driver does when it connects) is then destroyed from freed memory. The fault that follows is
/// swallowed by the loader, but leaves winpthreads' key lock held, and the process then hangs in
/// ExitProcess. So the order is arranged at start, before anything takes a key: this reports whether
/// that worked. Always true elsewhere.
bool threadLocalsEndBeforeTheirStorage();

} // namespace keldrin
