#include "remote/sql/Suggestions.h"

#include "db/Dialect.h"
#include "db/Pliage.h"

#include <QHash>
#include <QMap>

#include <algorithm>
#include <vector>

namespace SqlForms {

namespace {

// A text's kind in the index.
enum Genre : int { kTitre = 1, kActeur = 2, kDirecteur = 3 };

// The width of the columns a title or a name lives in: a longer text is not
// indexed (no stored title or name is longer).
constexpr int kMaxTexte = 255;
// A typed text is looked up by its trigrams one statement each: beyond this
// many characters nothing is close anyway.
constexpr int kMaxSaisie = 120;
// A trigram shared by more texts than this says little (" la", "de "): its
// texts are taken only when no rarer trigram gives any.
constexpr int kPlafond = 1000;
// Texts sharing the most trigrams, ranked afterwards by their similarity.
constexpr int kCandidats = 60;
// Below this similarity a text is unrelated (pg_trgm's default).
constexpr double kSeuil = 0.3;
constexpr int kLignesParInsertion = 500;

std::optional<int> genreDe(Recherche recherche) {
  switch (recherche) {
    case Recherche::Titre:
      return kTitre;
    case Recherche::Acteur:
      return kActeur;
    case Recherche::Directeur:
      return kDirecteur;
    default:
      return std::nullopt;
  }
}

// The folded text with each run of other characters than letters and
// digits made one space, trimmed: "L'Émigrant !" -> "l emigrant".
QString normaliser(const QString &texte) {
  const QString plie = Db::plier(texte);
  QString out;
  out.reserve(plie.size());
  bool espace = false;
  for (const QChar c : plie) {
    if (c.isLetterOrNumber() || c.isMark()) {
      if (espace && !out.isEmpty()) out += QLatin1Char(' ');
      espace = false;
      out += c;
    } else {
      espace = true;
    }
  }
  return out;
}

QSet<qint64> trigrammesNormalises(const QString &normalise) {
  QSet<qint64> out;
  if (normalise.isEmpty()) return out;
  const QVector<uint> c = (QLatin1Char(' ') + normalise + QLatin1Char(' ')).toUcs4();
  for (int i = 0; i + 2 < c.size(); ++i)
    out.insert((qint64(c[i]) << 42) | (qint64(c[i + 1]) << 21) | qint64(c[i + 2]));
  return out;
}

double jaccard(const QSet<qint64> &a, const QSet<qint64> &b) {
  if (a.isEmpty() || b.isEmpty()) return 0;
  int communs = 0;
  for (const qint64 t : a) communs += b.contains(t) ? 1 : 0;
  return double(communs) / double(a.size() + b.size() - communs);
}

int distanceEdition(const QString &a, const QString &b) {
  std::vector<int> ligne(size_t(b.size()) + 1);
  for (int j = 0; j <= b.size(); ++j) ligne[size_t(j)] = j;
  for (int i = 1; i <= a.size(); ++i) {
    int diagonale = ligne[0];
    ligne[0] = i;
    for (int j = 1; j <= b.size(); ++j) {
      const int haut = ligne[size_t(j)];
      ligne[size_t(j)] = std::min(
          {haut + 1, ligne[size_t(j - 1)] + 1, diagonale + (a.at(i - 1) == b.at(j - 1) ? 0 : 1)});
      diagonale = haut;
    }
  }
  return ligne[size_t(b.size())];
}

// How close a stored text is to the typed one: the whole text, or its best
// run of as many words as typed ("chaplinn" is close to "Charlie Chaplin").
struct Proximite {
  double similarite = 0;
  int distance = 0;  // edits from the typed text to the part that matched
};

Proximite proximite(const QString &saisie, const QSet<qint64> &trigSaisie, const QString &texte) {
  Proximite p;
  p.similarite = jaccard(trigSaisie, trigrammesNormalises(texte));
  QString meilleur = texte;
  const QStringList mots = texte.split(QLatin1Char(' '));
  const int n = int(saisie.count(QLatin1Char(' '))) + 1;
  for (int i = 0; n < mots.size() && i + n <= mots.size(); ++i) {
    const QString fenetre = mots.mid(i, n).join(QLatin1Char(' '));
    const double s = jaccard(trigSaisie, trigrammesNormalises(fenetre));
    if (s > p.similarite) {
      p.similarite = s;
      meilleur = fenetre;
    }
  }
  p.distance = distanceEdition(saisie, meilleur);
  return p;
}

bool tableExiste(Db::Executor &db, const QString &table) {
  const QString sql =
      db.engine() == Db::Engine::Sqlite
          ? QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = ?")
          : QStringLiteral(
                "SELECT COUNT(*) FROM information_schema.TABLES "
                "WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME = ?");
  return db.execute(sql, {table}).first("table de l'index").integer(0) > 0;
}

// The key of a title or a name in the index, empty when it is not indexed.
QString cleDuTexte(const QString &texte) {
  const QString cle = texte.trimmed();
  if (cle.size() > kMaxTexte || normaliser(cle).isEmpty()) return QString();
  return cle;
}

// "INSERT INTO t (...) VALUES (?, ?), (?, ?)..." for `lignes` rows.
QString insertion(const QString &debut, int colonnes, int lignes) {
  QString ligne = QStringLiteral("(?");
  for (int c = 1; c < colonnes; ++c) ligne += QStringLiteral(", ?");
  ligne += QLatin1Char(')');
  QString sql = debut + QStringLiteral(" VALUES ");
  for (int i = 0; i < lignes; ++i) {
    if (i) sql += QStringLiteral(", ");
    sql += ligne;
  }
  return sql;
}

// Writes the rows of `valeurs` (`colonnes` values each) in batches.
void insererParLots(Db::Executor &db, const QString &debut, int colonnes,
                    const QVector<QVariant> &valeurs) {
  const int lignes = valeurs.size() / colonnes;
  for (int i = 0; i < lignes; i += kLignesParInsertion) {
    const int n = std::min(kLignesParInsertion, lignes - i);
    db.execute(insertion(debut, colonnes, n), valeurs.mid(i * colonnes, n * colonnes));
  }
}

void insererTrigrammes(Db::Executor &db, int genre, qint64 idTexte, const QString &cle) {
  QVector<QVariant> valeurs;
  for (const qint64 t : trigrammesNormalises(normaliser(cle))) valeurs << genre << t << idTexte;
  insererParLots(db,
                 QStringLiteral("INSERT INTO `suggestionTrigrammes` (`genre`, `trigramme`, "
                                "`idTexte`)"),
                 3, valeurs);
}

// Adds `delta` films to a text of the index: a new text gets its trigrams, a
// text no film carries any more leaves with them. The first statement takes
// the text's row for writing at once: a shared lock first (an insert that
// finds the row) would let two writers wait for each other to upgrade it.
void ajuster(Db::Executor &db, int genre, const QString &cle, int delta) {
  if (delta > 0 && db.engine() == Db::Engine::MariaDb) {
    // 1 row affected: inserted; 2: the existing row updated.
    const Db::Result r =
        db.execute(QStringLiteral("INSERT INTO `suggestionTextes` (`genre`, `texte`, `nbFilms`) "
                                  "VALUES (?, ?, ?) ON DUPLICATE KEY UPDATE "
                                  "`nbFilms` = `nbFilms` + ?"),
                   {genre, cle, delta, delta});
    if (r.affectedRows == 1) insererTrigrammes(db, genre, r.lastInsertId, cle);
    return;
  }
  const Db::Result r = db.execute(QStringLiteral("UPDATE `suggestionTextes` SET `nbFilms` = "
                                                 "`nbFilms` + ? WHERE `genre` = ? AND `texte` = ?"),
                                  {delta, genre, cle});
  if (delta > 0) {
    // SQLite has one writer at a time: nobody adds the text in between.
    if (r.affectedRows == 0)
      insererTrigrammes(db, genre,
                        db.execute(QStringLiteral("INSERT INTO `suggestionTextes` (`genre`, "
                                                  "`texte`, `nbFilms`) VALUES (?, ?, ?)"),
                                   {genre, cle, delta})
                            .lastInsertId,
                        cle);
    return;
  }
  const Db::Result vide = db.execute(QStringLiteral("SELECT `idTexte` FROM `suggestionTextes` "
                                                    "WHERE `genre` = ? AND `texte` = ? AND "
                                                    "`nbFilms` <= 0"),
                                     {genre, cle});
  if (vide.empty()) return;
  const qint64 id = vide.rows.first().integer(0);
  // By the whole key, so that the delete walks the trigrams' own index.
  for (const qint64 t : trigrammesNormalises(normaliser(cle)))
    db.execute(QStringLiteral("DELETE FROM `suggestionTrigrammes` WHERE `genre` = ? AND "
                              "`trigramme` = ? AND `idTexte` = ?"),
               {genre, t, id});
  db.execute(QStringLiteral("DELETE FROM `suggestionTextes` WHERE `idTexte` = ?"), {id});
}

// The distinct keys of a film's texts, by kind.
QMap<QPair<int, QString>, int> cles(const TextesFilm &t, int signe) {
  QMap<QPair<int, QString>, int> out;
  const auto ajouter = [&](int genre, const QString &texte) {
    const QString cle = cleDuTexte(texte);
    if (!cle.isEmpty()) out[{genre, cle}] = signe;
  };
  ajouter(kTitre, t.titre);
  for (const QString &a : t.acteurs) ajouter(kActeur, a);
  for (const QString &d : t.directeurs) ajouter(kDirecteur, d);
  return out;
}

QStringList nomsDuFilm(Db::Executor &db, const char *table, const char *colonne,
                       const QString &idFilm) {
  QStringList out;
  for (const Db::Row &row : db.execute(QStringLiteral("SELECT `%2` FROM `%1` WHERE `idFilm` = ?")
                                           .arg(QLatin1String(table), QLatin1String(colonne)),
                                       {idFilm})
                                .rows)
    out << row.text(0);
  return out;
}

}  // namespace

QSet<qint64> trigrammes(const QString &texte) { return trigrammesNormalises(normaliser(texte)); }

double similarite(const QString &saisie, const QString &texte) {
  const QString s = normaliser(saisie);
  return proximite(s, trigrammesNormalises(s), normaliser(texte)).similarite;
}

bool indexSuggestionsPresent(Db::Executor &db) {
  return tableExiste(db, QStringLiteral("suggestionTextes"));
}

void creerIndexSuggestions(Db::Executor &db) {
  const bool maria = db.engine() == Db::Engine::MariaDb;
  const bool existait = indexSuggestionsPresent(db);
  // Texts compare as written (the folding is the trigrams' business), so
  // that "Métropolis" and "Metropolis" stay two texts on MariaDB as well.
  const QString options =
      maria ? QStringLiteral(" ENGINE=InnoDB DEFAULT CHARSET=utf8mb4") : QString();
  db.execute(QStringLiteral("CREATE TABLE IF NOT EXISTS `suggestionTextes` (`idTexte` %1, "
                            "`genre` INTEGER NOT NULL, `texte` VARCHAR(255)%2 NOT NULL, "
                            "`nbFilms` INTEGER NOT NULL, UNIQUE (`genre`, `texte`))%3")
                 .arg(Db::Dialect::autoIncrementKey(db.engine()),
                      maria ? QStringLiteral(" COLLATE utf8mb4_bin") : QString(), options));
  // The key is the lookup: the texts of one trigram of one kind, in a range.
  db.execute(QStringLiteral("CREATE TABLE IF NOT EXISTS `suggestionTrigrammes` ("
                            "`genre` INTEGER NOT NULL, `trigramme` BIGINT NOT NULL, "
                            "`idTexte` INTEGER NOT NULL, "
                            "PRIMARY KEY (`genre`, `trigramme`, `idTexte`))%1")
                 .arg(maria ? options : QStringLiteral(" WITHOUT ROWID")));
  if (!existait) reconstruireIndexSuggestions(db);
}

void reconstruireIndexSuggestions(Db::Executor &db) {
  if (!indexSuggestionsPresent(db)) return;
  Db::Transaction transaction(db);
  db.execute(QStringLiteral("DELETE FROM `suggestionTrigrammes`"));
  db.execute(QStringLiteral("DELETE FROM `suggestionTextes`"));

  QHash<QPair<int, QString>, int> films;
  for (const Db::Row &row : db.execute(QStringLiteral("SELECT `titre` FROM `films`")).rows) {
    const QString cle = cleDuTexte(row.text(0));
    if (!cle.isEmpty()) ++films[{kTitre, cle}];
  }
  const auto casting = [&](int genre, const char *table, const char *colonne) {
    // A name counts once per film, however often the film lists it.
    QSet<QPair<QString, QString>> vus;
    for (const Db::Row &row : db.execute(QStringLiteral("SELECT `idFilm`, `%2` FROM `%1`")
                                             .arg(QLatin1String(table), QLatin1String(colonne)))
                                  .rows) {
      const QString cle = cleDuTexte(row.text(1));
      if (cle.isEmpty()) continue;
      const QPair<QString, QString> paire{row.text(0), cle};
      if (vus.contains(paire)) continue;
      vus.insert(paire);
      ++films[{genre, cle}];
    }
  };
  casting(kActeur, "castingActeurs", "acteur");
  casting(kDirecteur, "castingDirecteurs", "directeur");

  // Ids given here, so that the trigrams can name them in the same batches.
  QVector<QVariant> textes, trigs;
  qint64 id = 0;
  for (auto it = films.cbegin(); it != films.cend(); ++it) {
    ++id;
    textes << id << it.key().first << it.key().second << it.value();
    for (const qint64 t : trigrammesNormalises(normaliser(it.key().second)))
      trigs << it.key().first << t << id;
  }
  insererParLots(db,
                 QStringLiteral("INSERT INTO `suggestionTextes` (`idTexte`, `genre`, `texte`, "
                                "`nbFilms`)"),
                 4, textes);
  insererParLots(db,
                 QStringLiteral("INSERT INTO `suggestionTrigrammes` (`genre`, `trigramme`, "
                                "`idTexte`)"),
                 3, trigs);
  transaction.commit();
}

TextesFilm textesStockes(Db::Executor &db, const QString &idFilm) {
  TextesFilm t;
  const Db::Result r = db.execute(QStringLiteral("SELECT `titre` FROM `films` WHERE `rowid` = ?"),
                                  {idFilm.toLongLong()});
  if (r.empty()) return t;
  t.titre = r.rows.first().text(0);
  t.acteurs = nomsDuFilm(db, "castingActeurs", "acteur", idFilm);
  t.directeurs = nomsDuFilm(db, "castingDirecteurs", "directeur", idFilm);
  return t;
}

void mettreAJourIndexSuggestions(Db::Executor &db, const TextesFilm &avant,
                                 const TextesFilm &apres) {
  QMap<QPair<int, QString>, int> deltas = cles(apres, 1);
  const QMap<QPair<int, QString>, int> anciennes = cles(avant, -1);
  for (auto it = anciennes.cbegin(); it != anciennes.cend(); ++it) {
    if (deltas.contains(it.key()))
      deltas.remove(it.key());  // kept: nothing changes
    else
      deltas.insert(it.key(), -1);
  }
  // In the keys' order: concurrent writers lock the texts they share in the
  // same order and so never wait for each other in a circle.
  for (auto it = deltas.cbegin(); it != deltas.cend(); ++it)
    ajuster(db, it.key().first, it.key().second, it.value());
}

QStringList suggestions(Db::Executor &db, Recherche recherche, const QString &saisie) {
  const std::optional<int> genre = genreDe(recherche);
  const QString tape = normaliser(saisie);
  if (!genre || tape.isEmpty() || tape.size() > kMaxSaisie || !indexSuggestionsPresent(db))
    return {};
  const QSet<qint64> trigSaisie = trigrammesNormalises(tape);

  // Shared trigrams per text: the rare trigrams' texts first; the common
  // ones' only when no rare one matched (a typo in every rare trigram).
  QHash<qint64, int> rares, communs;
  for (const qint64 t : trigSaisie) {
    const Db::Result r = db.execute(
        QStringLiteral("SELECT `idTexte` FROM `suggestionTrigrammes` WHERE `genre` = ? AND "
                       "`trigramme` = ? LIMIT ?"),
        {*genre, t, kPlafond + 1});
    QHash<qint64, int> &cible = r.size() > kPlafond ? communs : rares;
    for (int i = 0; i < std::min(r.size(), kPlafond); ++i) ++cible[r.rows.at(i).integer(0)];
  }
  const QHash<qint64, int> &comptes = rares.isEmpty() ? communs : rares;
  if (comptes.isEmpty()) return {};
  QVector<QPair<int, qint64>> ordre;
  ordre.reserve(comptes.size());
  for (auto it = comptes.cbegin(); it != comptes.cend(); ++it)
    ordre.append({-it.value(), it.key()});
  const int n = std::min(int(ordre.size()), kCandidats);
  std::partial_sort(ordre.begin(), ordre.begin() + n, ordre.end());

  QString marques;
  QVector<QVariant> ids;
  for (int i = 0; i < n; ++i) {
    marques += i ? QStringLiteral(", ?") : QStringLiteral("?");
    ids << ordre.at(i).second;
  }
  const Db::Result textes =
      db.execute(QStringLiteral("SELECT `texte` FROM `suggestionTextes` WHERE `nbFilms` > 0 AND "
                                "`idTexte` IN (%1)")
                     .arg(marques),
                 ids);

  struct Candidat {
    QString texte, normalise;
    Proximite p;
  };
  std::vector<Candidat> retenus;
  for (const Db::Row &row : textes.rows) {
    Candidat c{row.text(0), normaliser(row.text(0)), {}};
    c.p = proximite(tape, trigSaisie, c.normalise);
    if (c.p.similarite >= kSeuil) retenus.push_back(std::move(c));
  }
  std::sort(retenus.begin(), retenus.end(), [](const Candidat &a, const Candidat &b) {
    if (a.p.similarite != b.p.similarite) return a.p.similarite > b.p.similarite;
    if (a.p.distance != b.p.distance) return a.p.distance < b.p.distance;
    if (a.texte.size() != b.texte.size()) return a.texte.size() < b.texte.size();
    return a.texte < b.texte;
  });
  // Texts that fold alike find the same films: one of them is enough.
  QStringList out;
  QSet<QString> vus;
  for (const Candidat &c : retenus) {
    if (out.size() == kMaxSuggestions) break;
    if (vus.contains(c.normalise)) continue;
    vus.insert(c.normalise);
    out << c.texte;
  }
  return out;
}

}  // namespace SqlForms
