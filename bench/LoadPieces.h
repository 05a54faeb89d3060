#pragma once
// The pieces of a catalogue load that the load programs share: the search
// forms, the films they write and the centiles they print.

#include "core/FilmJson.h"
#include "net/HttpClient.h"

#include <QDate>
#include <QJsonDocument>

#include <algorithm>
#include <vector>

namespace Charge {

constexpr int kPage = 20;

// Words that the generated titles hold, so that searches find something.
inline const char *const kMots[] = {"nuit", "retour", "maison", "silence",
                                    "mer",  "route",  "femme",  "temps"};

// A wbs.php form: a count, a page from offset, or (critere "LAST") a detail.
inline FormFields wbs(const QString &critere, const QString &saisie, bool count, int offset = 0) {
  return {{"critere", critere},
          {"saisie", saisie},
          {"count", count ? "Oui" : "Non"},
          {"offset", count ? QString() : QString::number(offset)},
          {"nbRows", count ? QString() : QString::number(kPage)},
          {"typeDemande", "FIRST"},
          {"tmdb", ""}};
}

// Film n of writer t in run `run`; `version` changes its synopsis and cast
// only, so that an update keeps its title and date.
inline Film filmDeCharge(int run, int t, int n, int version) {
  Film f;
  f.titre = QStringLiteral("Charge r%1 t%2 n%3.").arg(run).arg(t).arg(n);
  f.date = QDate(1950, 1, 1).addDays(n).toString(QStringLiteral("dd/MM/yyyy"));
  f.duree = QStringLiteral("1h40");
  f.synopsis = QStringLiteral("Version %1.").arg(version);
  f.fichierAffiche = QStringLiteral("charge.jpg");
  for (int k = 0; k < 4; ++k) {
    f.acteurs << QStringLiteral("Acteur %1 v%2").arg(k + n % 50).arg(version);
    f.directeurs << QStringLiteral("Directeur %1").arg(k + n % 20);
    f.genres << QStringLiteral("Genre %1").arg(k);
  }
  for (int k = 0; k < 3; ++k) {
    Lien l;
    l.urlLien = QStringLiteral("https://127.0.0.1:9/%1/%2/%3/v%4/%5")
                    .arg(run)
                    .arg(t)
                    .arg(n)
                    .arg(version)
                    .arg(k);
    l.nomPlayer = QStringLiteral("lecteur");
    l.lienMort = QStringLiteral("Non");
    f.liens << l;
  }
  return f;
}

inline QByteArray json(const Film &f) {
  return QJsonDocument(filmToJson(f)).toJson(QJsonDocument::Compact);
}

// q-th centile of sorted latencies (0 when none).
inline double centile(const std::vector<double> &sorted, double q) {
  if (sorted.empty()) return 0;
  return sorted[std::min(sorted.size() - 1, size_t(q * double(sorted.size() - 1) + 0.5))];
}

}  // namespace Charge
