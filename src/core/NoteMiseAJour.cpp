#include "core/NoteMiseAJour.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

namespace {

// A note is one line for the console; more is not read.
constexpr qint64 kLongueurMax = 4096;

QString chemin(const QString &dossier) {
  return QDir(dossier).filePath(QString::fromLatin1(NoteMiseAJour::kNomFichier));
}

}  // namespace

namespace NoteMiseAJour {

bool ecrire(const QString &dossier, const QString &ligne) {
  QString uneLigne = ligne;
  uneLigne.replace(QLatin1Char('\r'), QLatin1Char(' '))
      .replace(QLatin1Char('\n'), QLatin1Char(' '));
  // QSaveFile writes beside the note and renames it over: a reader never sees
  // half a note, and a failed write leaves the previous one.
  QSaveFile f(chemin(dossier));
  if (!f.open(QIODevice::WriteOnly)) return false;
  const QByteArray octets = uneLigne.trimmed().toUtf8() + '\n';
  if (f.write(octets) != octets.size()) {
    f.cancelWriting();
    return false;
  }
  return f.commit();
}

std::optional<QString> lireEtRetirer(const QString &dossier) {
  QFile f(chemin(dossier));
  if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
  const QString ligne = QString::fromUtf8(f.readLine(kLongueurMax)).trimmed();
  f.close();
  f.remove();
  if (ligne.isEmpty()) return std::nullopt;
  return ligne;
}

}  // namespace NoteMiseAJour
