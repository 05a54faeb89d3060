#pragma once
// The rules of the editor's film form and of the text-size command, without
// widgets: how typed texts become record fields, the links typed in the
// form, and the cycle of text sizes.

#include "core/FilmRecord.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>

namespace EditionFilm {

// The address of a link typed in the form until the form is validated.
inline const QString kEnAttente = QStringLiteral("enAttente");

// Labels that head the form's texts.
inline const QString kDuree = QStringLiteral("Durée : ");
inline const QString kSynopsis = QStringLiteral("Synopsis :");
inline const QString kActeurs = QStringLiteral("Acteurs :");
inline const QString kDirecteurs = QStringLiteral("Directeurs :");
inline const QString kGenres = QStringLiteral("Genres :");

// Initial text of a list editor: the label, a line break, each item followed
// by ",".
QString texteListe(const QString &etiquette, const QStringList &items);

// The duration typed: without the leading "Durée : ", or whole when the text
// no longer begins with it.
QString dureeSaisie(const QString &texte);

// The text without its exact leading label and the line break after it; a
// text that does not begin with the label is kept whole.
QString sansEtiquette(const QString &texte, const QString &etiquette);

// A list editor's text as a list: a final "," dropped, the label removed,
// then split at every ","; blanks are kept as typed.
QStringList listeSaisie(const QString &texte, const QString &etiquette);

// Player name of a typed address: the host, i.e. the text after the scheme
// and "//" up to the next "/" (to the end when there is none).
QString hoteDe(const QString &url);

// The text-size cycle "13".."17": the size after `courante`, "13" after
// "17", and "14" from anything that is not in the cycle.
QString tailleSuivante(const QString &courante);

// A link added by the form, alive and unnamed, created at `maintenant`.
Lien lienEnAttente(const OptText &idFilm, const QDateTime &maintenant);

bool estEnAttente(const Lien &lien);

// Validation of the typed links: a pending link at position n takes the
// address `adresse(n)` and its host as player name; one whose row was
// removed (dead) or left blank is dropped. Positions are those of the list
// before anything is dropped. Other links are kept in order.
void validerLiensEnAttente(QVector<Lien> &liens, const std::function<QString(int)> &adresse);

// Cancellation: every pending link goes, the others keep their order.
void retirerLiensEnAttente(QVector<Lien> &liens);

// The name to keep for a poster chosen in the dialog: the file name when
// `chemin` is an existing file directly inside `dossier` (links resolved),
// else an empty text.
QString afficheDuDossier(const QString &chemin, const QString &dossier);

}  // namespace EditionFilm
