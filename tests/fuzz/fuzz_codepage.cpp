// SPDX-FileCopyrightText: The Keldrin developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Bytes from the socket and from the settings and list files become text through the code page,
// and text becomes bytes again on the way out: every byte must survive, whatever it is.
#include "platform/CodePage.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString text = keldrin::CodePage::toUnicode(bytes);
    if (text.size() != bytes.size() || keldrin::CodePage::fromUnicode(text) != bytes)
        std::abort();
    // Arbitrary UTF-16 must encode to one byte per code unit without failing.
    const QString wide(reinterpret_cast<const QChar*>(data), qsizetype(size / 2));
    if (keldrin::CodePage::fromUnicode(wide).size() != wide.size())
        std::abort();
    return 0;
}
