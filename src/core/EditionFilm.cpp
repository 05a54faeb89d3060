/*
 * Turns the form's texts into record fields and carries typed links from pending to final. A link
 * is pending as long as its address equals `kEnAttente`; no other mark is kept, so giving it a
 * real address is what ends that state. Validation and cancellation both build a filtered copy of
 * the list and then replace the caller's.
 */
#include "core/EditionFilm.h"

#include <QDir>
#include <QFileInfo>

namespace EditionFilm {

namespace {

const QStringList kTailles = {QStringLiteral("13"), QStringLiteral("14"), QStringLiteral("15"),
                              QStringLiteral("16"), QStringLiteral("17")};

}  // namespace

QString texteListe(const QString &etiquette, const QStringList &items) {
  QString texte = etiquette + QLatin1Char('\n');
  for (const QString &item : items) texte += item + QLatin1Char(',');
  return texte;
}

QString dureeSaisie(const QString &texte) {
  return texte.startsWith(kDuree) ? texte.mid(kDuree.size()) : texte;
}

QString sansEtiquette(const QString &texte, const QString &etiquette) {
  if (!texte.startsWith(etiquette)) return texte;
  QString reste = texte.mid(etiquette.size());
  if (reste.startsWith(QLatin1String("\r\n")))
    reste.remove(0, 2);
  else if (reste.startsWith(QLatin1Char('\n')))
    reste.remove(0, 1);
  return reste;
}

QStringList listeSaisie(const QString &texte, const QString &etiquette) {
  QString t = texte;
  if (t.endsWith(QLatin1Char(','))) t.chop(1);
  // "Acteurs :\nA,B," loses its last comma, then its label, and gives A and B. With nothing after
  // the label the result is one blank item, not an empty list, because empty parts are kept.
  return sansEtiquette(t, etiquette).split(QLatin1Char(','), Qt::KeepEmptyParts);
}

QString hoteDe(const QString &url) {
  const int schema = url.indexOf(QLatin1String("//"));
  const int debut = schema < 0 ? 0 : schema + 2;
  const int fin = url.indexOf(QLatin1Char('/'), debut);
  return fin < 0 ? url.mid(debut) : url.mid(debut, fin - debut);
}

QString tailleSuivante(const QString &courante) {
  const int i = kTailles.indexOf(courante);
  if (i < 0) return QStringLiteral("14");
  // After "17", at index 4, (4 + 1) % 5 is 0 and the cycle returns to "13".
  return kTailles.at((i + 1) % kTailles.size());
}

Lien lienEnAttente(const OptText &idFilm, const QDateTime &maintenant) {
  Lien lien;
  lien.idFilm = idFilm;
  lien.urlLien = kEnAttente;
  lien.dateAjout = maintenant.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
  lien.lienMort = QStringLiteral("Non");
  lien.nomPlayer = QString();
  return lien;
}

bool estEnAttente(const Lien &lien) { return lien.urlLien && *lien.urlLien == kEnAttente; }

void validerLiensEnAttente(QVector<Lien> &liens, const std::function<QString(int)> &adresse) {
  QVector<Lien> gardes;
  gardes.reserve(liens.size());
  // `n` counts rows of the untouched list, so a dropped link does not shift the row asked of
  // `adresse` for the next ones.
  for (int n = 0; n < liens.size(); ++n) {
    Lien lien = liens.at(n);
    if (estEnAttente(lien)) {
      if (lien.lienMort == QStringLiteral("Oui")) continue;
      // A row left empty would become a link to nowhere.
      const QString url = adresse ? adresse(n).trimmed() : QString();
      if (url.isEmpty()) continue;
      lien.urlLien = url;
      lien.nomPlayer = hoteDe(url);
    }
    gardes << lien;
  }
  liens = gardes;
}

void retirerLiensEnAttente(QVector<Lien> &liens) {
  QVector<Lien> gardes;
  for (const Lien &lien : liens)
    if (!estEnAttente(lien)) gardes << lien;
  liens = gardes;
}

QString afficheDuDossier(const QString &chemin, const QString &dossier) {
  const QFileInfo fichier(chemin);
  const QString reel = fichier.canonicalFilePath();
  const QString racine = QFileInfo(dossier).canonicalFilePath();
  // canonicalFilePath() is empty for a path that does not exist, so a missing file or folder ends
  // here; a directory is refused as well.
  if (reel.isEmpty() || racine.isEmpty() || !QFileInfo(reel).isFile()) return QString();
  // Directly in the folder, under the name the dialog gave (so that the
  // upload, which reads the folder by that name, reads this very file).
  if (QFileInfo(reel).absolutePath() != racine) return QString();
  // A symbolic link whose target has another name is refused, even when both lie in the folder.
  if (QFileInfo(reel).fileName() != fichier.fileName()) return QString();
  return fichier.fileName();
}

}  // namespace EditionFilm
