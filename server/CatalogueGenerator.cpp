/*
 * Fills a database with invented films by combining fixed word lists through one seeded random
 * generator. Names of genres, actors and directors go in first, then each film with its castings
 * and links, and last the suggestion index, all in one transaction. Every random choice draws from
 * the same generator, so adding, removing or moving a draw changes all the films that follow it.
 */
#include "server/CatalogueGenerator.h"

#include "db/Dialect.h"
#include "remote/sql/Schema.h"
#include "remote/sql/Suggestions.h"

#include <QSet>
#include <QStringList>

#include <algorithm>
#include <random>

namespace {

// A title is one beginning, one middle and one ending. With 20 of each there are at most 8,000
// different titles; a larger catalogue has to number its repeats.
const char *const kDebuts[] = {"La nuit",    "Le jour",   "Les enfants", "L'ombre",
                               "Le silence", "La maison", "Le voyage",   "La mer",
                               "Les amants", "Le secret", "La route",    "Le retour",
                               "La fille",   "Le temps",  "Les chemins", "La femme",
                               "La guerre",  "Le rêve",   "La lumière",  "Le dernier été"};
const char *const kSuites[] = {"de Paris",  "du Nord",    "sans fin",       "des loups",
                               "d'automne", "de la nuit", "à Marseille",    "perdu",
                               "interdite", "des ombres", "au bord du lac", "de minuit",
                               "en hiver",  "du siècle",  "des anges",      "sous la pluie",
                               "éternel",   "de l'aube",  "du désert",      "à la campagne"};
// Each ending brings its own leading space or punctuation, because it is appended with no
// separator. The empty one leaves a title of two parts.
const char *const kFins[] = {"",
                             ": le retour",
                             ": la revanche",
                             " et moi",
                             ", la suite",
                             " pour toujours",
                             " à jamais",
                             " d'hier",
                             " de demain",
                             " en été",
                             " pour mémoire",
                             " malgré tout",
                             " encore",
                             " 2",
                             " 3",
                             " (court)",
                             " à l'envers",
                             " et les autres",
                             " sans toi",
                             " d'un soir"};
const char *const kGenres[] = {"Drame",        "Comédie",    "Policier",   "Thriller",
                               "Aventure",     "Action",     "Romance",    "Animation",
                               "Documentaire", "Guerre",     "Western",    "Fantastique",
                               "Horreur",      "Musical",    "Historique", "Science-fiction",
                               "Famille",      "Biographie", "Mystère",    "Comédie dramatique"};
const char *const kPrenoms[] = {
    "Jean",     "Marie",    "Pierre",  "Isabelle",  "Michel",  "Catherine", "Alain",    "Nathalie",
    "Philippe", "Sophie",   "Gérard",  "Juliette",  "Louis",   "Camille",   "Claude",   "Léa",
    "Daniel",   "Emma",     "Bernard", "Chloé",     "Jacques", "Manon",     "François", "Inès",
    "Paul",     "Margaux",  "Yves",    "Charlotte", "André",   "Lucie",     "Henri",    "Agathe",
    "Thomas",   "Audrey",   "Vincent", "Élodie",    "Romain",  "Clémence",  "Hugo",     "Adèle",
    "Luc",      "Mathilde", "Olivier", "Pauline",   "Nicolas", "Sandrine",  "Julien",   "Valérie",
    "Antoine",  "Hélène",   "Maxime",  "Céline",    "Denis",   "Zoé",       "Bruno",    "Josiane",
    "Rémi",     "Odile",    "Fabrice", "Brigitte"};
const char *const kNoms[] = {
    "Martin",    "Bernard",  "Dubois",  "Thomas",   "Robert",   "Richard",  "Petit",   "Durand",
    "Leroy",     "Moreau",   "Simon",   "Laurent",  "Lefebvre", "Michel",   "Garcia",  "David",
    "Bertrand",  "Roux",     "Vincent", "Fournier", "Morel",    "Girard",   "André",   "Lefèvre",
    "Mercier",   "Dupont",   "Lambert", "Bonnet",   "François", "Martinez", "Legrand", "Garnier",
    "Faure",     "Rousseau", "Blanc",   "Guérin",   "Muller",   "Henry",    "Roussel", "Nicolas",
    "Perrin",    "Morin",    "Mathieu", "Clément",  "Gauthier", "Dumont",   "Lopez",   "Fontaine",
    "Chevalier", "Robin",    "Masson",  "Sanchez",  "Gérard",   "Nguyen",   "Boyer",   "Denis",
    "Lemaire",   "Duval",    "Joly",    "Gautier"};

// Takes the array by reference, so its length is deduced from the type at compile time; a plain
// pointer would not compile here.
template <typename T, size_t N>
constexpr int taille(const T (&)[N]) {
  return int(N);
}

QString u8(const char *s) { return QString::fromUtf8(s); }

// `n` distinct indices of [0, max), in drawing order.
QVector<int> tirage(std::mt19937 &rng, int n, int max) {
  // An index already drawn is drawn again, so n must not exceed max or the loop would never end.
  // The callers ask for 3 genres of 20, at most 15 actors of 3,000 and at most 2 directors of 500.
  QVector<int> out;
  while (out.size() < n) {
    const int i = std::uniform_int_distribution<int>(0, max - 1)(rng);
    if (!out.contains(i)) out << i;
  }
  return out;
}

// "INSERT INTO t (a, b) VALUES (?, ?), (?, ?), ..." for `lignes` rows: one
// statement per film and table keeps the generation fast on MariaDB too.
QString insertionMultiple(const QString &debut, int colonnes, int lignes) {
  // With 2 columns and 3 rows the text ends in (?, ?), (?, ?), (?, ?), and the caller binds six
  // values, row after row. At least one row is needed: with none, nothing would follow VALUES.
  QString ligne = QStringLiteral("(?");
  for (int c = 1; c < colonnes; ++c) ligne += QStringLiteral(", ?");
  ligne += QLatin1Char(')');
  QStringList toutes;
  for (int i = 0; i < lignes; ++i) toutes << ligne;
  return debut + QStringLiteral(" VALUES ") + toutes.join(QStringLiteral(", "));
}

}  // namespace

void remplirCatalogue(Db::Executor &db, int nbFilms, unsigned seed) {
  SqlForms::creerSchema(db);
  std::mt19937 rng(seed);
  // The wording of an insert that skips existing rows depends on the engine. It lets the name
  // tables be filled again when the catalogue already holds some of these names.
  const QString ignore = Db::Dialect::insertIgnore(db.engine());

  QStringList acteurs;
  for (int p = 0; p < taille(kPrenoms); ++p)
    for (int n = 0; n < taille(kNoms); ++n)
      acteurs << u8(kPrenoms[p]) + QLatin1Char(' ') + u8(kNoms[n]);
  // The 60 first names and 60 surnames give 3,600 pairs in a regular order. Shuffling before the
  // cut to 3,000 keeps whole first names from being left out.
  std::shuffle(acteurs.begin(), acteurs.end(), rng);
  acteurs = acteurs.mid(0, 3000);
  // Directors: 500 of the same names, so some of them also act.
  QStringList directeurs = acteurs.mid(2500, 500);

  db.execute(QStringLiteral("BEGIN"));
  try {
    for (const char *g : kGenres)
      db.execute(ignore + QStringLiteral(" INTO `genres` (`nomGenre`) VALUES (?)"), {u8(g)});
    for (const QString &a : acteurs)
      db.execute(ignore + QStringLiteral(" INTO `acteurs` (`nomActeur`) VALUES (?)"), {a});
    for (const QString &d : directeurs)
      db.execute(ignore + QStringLiteral(" INTO `directeurs` (`nomDirecteur`) VALUES (?)"), {d});

    // Knows the titles of this run only; films already stored are not looked up.
    QSet<QString> titres;
    // Days stop at 28 so that every month, February included, gives a valid date.
    std::uniform_int_distribution<int> jour(1, 28), mois(1, 12), annee(1930, 2024), pourcent(0, 99);
    for (int i = 0; i < nbFilms; ++i) {
      const QString base = u8(kDebuts[rng() % taille(kDebuts)]) + QLatin1Char(' ') +
                           u8(kSuites[rng() % taille(kSuites)]) + u8(kFins[rng() % taille(kFins)]);
      QString titre = base;
      // A repeated base gets the first free number: the second film of that name ends in "épisode
      // 2", the third in "épisode 3".
      for (int n = 2; titres.contains(titre); ++n)
        titre = base + QStringLiteral(" — épisode %1").arg(n);
      titres.insert(titre);

      QString date;
      if (pourcent(rng) < 2)
        date = QStringLiteral("inconnue");
      else
        date = QStringLiteral("%1/%2/%3")
                   .arg(jour(rng), 2, 10, QLatin1Char('0'))
                   .arg(mois(rng), 2, 10, QLatin1Char('0'))
                   .arg(annee(rng));

      // The plain columns follow from the film's index, without any draw. For i = 61 the journal
      // is 62, the length "2h 01m", the number 10061 and the poster "10061.jpg".
      const qint64 id =
          db.execute(QStringLiteral("INSERT INTO `films` (`titre`, `idJournal`, `date`, `duree`, "
                                    "`numeroTmbd`, `synopsis`, `fichierAffiche`, `urlTmdb`, "
                                    "`urlFondEcran`) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                     {titre, QString::number(i % 97 + 1), date,
                      QStringLiteral("%1h %2m").arg(1 + i % 3).arg(i % 60, 2, 10, QLatin1Char('0')),
                      QString::number(10000 + i),
                      QStringLiteral("Une histoire de %1, racontée en quelques lignes.").arg(titre),
                      QStringLiteral("%1.jpg").arg(10000 + i), QVariant(), QVariant()})
              .lastInsertId;
      const QString idFilm = QString::number(id);

      // The table and column names are put into the text, since a placeholder can stand only for a
      // value. The values alternate film id and name, matching the two columns.
      const auto casting = [&](const char *table, const char *colonne, const QStringList &noms) {
        QVector<QVariant> valeurs;
        for (const QString &n : noms) valeurs << idFilm << n;
        db.execute(insertionMultiple(QStringLiteral("INSERT INTO `%1` (`idFilm`, `%2`)")
                                         .arg(QLatin1String(table), QLatin1String(colonne)),
                                     2, noms.size()),
                   valeurs);
      };
      QStringList genres, distribution, realisation;
      for (int g : tirage(rng, 3, taille(kGenres))) genres << u8(kGenres[g]);
      // The first draw sets the size, 8 to 15 actors, and the next ones choose them without
      // repeats. Directors work the same way with 1 or 2.
      for (int a : tirage(rng, 8 + int(rng() % 8), acteurs.size())) distribution << acteurs.at(a);
      for (int d : tirage(rng, 1 + int(rng() % 2), directeurs.size()))
        realisation << directeurs.at(d);
      casting("castingGenres", "genre", genres);
      casting("castingActeurs", "acteur", distribution);
      casting("castingDirecteurs", "directeur", realisation);

      // 3 to 8 links. The film id and the link's rank are both in the address, so no two links
      // generated here share one.
      const int nbLiens = 3 + int(rng() % 6);
      QVector<QVariant> liens;
      for (int l = 0; l < nbLiens; ++l) {
        const QString url = QStringLiteral("https://player%1.test/e/%2-%3").arg(l).arg(id).arg(l);
        // The seven values must stay in the column order of the statement below. Only the first
        // link of every tenth film is marked dead.
        liens << QString::number(i % 97 + 1) << idFilm << url << url + QStringLiteral("?np")
              << QStringLiteral("player%1").arg(l) << QStringLiteral("2024-05-01 12:00:00")
              << (l == 0 && i % 10 == 0 ? QStringLiteral("Oui") : QStringLiteral("Non"));
      }
      db.execute(insertionMultiple(QStringLiteral("INSERT INTO `liens` (`idJournal`, `idFilm`, "
                                                  "`urlLien`, `urlLienSansPub`, `nomPlayer`, "
                                                  "`dateAjout`, `lienMort`)"),
                                   7, nbLiens),
                 liens);
    }
    // The films above bypass the shared writes: the index is filled in one go.
    SqlForms::reconstruireIndexSuggestions(db);
    db.execute(QStringLiteral("COMMIT"));
  } catch (...) {
    // Undoes the films and names of a run that failed halfway, then passes the error on so that
    // the caller can report it. The schema was created before BEGIN.
    db.execute(QStringLiteral("ROLLBACK"));
    throw;
  }
}
