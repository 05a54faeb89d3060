#pragma once
// The one-line note that the updater leaves in its own folder when an update
// could not be installed; the application writes it on its console at its
// next start and removes it.

#include <QString>

#include <optional>

namespace NoteMiseAJour {

// File name of the note inside the updater's folder.
inline constexpr const char *kNomFichier = "note-mise-a-jour.txt";

// Replaces the note of dossier with one line (written whole: temporary name,
// then rename). Returns false when it could not be written.
bool ecrire(const QString &dossier, const QString &ligne);

// The note of dossier, removed once read; nothing when there is none.
std::optional<QString> lireEtRetirer(const QString &dossier);

}  // namespace NoteMiseAJour
