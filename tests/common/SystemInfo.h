// SPDX-FileCopyrightText: The Keldrin developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

namespace keldrin::test {

/// True when this Windows program runs under Wine rather than on Windows. Wine is an implementation
/// of Windows and differs from it in places; a test names each such place with the reason rather
/// than bending the program to Wine.
bool runningUnderWine();

/// The code page text crosses the socket and the files in: the system's ANSI code page on Windows,
/// 1252 elsewhere.
int activeAnsiCodePage();

} // namespace keldrin::test
