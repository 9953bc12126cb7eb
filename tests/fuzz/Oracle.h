// SPDX-FileCopyrightText: The Keldrin developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The fuzz targets' own checks are left out of the coverage that steers libFuzzer: they run the same
// way for every input, and their comparisons, each reported to libFuzzer, would only slow every input
// down. Such a check calls no inline helper of Qt's or of the standard library that is not inlined:
// that would be compiled in the target with coverage after all.
#pragma once

#define ORACLE __attribute__((no_sanitize("coverage")))
