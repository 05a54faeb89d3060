#pragma once
// Direct database mode (wbsConnexion false).

namespace DB_MYSQL::Direct {
// Throws a StoreError while the direct forms are not available.
[[noreturn]] void indisponible();
}  // namespace DB_MYSQL::Direct
