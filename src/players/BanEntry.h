// SPDX-FileCopyrightText: The Keldrin developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>

namespace keldrin {

/// An entry typed by hand into the ban list, checked before it is added.
struct BanEntryCheck
{
    QString entry; // the text to add, blanks trimmed
    QString problem; // one or two words for the refusal; empty when the entry is fine
};

/// Accepts an IPv4 or IPv6 address, or a range: the beginning of one followed by a '*'
/// ("10.0.0.*", "84.12.*", "2001:db8:*"). Refuses an empty text, a lone '*' and anything else.
BanEntryCheck checkBanEntry(const QString& typed);

} // namespace keldrin
