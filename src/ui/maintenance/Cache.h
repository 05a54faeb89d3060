#pragma once
// The "Administration" commands that keep the navigation cache and the
// remote store's connections: "Vider le Cache" and "Cache Actif".

namespace Maintenance {

// Empties the navigation cache and greys both navigation buttons; in direct
// mode the connections are reset as well.
void viderCache();

// Renews the remote store's pool and permanent connections, which empties
// their query caches.
void resetConnexions();

// Switches the cache: the menu entry's tick, the navigation buttons and the
// direct mode's query caches follow.
void cacheOnOff();

}  // namespace Maintenance
