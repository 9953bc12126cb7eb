// SPDX-FileCopyrightText: The Keldrin developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>

namespace keldrin {

/// The statement kept in src/records/sql/<name>.sql ("PostgreSQL/1/search"); empty when there is none.
QString teamSql(const QString& name);

} // namespace keldrin
