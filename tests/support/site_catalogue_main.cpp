// The fixture catalogue site as a program, for rehearsals of the editor's
// "Web" searches: site_catalogue --port N [--ca-dir DIR]. With a CA folder
// the site speaks HTTPS and the CA a client must trust is written there as
// ca.pem; without, plain HTTP. Prints "ready <port>" and serves until killed.

#include "support/SiteCatalogue.h"
#include "support/TestCa.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QMap>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace {

using Film = SiteCatalogue::FilmSite;
using Lien = SiteCatalogue::Lien;

// Makes one link per player name, with a date and address derived from the two positions, so every
// run gives the same data. Film 1 with player 1 gives "2026-02-11 21:15:02" and an address ending
// in 1-1. The remainders keep the month between 1 and 9 and the hour between 20 and 23; the day
// stays valid for up to ten players.
QVector<Lien> liens(int film, const QStringList &lecteurs) {
  QVector<Lien> out;
  for (int i = 0; i < lecteurs.size(); ++i)
    out << Lien{lecteurs.at(i),
                QStringLiteral("2026-0%1-1%2 2%3:15:0%1").arg(1 + film % 9).arg(i).arg(i % 4),
                QStringLiteral("https://lecteur-%1.example/embed/%2-%3")
                    .arg(lecteurs.at(i).toLower())
                    .arg(film)
                    .arg(i)};
  return out;
}

QVector<Film> filmsDeDemo() {
  QVector<Film> f;
  // Appends one film to f. The order of the calls below counts: a film's position becomes its
  // number in the links and in the lists that main() builds.
  auto film = [&f](const QString &titre, const QString &date, const QString &duree,
                   const QString &tmdb, const QStringList &genres, const QStringList &directeurs,
                   const QStringList &acteurs, const QString &synopsis,
                   const QStringList &lecteurs) {
    Film x;
    x.titre = titre;
    x.date = date;
    x.duree = duree;
    x.numeroTmdb = tmdb;
    x.genres = genres;
    x.directeurs = directeurs;
    x.acteurs = acteurs;
    x.synopsis = synopsis;
    // Taken before the append, so the size is the position this film is about to get.
    x.liens = liens(f.size(), lecteurs);
    f << x;
  };
  // Dates are day/month/year with a four-digit year at the end, which main() relies on for
  // sorting.
  film(QStringLiteral("La Nuit américaine"), QStringLiteral("24/05/1973"),
       QStringLiteral("1h 55min "), QStringLiteral("1675"),
       {QStringLiteral("Drame"), QStringLiteral("Comédie")}, {QStringLiteral("François Truffaut")},
       {QStringLiteral("Jacqueline Bisset"), QStringLiteral("Jean-Pierre Léaud")},
       QStringLiteral("Un tournage à Nice, ses imprévus et les amours de son équipe."),
       {QStringLiteral("Uqload"), QStringLiteral("Voe")});
  film(QStringLiteral("Le Fabuleux Destin d'Amélie Poulain"), QStringLiteral("25/04/2001"),
       QStringLiteral("2h 02min "), QStringLiteral("194"),
       {QStringLiteral("Comédie"), QStringLiteral("Romance")},
       {QStringLiteral("Jean-Pierre Jeunet")},
       {QStringLiteral("Audrey Tautou"), QStringLiteral("Mathieu Kassovitz")},
       QStringLiteral("Une serveuse de Montmartre décide de faire le bonheur des autres."),
       {QStringLiteral("Voe"), QStringLiteral("Doodstream"), QStringLiteral("Uqload")});
  // Shares its director and one actor with film 0, so their pages list two films each.
  film(QStringLiteral("Les Quatre Cents Coups"), QStringLiteral("03/06/1959"),
       QStringLiteral("1h 39min "), QStringLiteral("147"), {QStringLiteral("Drame")},
       {QStringLiteral("François Truffaut")},
       {QStringLiteral("Jean-Pierre Léaud"), QStringLiteral("Claire Maurier")},
       QStringLiteral("Un garçon de Paris, mal aimé, fait l'école buissonnière."),
       {QStringLiteral("Uqload")});
  // The oldest film, placed mid-list so that year order differs from addition order.
  film(QStringLiteral("Le Salaire de la peur"), QStringLiteral("22/04/1953"),
       QStringLiteral("2h 11min "), QStringLiteral("204"),
       {QStringLiteral("Thriller"), QStringLiteral("Aventure")},
       {QStringLiteral("Henri-Georges Clouzot")},
       {QStringLiteral("Yves Montand"), QStringLiteral("Charles Vanel")},
       QStringLiteral("Quatre hommes conduisent deux camions de nitroglycérine sur des pistes."),
       {QStringLiteral("Voe"), QStringLiteral("Uqload")});
  // The director here is also an actor in film 1, so the same name gets a page of each kind.
  film(QStringLiteral("La Haine"), QStringLiteral("31/05/1995"), QStringLiteral("1h 38min "),
       QStringLiteral("406"), {QStringLiteral("Drame"), QStringLiteral("Policier")},
       {QStringLiteral("Mathieu Kassovitz")},
       {QStringLiteral("Vincent Cassel"), QStringLiteral("Hubert Koundé"),
        QStringLiteral("Saïd Taghmaoui")},
       QStringLiteral("Vingt-quatre heures de trois amis de banlieue après une nuit d'émeute."),
       {QStringLiteral("Doodstream")});
  // The hyphen of this genre survives folding, so its pages are "science-fiction" and
  // "Science-fiction", with a small second f.
  film(QStringLiteral("Le Cinquième Élément"), QStringLiteral("07/05/1997"),
       QStringLiteral("2h 06min "), QStringLiteral("18"),
       {QStringLiteral("Science-Fiction"), QStringLiteral("Action")},
       {QStringLiteral("Luc Besson")},
       {QStringLiteral("Bruce Willis"), QStringLiteral("Milla Jovovich")},
       QStringLiteral("Un chauffeur de taxi du XXIIIe siècle protège la clef du salut du monde."),
       {QStringLiteral("Uqload"), QStringLiteral("Voe")});
  // Two directors: the film appears on the page of each.
  film(QStringLiteral("Intouchables"), QStringLiteral("02/11/2011"), QStringLiteral("1h 52min "),
       QStringLiteral("77338"), {QStringLiteral("Comédie"), QStringLiteral("Drame")},
       {QStringLiteral("Olivier Nakache"), QStringLiteral("Éric Toledano")},
       {QStringLiteral("François Cluzet"), QStringLiteral("Omar Sy")},
       QStringLiteral("Un aristocrate tétraplégique engage un jeune de banlieue comme aide."),
       {QStringLiteral("Voe")});
  // The helper has no parameter for this flag, so it is set on the film just appended and must
  // stay directly after that call.
  f.last().afficheManquante = true;
  // Both the newest and the last added, so it leads the year list and the addition list alike.
  film(QStringLiteral("Portrait de la jeune fille en feu"), QStringLiteral("18/09/2019"),
       QStringLiteral("2h 02min "), QStringLiteral("531428"),
       {QStringLiteral("Drame"), QStringLiteral("Romance")}, {QStringLiteral("Céline Sciamma")},
       {QStringLiteral("Noémie Merlant"), QStringLiteral("Adèle Haenel")},
       QStringLiteral("En Bretagne, une peintre doit faire le portrait d'une jeune femme."),
       {QStringLiteral("Uqload"), QStringLiteral("Doodstream")});
  return f;
}

// Lower-case ASCII, as the scraper writes a genre into its address.
QString plier(const QString &texte, bool minuscules) {
  QString out;
  // Decomposition splits an accented letter into its base letter and a combining mark, and the
  // ASCII test drops the mark: "Comédie" becomes "comedie". Spaces and hyphens stay. A letter with
  // no ASCII decomposition, such as "œ", disappears.
  for (const QChar c : texte.normalized(QString::NormalizationForm_KD))
    if (c.unicode() < 128) out += minuscules ? c.toLower() : c;
  return out;
}

// Puts all the positions in a single page: the outer vector holds pages, the inner one films.
QVector<QVector<int>> unePage(const QVector<int> &films) { return {films}; }

}  // namespace

// Prepares the authority if asked, then the films, then the lists that refer to them by position.
// Listening starts last, so a client cannot meet a half-filled catalogue.
int main(int argc, char **argv) {
  // Posters carry their title: fonts need a GUI application, no screen.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // Reads the platform variable as it is constructed, which is why the default is set first.
  QGuiApplication app(argc, argv);
  QCommandLineParser parser;
  parser.addHelpOption();
  parser.addOption({QStringLiteral("port"), QStringLiteral("Port d'écoute (0 : libre)."),
                    QStringLiteral("N"), QStringLiteral("0")});
  parser.addOption({QStringLiteral("ca-dir"),
                    QStringLiteral("HTTPS ; le certificat de l'autorité y est écrit (ca.pem)."),
                    QStringLiteral("DIR")});
  // Ends the program by itself on --help or on an unknown option.
  parser.process(app);

  // Stays null without --ca-dir, which selects plain HTTP. Declared before the site that receives
  // its pointer, so it is destroyed after it.
  std::unique_ptr<TestCa> ca;
  if (parser.isSet(QStringLiteral("ca-dir"))) {
    ca = std::make_unique<TestCa>(QStringLiteral("Site Catalogue CA"));
    const QDir dir(parser.value(QStringLiteral("ca-dir")));
    const QString cible = dir.filePath(QStringLiteral("ca.pem"));
    // QFile::copy refuses to overwrite, so a ca.pem from an earlier run would make the copy below
    // fail.
    QFile::remove(cible);
    // The checks run in this order: the authority must exist and the folder be there before the
    // copy. The message then gives the authority's own error, or else the target path.
    if (!ca->ok() || !QDir().mkpath(dir.path()) || !QFile::copy(ca->caFile(), cible)) {
      std::fprintf(stderr, "CA: %s\n", qPrintable(ca->ok() ? cible : ca->error()));
      return 1;
    }
  }

  SiteCatalogue site(ca.get());
  const QVector<Film> films = filmsDeDemo();
  for (const Film &f : films) site.ajouterFilm(f);

  // Year order, newest first; addition order, last added first.
  QVector<int> parAnnee, parAjout;
  for (int i = 0; i < films.size(); ++i) parAnnee << i;
  // Comparing the last four characters as text works because all the years have four digits. The
  // result is 7, 6, 1, 5, 4, 0, 2, 3; the stable sort would keep films of the same year in their
  // original order.
  std::stable_sort(parAnnee.begin(), parAnnee.end(),
                   [&](int a, int b) { return films[a].date.right(4) > films[b].date.right(4); });
  for (int i = films.size() - 1; i >= 0; --i) parAjout << i;
  site.ajouterListe(QStringLiteral("/films/?filter=year&start="), unePage(parAnnee));
  site.ajouterListe(QStringLiteral("/films/?filter=date&start="), unePage(parAjout));
  site.ajouterListe(QStringLiteral("/films/genre/recemment-ajoute"), unePage(parAjout));

  // Each map goes from a folded name to the positions of its films, ascending because the loop
  // visits them in order: "drame" gets 0, 2, 4, 6 and 7.
  QMap<QString, QVector<int>> genres, acteurs, directeurs;
  for (int i = 0; i < films.size(); ++i) {
    for (const QString &g : films[i].genres) genres[plier(g, true)] << i;
    // Names of people keep their capitals and lose just their accents, unlike genres.
    for (const QString &a : films[i].acteurs) acteurs[plier(a, false)] << i;
    for (const QString &r : films[i].directeurs) directeurs[plier(r, false)] << i;
  }
  // Typed either way in the search field.
  for (auto it = genres.cbegin(); it != genres.cend(); ++it) {
    QString majuscule = it.key();
    // Needs a key of at least one character, which holds for the genres above.
    majuscule[0] = majuscule[0].toUpper();
    for (const QString &g : {it.key(), majuscule})
      site.ajouterListe(QStringLiteral("/films/genre/%1/").arg(g), unePage(it.value()));
  }
  for (auto it = acteurs.cbegin(); it != acteurs.cend(); ++it)
    site.ajouterListe(QStringLiteral("/films/castings/%1/0").arg(it.key()), unePage(it.value()));
  for (auto it = directeurs.cbegin(); it != directeurs.cend(); ++it)
    site.ajouterListe(QStringLiteral("/films/director/%1/0").arg(it.key()), unePage(it.value()));
  site.activerRechercheLibre();

  // Text that is not a number converts to 0, which asks for a free port.
  const quint16 port = quint16(parser.value(QStringLiteral("port")).toUInt());
  if (!site.demarrer(port)) {
    std::fprintf(stderr, "cannot listen on port %u\n", unsigned(port));
    return 1;
  }
  // Prints the port really in use, since the one asked for may have been 0.
  std::printf("ready %u\n", unsigned(site.serveur().port()));
  // Output to a pipe is held in a buffer, so without the flush a program waiting for this line
  // would not see it.
  std::fflush(stdout);
  // Keeps main() from returning, and with it the site and the authority alive, as both are local
  // variables here.
  return app.exec();
}
