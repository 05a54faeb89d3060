// The demo catalogue: its data files, the load into a fresh server database
// (complete, repeatable) and the drawn posters.

#include "core/FilmJson.h"
#include "core/StoreError.h"
#include "remote/sql/FilmQueries.h"
#include "remote/sql/Schema.h"
#include "remote/sql/ServerForms.h"
#include "server/DemoCatalogue.h"
#include "server/DemoPosters.h"
#include "support/TestDatabases.h"

#include <QDate>
#include <QGuiApplication>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Both roots go into the load through options(); serverRowsReadBack expects them back, in this
// order, from lireRacines for each published version.
const QString kRacineAffiches = QStringLiteral("http://127.0.0.1:8080/affiches/");
const QString kRacineImages = QStringLiteral("http://127.0.0.1:8080/images/");

// A missing file stops the whole program. Text that does not parse gives a null document instead,
// whose array or object is empty, so the callers' checks on size or content are what catch it.
QJsonDocument lireJson(const QString &nom) {
  QFile f(QDir(dossierDemo()).filePath(nom));
  if (!f.open(QIODevice::ReadOnly)) qFatal("%s: %s", qPrintable(nom), qPrintable(f.errorString()));
  return QJsonDocument::fromJson(f.readAll());
}

// A bound parameter cannot stand for a table name, so the name is put into the text. It must come
// from the fixed names in this file, not from data.
int compter(Db::Executor &db, const char *table) {
  return int(db.execute(QStringLiteral("SELECT COUNT(*) FROM `%1`").arg(QLatin1String(table)))
                 .first("compte")
                 .integer(0));
}

// Rows of every table the load writes, to compare two loads.
QMap<QString, int> comptes(Db::Executor &db) {
  // Counts alone are compared, not contents: a second load that rewrote a row in place would give
  // the same map.
  QMap<QString, int> out;
  for (const char *t : {"films", "liens", "castingActeurs", "castingDirecteurs", "castingGenres",
                        "acteurs", "directeurs", "genres", "informations", "utilisateurs", "smtp",
                        "versions", "fichesMenu", "filmsAuMenu"})
    out.insert(QLatin1String(t), compter(db, t));
  return out;
}

// Reduces links to their addresses, in order, so that a film read from the database can be
// compared with one read from the file without looking at the other link fields. A link without an
// address becomes an empty string.
QStringList urls(const QVector<Lien> &liens) {
  QStringList out;
  for (const Lien &l : liens) out << l.urlLien.value_or(QString());
  return out;
}

DemoOptions options(const QString &dossier) { return {dossier, kRacineAffiches, kRacineImages}; }

}  // namespace

// One test checks the data file by itself; the others load it or draw from it. Each loading test
// makes a fresh database, creates the schema, and only then calls chargerDemo with a temporary
// poster folder, so no test depends on what another left. The two that compare database contents
// run once per engine; the poster and bad data tests use SQLite.
class TestDemo : public QObject {
  Q_OBJECT

  static void engines() {
    // Both engine tests take their rows from here, so an engine added to testEngines() reaches
    // both. newRow copies its tag, which lets the temporary text from qPrintable go.
    QTest::addColumn<QString>("engine");
    for (const QString &e : testEngines()) QTest::newRow(qPrintable(e)) << e;
  }

 private slots:
  // When a check fails here Qt Test runs none of the tests, so a wrong kind of application object
  // is reported once rather than by each poster test.
  void initTestCase() {
    // The administration command that draws them has no display.
    QVERIFY2(!qobject_cast<QGuiApplication *>(QCoreApplication::instance()),
             "the posters are drawn without a QGuiApplication");
    // A value left in the caller's environment would send the load to another data folder.
    qunsetenv("TARVEL_DEMO_DIR");
  }

  void filmRecordsAreComplete() {
    const QJsonArray films = lireJson(QStringLiteral("films.json")).array();
    QVERIFY2(films.size() >= 50, qPrintable(QString::number(films.size())));
    // A French synopsis has French articles; an English one would not.
    const QRegularExpression francais(QStringLiteral("\\b(le|la|les|des|une|du)\\b"),
                                      QRegularExpression::CaseInsensitiveOption);
    // Lower-case letters, digits and hyphens between fixed ends leave no room for a slash, so the
    // name cannot lead out of the poster folder.
    const QRegularExpression affiche(QStringLiteral("^demo-[a-z0-9-]+\\.jpg$"));
    // Minutes take two digits: "1h 05m" passes, "1h 5m" does not.
    const QRegularExpression duree(QStringLiteral("^\\d+h \\d\\dm$"));
    QSet<QString> titres, affiches, liens;
    for (int i = 0; i < films.size(); ++i) {
      QString erreur;
      const std::optional<Film> f = filmFromJson(films.at(i), &erreur);
      QVERIFY2(f, qPrintable(QStringLiteral("films[%1] : %2").arg(i).arg(erreur)));
      const QString quoi = QStringLiteral("films[%1] « %2 »").arg(i).arg(f->titre);
      QVERIFY2(!f->titre.trimmed().isEmpty(), qPrintable(quoi));
      // A day that does not exist, such as 31/02/1930, gives an invalid date, which the next check
      // refuses along with dates still to come.
      const QDate date = QDate::fromString(f->date, QStringLiteral("dd/MM/yyyy"));
      QVERIFY2(date.isValid() && date.year() >= 1888 && date <= QDate::currentDate(),
               qPrintable(quoi + " date " + f->date));
      QVERIFY2(duree.match(f->duree).hasMatch(), qPrintable(quoi + " durée " + f->duree));
      QVERIFY2(!f->directeurs.isEmpty() && !f->genres.isEmpty() && !f->acteurs.isEmpty(),
               qPrintable(quoi));
      // An empty name equals a null QString, so one lookup finds either.
      for (const QStringList *noms : {&f->directeurs, &f->genres, &f->acteurs})
        QVERIFY2(!noms->contains(QString()), qPrintable(quoi + " nom vide"));
      QVERIFY2(francais.match(f->synopsis).hasMatch(), qPrintable(quoi + " synopsis"));
      QVERIFY2(affiche.match(f->fichierAffiche).hasMatch(), qPrintable(quoi));
      // QCOMPARE leaves the test when it fails, so first() is not reached on an empty list.
      QCOMPARE(f->liens.size(), 1);
      const Lien &l = f->liens.first();
      QVERIFY2(l.urlLien.value_or(QString()).startsWith(
                   QStringLiteral("https://archive.org/search?query=")),
               qPrintable(quoi));
      QCOMPARE(l.nomPlayer, OptText(QStringLiteral("archive.org")));
      QCOMPARE(l.lienMort, OptText(QStringLiteral("Non")));

      // Titles compared as MariaDB's unique key does: case and accents aside.
      const QString cle = f->titre.normalized(QString::NormalizationForm_D)
                              .remove(QRegularExpression(QStringLiteral("\\p{Mn}")))
                              .toLower();
      // "Été" and "ete" both give the key "ete": decomposing splits the accent from its letter,
      // and the accent is then removed. Without this a pair that SQLite accepts could be refused
      // by MariaDB.
      QVERIFY2(!titres.contains(cle), qPrintable(quoi + " titre en double"));
      // The load keeps a poster that already exists, so two films with one file name would share
      // the picture drawn for the first.
      QVERIFY2(!affiches.contains(f->fichierAffiche), qPrintable(quoi + " affiche en double"));
      // The address is present at this point: an absent one became an empty string above and
      // failed the startsWith check.
      QVERIFY2(!liens.contains(*l.urlLien), qPrintable(quoi + " lien en double"));
      titres.insert(cle);
      affiches.insert(f->fichierAffiche);
      liens.insert(*l.urlLien);
    }
    // The loader reads the same file the same way.
    QCOMPARE(lireFilmsDemo(dossierDemo()).size(), films.size());
  }

  void loadIsCompleteAndRepeatable_data() { engines(); }
  void loadIsCompleteAndRepeatable() {
    QFETCH(QString, engine);
    // t owns the database and db merely refers into it, so t has to stay in scope as long as db is
    // used.
    auto t = freshDatabase(engine);
    Db::Executor &db = t->db();
    SqlForms::creerSchema(db);
    QTemporaryDir dossier;
    // Neither level of this path exists yet. dessinerAffiche fails in an absent folder, so the
    // load has to create it before drawing.
    const QString affiches = dossier.filePath(QStringLiteral("affiches/neuves"));
    const FilmList attendus = lireFilmsDemo(dossierDemo());

    const DemoBilan premier = chargerDemo(db, options(affiches));
    QCOMPARE(premier.films, attendus.size());
    QCOMPARE(premier.affiches, attendus.size());
    // Taken between the two loads, as the reference for the second.
    const QMap<QString, int> avant = comptes(db);
    QCOMPARE(avant.value("films"), attendus.size());
    // One link per film, as filmRecordsAreComplete requires of the data.
    QCOMPARE(avant.value("liens"), attendus.size());
    // One row each for CG and droitsAuteur.
    QCOMPARE(avant.value("informations"), 2);
    QCOMPARE(avant.value("utilisateurs"), 1);
    QCOMPARE(avant.value("smtp"), 1);
    // Two values of editeur times two platforms, WIN and MAC; serverRowsReadBack reads all four.
    QCOMPARE(avant.value("versions"), 4);
    QCOMPARE(avant.value("fichesMenu"), 1);

    // Every record reads back as written, its lists in order.
    for (const FilmPtr &f : attendus) {
      // The title is enough to find the row, because titles stay distinct even with case and
      // accents ignored.
      const qint64 id =
          db.execute(QStringLiteral("SELECT `rowid` FROM `films` WHERE `titre` = ?"), {f->titre})
              .first(qPrintable(f->titre))
              .integer(0);
      const Film lu = SqlForms::lireFilmParRowid(db, id, kRacineAffiches);
      QCOMPARE(lu.titre, f->titre);
      QCOMPARE(lu.date, f->date);
      QCOMPARE(lu.duree, f->duree);
      QCOMPARE(lu.synopsis, f->synopsis);
      // The film is read with the poster root at hand, yet this field must come back as the bare
      // file name, not as an address.
      QCOMPARE(lu.fichierAffiche, f->fichierAffiche);
      QCOMPARE(lu.genres, f->genres);
      QCOMPARE(lu.directeurs, f->directeurs);
      QCOMPARE(lu.acteurs, f->acteurs);
      QCOMPARE(urls(lu.liens), urls(f->liens));
    }

    // Same database and same folder as before: the films and posters are already there, so both
    // counts must be 0.
    const DemoBilan second = chargerDemo(db, options(affiches));
    QCOMPARE(second.films, 0);
    QCOMPARE(second.affiches, 0);
    // Covers the link, casting and name tables too, where a repeated load could add rows even with
    // no new film.
    QCOMPARE(comptes(db), avant);
  }

  void serverRowsReadBack_data() { engines(); }
  void serverRowsReadBack() {
    QFETCH(QString, engine);
    auto t = freshDatabase(engine);
    Db::Executor &db = t->db();
    SqlForms::creerSchema(db);
    QTemporaryDir dossier;
    chargerDemo(db, options(dossier.path()));

    const QJsonObject infos = lireJson(QStringLiteral("informations.json")).object();
    for (const char *type : {"CG", "droitsAuteur"}) {
      const QJsonObject attendu = infos.value(QLatin1String(type)).toObject();
      const SqlForms::Info lu = SqlForms::lireInfo(db, QLatin1String(type));
      QCOMPARE(lu.titreInfo, attendu.value("titreInfo").toString());
      QCOMPARE(lu.contenuInfo, attendu.value("contenuInfo").toString());
      QCOMPARE(lu.titreOnglet, attendu.value("titreOnglet").toString());
      // A key absent from the file reads as empty text, which would match an empty column in the
      // comparisons above. Asking for a link makes sure there is real content.
      QVERIFY2(lu.contenuInfo.contains(QStringLiteral("<a href=\"https://")), type);
    }

    const QJsonObject programme = lireJson(QStringLiteral("programme.json")).object();
    QVector<FicheMenu> publies;
    // Results arrive through the last argument. The list starts empty, so the single entry checked
    // next comes from this call.
    SqlForms::lireFiches(db, QString(), QString(), QStringLiteral("auProgramme"), kRacineAffiches,
                         publies);
    QCOMPARE(publies.size(), 1);
    const FicheMenu &fiche = publies.first();
    QCOMPARE(fiche.titreAuProgramme, programme.value("titreAuProgramme").toString());
    QCOMPARE(fiche.descriptionAuProgramme, programme.value("descriptionAuProgramme").toString());
    QCOMPARE(fiche.idUtilisateur, QStringLiteral("ADMIN1"));
    QCOMPARE(fiche.fichePubliee, QStringLiteral("Oui"));
    QCOMPARE(fiche.enAttenteDePublication, QStringLiteral("Non"));
    // Title and description are joined into one line per film, so a single comparison covers both
    // texts and the order of the programme.
    QStringList attendus, lus;
    const QJsonArray films = programme.value("filmsAuProgramme").toArray();
    for (const QJsonValue &v : films)
      attendus << v["titre"].toString() + " | " + v["descriptionFilm"].toString();
    for (const FilmAuProgramme &e : fiche.filmsAuProgramme)
      lus << e.film->titre + " | " + e.descriptionFilm;
    QCOMPARE(lus, attendus);
    QVERIFY2(attendus.size() >= 5 && attendus.size() <= 8, qPrintable(attendus.join('\n')));

    QCOMPARE(SqlForms::lireContactAdmin(db),
             (QPair<QString, QString>("ADMIN1", "admin@tarvel.localhost")));
    const SqlForms::CompteSmtp smtp = SqlForms::lireCompteSmtp(db);
    QCOMPARE(smtp.smtpServer, QStringLiteral("127.0.0.1"));
    QCOMPARE(smtp.email, QStringLiteral("tarvel@tarvel.localhost"));
    QCOMPARE(smtp.port, QStringLiteral("2525"));
    QCOMPARE(smtp.password, QString(""));

    for (const bool editeur : {false, true})
      for (const char *plateforme : {"WIN", "MAC"}) {
        const SqlForms::Version v = SqlForms::lireDerniereVersion(db, editeur, plateforme);
        QCOMPARE(v.version, QStringLiteral("0.30"));
        QCOMPARE(v.url, QStringLiteral("http://127.0.0.1:8080/downloads/"));
        QCOMPARE(v.fichier, QStringLiteral("TarvelVadi-0.30"));
        QCOMPARE(v.typeRelease, QStringLiteral("mineure"));
        // The roots are looked up by version number as well, and come back as a pair, posters
        // first and images second.
        QCOMPARE(SqlForms::lireRacines(db, editeur, plateforme, "0.30"),
                 qMakePair(kRacineAffiches, kRacineImages));
      }
  }

  void postersAreDrawnOnce() {
    auto t = freshDatabase(QStringLiteral("sqlite"));
    SqlForms::creerSchema(t->db());
    QTemporaryDir dossier;
    // Read from the same data as the load, so position i here names the file that the load draws
    // for film i.
    const FilmList films = lireFilmsDemo(dossierDemo());
    // A poster already there, perhaps replaced by hand, is kept.
    const QString garde = dossier.filePath(films.first()->fichierAffiche);
    // Plain text under a .jpg name: if the load drew over it, the bytes read back below would
    // differ. It is closed before the load so that the content is on disk by then.
    QFile marque(garde);
    QVERIFY(marque.open(QIODevice::WriteOnly));
    marque.write("fait main");
    marque.close();

    // One poster fewer than there are films, since the one already present is not counted as
    // drawn.
    QCOMPARE(chargerDemo(t->db(), options(dossier.path())).affiches, films.size() - 1);
    QFile relu(garde);
    QVERIFY(relu.open(QIODevice::ReadOnly));
    QCOMPARE(relu.readAll(), QByteArray("fait main"));

    QImage precedente;
    // Starts at 1 because the file of film 0 holds the text written above, not a picture.
    for (int i = 1; i < films.size(); ++i) {
      QImageReader lecteur(dossier.filePath(films.at(i)->fichierAffiche));
      QCOMPARE(lecteur.format(), QByteArray("jpeg"));
      const QImage image = lecteur.read();
      QCOMPARE(image.size(), QSize(300, 450));
      // Compares each poster with the one before it: film 1 with a null image, film 2 with film 1,
      // and so on. Equal posters further apart would go unnoticed.
      QVERIFY2(image != precedente, qPrintable(films.at(i)->titre));
      precedente = image;
    }
  }

  void posterIsStableAndFitsAnyTitle() {
    QTemporaryDir dossier;
    // Draws to a file and loads it back. The year stays the same, so the title is the one thing
    // that varies; a failed drawing gives a null image.
    const auto dessine = [&dossier](const QString &titre, const QString &nom) {
      const QString chemin = dossier.filePath(nom);
      if (!dessinerAffiche(titre, QStringLiteral("1927"), chemin)) return QImage();
      return QImage(chemin);
    };
    // The same title twice gives the same picture: nothing random or seeded per process.
    const QImage a = dessine(QStringLiteral("Metropolis"), QStringLiteral("a.jpg"));
    // Needed before the next comparison, where two failed drawings would be two equal null images.
    QVERIFY(!a.isNull());
    QCOMPARE(dessine(QStringLiteral("Metropolis"), QStringLiteral("b.jpg")), a);
    // The title is written: light pixels in its box, where an empty title leaves none.
    const auto clairs = [](const QImage &image) {
      // The box is 240 by 180 pixels, 43200 in all, with x from 30 to 269 and y from 170 to 349.
      // Text must light up more than 1000 of them, a little over 2 percent.
      int n = 0;
      for (int y = 170; y < 350; ++y)
        for (int x = 30; x < 270; ++x) n += qGray(image.pixel(x, y)) > 200 ? 1 : 0;
      return n;
    };
    QVERIFY2(clairs(a) > 1000, qPrintable(QString::number(clairs(a))));
    // Zero shows that the background alone has no pixel above 200 in the box, so the light ones
    // counted for Metropolis come from its title. The loop below checks that an empty title still
    // gives a full picture.
    QCOMPARE(clairs(dessine(QString(), QStringLiteral("d.jpg"))), 0);
    // Nothing to write, one long word without a space to break at, and a title of 320 characters
    // (16 repeated 20 times): the picture keeps its size for all three.
    for (const QString &titre :
         {QString(), QStringLiteral("Anticonstitutionnellementissimementdésormais"),
          QString(QStringLiteral("Très long titre ")).repeated(20)})
      QCOMPARE(dessine(titre, QStringLiteral("c.jpg")).size(), QSize(300, 450));

    // Drawing does not create the folder; it reports failure and leaves nothing behind. Whoever
    // calls it has to make the folder first.
    QVERIFY(!dessinerAffiche(QStringLiteral("X"), QStringLiteral("1927"),
                             dossier.filePath(QStringLiteral("absent/x.jpg"))));
    QVERIFY(!QFile::exists(dossier.filePath(QStringLiteral("absent/x.jpg"))));
  }

  // Each row replaces one data file by contenu and gives in cause a piece of the error that must
  // name the problem.
  void badDataWritesNothing_data() {
    QTest::addColumn<QString>("fichier");
    QTest::addColumn<QByteArray>("contenu");
    QTest::addColumn<QString>("cause");
    QTest::newRow("films illisibles") << "films.json" << QByteArray("[{\"titre\": ") << "JSON";
    // The ../ would put the poster beside the chosen folder instead of inside it.
    QTest::newRow("affiche hors du dossier")
        << "films.json"
        << QByteArray(R"([{"titre": "A", "date": "01/01/1920", "fichierAffiche": "../a.jpg"}])")
        << "nom d'affiche";
    // Here films.json is good and the fault lies in the programme, which names a title not among
    // the films. The films must still not remain in the database.
    QTest::newRow("film du programme inconnu")
        << "programme.json"
        << QByteArray(R"({"titreAuProgramme": "P", "descriptionAuProgramme": "D",
                          "filmsAuProgramme": [{"titre": "Film inconnu"}]})")
        << "Film inconnu";
    QTest::newRow("texte manquant")
        << "informations.json"
        << QByteArray(R"({"CG": {"titreInfo": "T", "contenuInfo": "C", "titreOnglet": "O"}})")
        << "droitsAuteur";
  }
  void badDataWritesNothing() {
    QFETCH(QString, fichier);
    QFETCH(QByteArray, contenu);
    QFETCH(QString, cause);
    QTemporaryDir donnees;
    // Copies all three files, so that the one overwritten below is the only bad one. This comes
    // before TARVEL_DEMO_DIR is set, while dossierDemo() still gives the real data.
    for (const char *nom : {"films.json", "informations.json", "programme.json"})
      QVERIFY(QFile::copy(QDir(dossierDemo()).filePath(QLatin1String(nom)),
                          donnees.filePath(QLatin1String(nom))));
    QFile f(donnees.filePath(fichier));
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(contenu);
    f.close();

    auto t = freshDatabase(QStringLiteral("sqlite"));
    SqlForms::creerSchema(t->db());
    QTemporaryDir affiches;
    qputenv("TARVEL_DEMO_DIR", QFile::encodeName(donnees.path()));
    // Stays empty if the load throws nothing, and the check on cause then fails.
    QString message;
    try {
      chargerDemo(t->db(), options(affiches.path()));
    } catch (const StoreError &e) {
      message = e.text();
    }
    // The variable belongs to the whole process. It is removed before the checks because a failing
    // QVERIFY returns at once and would leave it set for later tests.
    qunsetenv("TARVEL_DEMO_DIR");
    QVERIFY2(message.contains(cause), qPrintable(message));
    QCOMPARE(compter(t->db(), "films"), 0);
    // Posters are files, which no database rollback removes, so the folder is checked on its own.
    QCOMPARE(QDir(affiches.path()).entryList(QDir::Files), QStringList());
  }
};

// Creates a QCoreApplication and no QGuiApplication, as initTestCase demands.
QTEST_GUILESS_MAIN(TestDemo)
#include "tst_demo.moc"
