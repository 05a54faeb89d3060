#pragma once
// The playlist commands of the window (bodies of MainWindow's slots
// toutMettreEnPlaylist, nePurgeQueLaPlaylistAffichee, playlistDateDajout and
// ajouterUnFilmManuellement), and the size of a page of the playlist listing.

namespace PlaylistCommandes {

// Films per page of the local playlist listing; further pages come by
// scrolling to the bottom of the film page.
constexpr int kTaillePage = 150;

}  // namespace PlaylistCommandes
