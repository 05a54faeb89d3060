#pragma once
// What the views show of a film's lists and texts. A record may come from any
// peer and be of any size: a view lays out at most kNoms names of a list (and
// kLiens link rows), followed by "…", and at most a few thousand characters of
// a text, so that building it costs the same for every record. The record
// itself stays whole: the stores, the searches and the editing form see all
// of it.

#include <QString>
#include <QStringList>

namespace Affichage {

inline constexpr int kNoms = 200;
inline constexpr int kLiens = 200;
inline constexpr int kCaracteresNom = 100;
inline constexpr int kCaracteresTitre = 300;
inline constexpr int kCaracteresTexte = 5000;

// What stands for the part left out.
inline QString suite() { return QStringLiteral("…"); }

// The text, or its first `max` characters followed by "…".
inline QString abrege(const QString &texte, int max = kCaracteresNom) {
  return texte.size() <= max ? texte : texte.left(max) + suite();
}

// entete, then each name shown (shortened) followed by `apres`, then "…"
// when names were left out. One allocation, whatever the list's length.
inline QString liste(const QString &entete, const QStringList &noms, const QString &apres) {
  const int n = qMin(int(noms.size()), kNoms);
  QString t;
  t.reserve(entete.size() + n * (kCaracteresNom + 1 + apres.size()) + 1);
  t += entete;
  for (int k = 0; k < n; ++k) {
    t += abrege(noms.at(k));
    t += apres;
  }
  if (noms.size() > n) t += suite();
  return t;
}

// The names shown joined by `separateur`, "…" last when names were left out.
inline QString jointe(const QStringList &noms, const QString &separateur) {
  QString t = liste(QString(), noms, separateur);
  if (noms.size() <= kNoms) t.chop(separateur.size());
  return t;
}

}  // namespace Affichage
