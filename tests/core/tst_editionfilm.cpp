// The rules of the editor's film form: typed texts into record fields, the
// links typed in the form, the poster name, and the text-size cycle.

#include "core/EditionFilm.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace EditionFilm;

// Checks how texts typed in the film form become record values, through plain functions and
// without a window. For the tables, a slot ending in _data fills the rows, and Qt Test runs the
// slot of the same name once per row, which fetches its columns by name. The link tests follow one
// path: lienEnAttente makes a link holding a marker instead of an address, then
// validerLiensEnAttente fills or drops it, or retirerLiensEnAttente takes it out. The slots share
// no state, so they can run alone or in another order.
class TestEditionFilm : public QObject {
  Q_OBJECT

  static Lien lien(const QString &url, const QString &mort = QStringLiteral("Non")) {
    Lien l;
    l.urlLien = url;
    l.lienMort = mort;
    return l;
  }
  static QStringList urls(const QVector<Lien> &liens) {
    QStringList out;
    // An absent address gets a visible text of its own, so it cannot pass for an empty one in a
    // comparison.
    for (const Lien &l : liens) out << l.urlLien.value_or(QStringLiteral("<absent>"));
    return out;
  }

 private slots:
  void duree_data() {
    QTest::addColumn<QString>("texte");
    QTest::addColumn<QString>("duree");
    QTest::newRow("label removed") << "Durée : 1h 52min"
                                   << "1h 52min";
    QTest::newRow("label gone: taken whole") << "1h 52min"
                                             << "1h 52min";
    // The label ends with a blank. Without it the start does not match, and nothing is cut, not
    // even the part that looks like the label.
    QTest::newRow("label without its blank: whole") << "Durée :1h"
                                                    << "Durée :1h";
    QTest::newRow("label inside: whole") << "env. Durée : 2h"
                                         << "env. Durée : 2h";
    QTest::newRow("only the label") << "Durée : "
                                    << "";
  }
  void duree() {
    QFETCH(QString, texte);
    QFETCH(QString, duree);
    QCOMPARE(dureeSaisie(texte), duree);
  }

  void synopsis_data() {
    QTest::addColumn<QString>("texte");
    QTest::addColumn<QString>("synopsis");
    QTest::newRow("label and line break") << "Synopsis :\nUn homme."
                                          << "Un homme.";
    // Letters of the label at the start of the text are not the label.
    QTest::newRow("first word like the label") << "Synopsis :\nSynopsie nopsis"
                                               << "Synopsie nopsis";
    // These first letters all occur in the label: removing a set of characters instead of a prefix
    // would eat "Sis nos pi" and leave "eds".
    QTest::newRow("no label: whole") << "Sis nos pieds"
                                     << "Sis nos pieds";
    // The label takes one line break with it; a second one belongs to the typed text and stays.
    QTest::newRow("one line break only") << "Synopsis :\n\nDeux."
                                         << "\nDeux.";
    QTest::newRow("label, no line break") << "Synopsis :Court"
                                          << "Court";
  }
  void synopsis() {
    QFETCH(QString, texte);
    QFETCH(QString, synopsis);
    QCOMPARE(sansEtiquette(texte, kSynopsis), synopsis);
  }

  void listes_data() {
    QTest::addColumn<QString>("texte");
    QTest::addColumn<QString>("etiquette");
    QTest::addColumn<QStringList>("liste");
    // Round trip: listeSaisie must undo what texteListe builds, whatever the exact text in
    // between.
    QTest::newRow("as built") << texteListe(kActeurs, {"A", "B C"}) << kActeurs
                              << QStringList{"A", "B C"};
    // Items are split at commas and not trimmed, so the blank typed before the second name stays
    // in it.
    QTest::newRow("blank after a comma kept, final comma dropped")
        << "Acteurs :\nJean Gabin, Michèle Morgan," << kActeurs
        << QStringList{"Jean Gabin", " Michèle Morgan"};
    QTest::newRow("no final comma")
        << "Genres :\nDrame,Comédie" << kGenres << QStringList{"Drame", "Comédie"};
    // "X,," loses its last comma and becomes "X,", which splits into "X" and an empty item.
    QTest::newRow("only one final comma dropped")
        << "Directeurs :\nX,," << kDirecteurs << QStringList{"X", ""};
    // The text does not start with the label, so the line above stays glued to the first item; the
    // final comma is dropped all the same.
    QTest::newRow("label typed over: split whole")
        << "Acteur\nA,B," << kActeurs << QStringList{"Acteur\nA", "B"};
    // An empty list does not come back empty: splitting an empty text gives one empty item.
    QTest::newRow("empty editor") << texteListe(kGenres, {}) << kGenres << QStringList{""};
  }
  void listes() {
    QFETCH(QString, texte);
    QFETCH(QString, etiquette);
    QFETCH(QStringList, liste);
    QCOMPARE(listeSaisie(texte, etiquette), liste);
  }

  void hote_data() {
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("hote");
    QTest::newRow("scheme, host, path") << "https://player.test/e/abc"
                                        << "player.test";
    QTest::newRow("no path: whole host") << "https://vidhost.example"
                                         << "vidhost.example";
    // The port is part of the result, so two ports of one machine give two different names.
    QTest::newRow("port kept") << "http://127.0.0.1:8080/v"
                               << "127.0.0.1:8080";
    // The text up to the first slash is taken as the host. QUrl would read this whole text as a
    // path and report no host.
    QTest::newRow("no scheme") << "site.example/x"
                               << "site.example";
    QTest::newRow("empty") << ""
                           << "";
  }
  void hote() {
    QFETCH(QString, url);
    QFETCH(QString, hote);
    QCOMPARE(hoteDe(url), hote);
  }

  void tailles() {
    // Five presses from any size of the cycle come back to it.
    for (const char *depart : {"13", "14", "15", "16", "17"}) {
      QString t = depart;
      QStringList vues;
      // Each result is fed back as the next input. From "17" the first press gives "13", and the
      // fifth must give "17" again.
      for (int i = 0; i < 5; ++i) vues << (t = tailleSuivante(t));
      QCOMPARE(t, QString::fromLatin1(depart));
      // Sorting lets the five starts share one expected list: five presses show five different
      // sizes, none skipped or repeated.
      vues.sort();
      QCOMPARE(vues, (QStringList{"13", "14", "15", "16", "17"}));
    }
    // The sort hid the order, so the step from the largest size back to the smallest is checked
    // apart.
    QCOMPARE(tailleSuivante("17"), QStringLiteral("13"));
    // The size is compared as text: " 14" read as a number would move on to another size instead
    // of giving 14.
    for (const char *hors : {"", "12", "18", " 14", "14px"})
      QCOMPARE(tailleSuivante(hors), QStringLiteral("14"));
  }

  void lienTape() {
    // One-digit month, day and time parts, so that the zero padding of the stored date is checked
    // too.
    const QDateTime quand(QDate(2024, 3, 5), QTime(7, 8, 9));
    const Lien l = lienEnAttente(QStringLiteral("42"), quand);
    QCOMPARE(l.urlLien, OptText(kEnAttente));
    QCOMPARE(l.idFilm, OptText("42"));
    QCOMPARE(l.dateAjout, OptText("2024-03-05 07:08:09"));
    QCOMPARE(l.lienMort, OptText("Non"));
    // Empty but present, unlike the fields below, which must stay absent.
    QCOMPARE(l.nomPlayer, OptText(""));
    QVERIFY(!l.idJournal && !l.urlLienSansPub && !l.dbRowId);
  }

  void validationDesLiens() {
    // Positions are those of the form's rows: dropping the removed row at 1
    // must not shift the address typed in row 3 onto row 2.
    const Lien attente = lienEnAttente(QStringLiteral("1"), QDateTime::currentDateTime());
    Lien retire = attente;
    retire.lienMort = QStringLiteral("Oui");
    // Row 0 is a stored link, row 1 a pending one removed in the form, rows 2 to 4 are pending.
    QVector<Lien> liens{lien("https://a.example/1"), retire, attente, attente, attente};
    // Row 1 has a text that must be ignored, row 2 has blanks to trim, and row 4 has blanks alone,
    // which count as nothing typed and drop the link.
    const QMap<int, QString> champs{{1, "https://zz.example/1"},
                                    {2, " https://deux.example/v/2 "},
                                    {3, "https://trois.example"},
                                    {4, "   "}};
    // The callback receives the row number from before any removal. A row missing from the map
    // gives an empty text.
    validerLiensEnAttente(liens, [&](int n) { return champs.value(n); });
    QCOMPARE(urls(liens), (QStringList{"https://a.example/1", "https://deux.example/v/2",
                                       "https://trois.example"}));
    // The player name comes from the host of the typed address, replacing the empty name set by
    // lienEnAttente.
    QCOMPARE(liens.at(1).nomPlayer, OptText("deux.example"));
    QCOMPARE(liens.at(2).nomPlayer, OptText("trois.example"));
    QCOMPARE(liens.at(0).nomPlayer, OptText());  // stored links untouched
  }

  void annulationDesLiens() {
    const Lien attente = lienEnAttente(QStringLiteral("1"), QDateTime::currentDateTime());
    // Pending links stand first, in the middle and last, so removal must cope with shifting
    // positions. The stored link marked dead stays: cancelling drops pending links, not dead ones.
    QVector<Lien> liens{attente, lien("u1"), attente, lien("u2", "Oui"), attente};
    retirerLiensEnAttente(liens);
    QCOMPARE(urls(liens), (QStringList{"u1", "u2"}));
  }

  void afficheDuDossierSeulement() {
    QTemporaryDir racine;
    QDir d(racine.path());
    d.mkpath("AfficheDuFilm/sous");
    const QString dossier = d.filePath("AfficheDuFilm");
    auto creer = [](const QString &chemin) {
      QFile f(chemin);
      QVERIFY(f.open(QIODevice::WriteOnly));
      // Not a real picture, yet bonne.jpg is accepted below: the content is not examined.
      f.write("jpeg");
    };
    creer(dossier + "/bonne.jpg");
    creer(dossier + "/sous/cachee.jpg");
    creer(d.filePath("dehors.jpg"));
    // The link sits in the folder but its target is outside, so a check of the path text alone
    // would accept it.
    QFile::link(d.filePath("dehors.jpg"), dossier + "/lien.jpg");

    QCOMPARE(afficheDuDossier(dossier + "/bonne.jpg", dossier), QStringLiteral("bonne.jpg"));
    // The path is resolved before it is compared, so a detour through ".." that ends in the folder
    // is accepted, and the bare file name comes back.
    QCOMPARE(afficheDuDossier(dossier + "/../AfficheDuFilm/bonne.jpg", dossier),
             QStringLiteral("bonne.jpg"));
    QCOMPARE(afficheDuDossier(d.filePath("dehors.jpg"), dossier), QString());
    // Being somewhere below the folder is not enough: the file must lie directly in it.
    QCOMPARE(afficheDuDossier(dossier + "/sous/cachee.jpg", dossier), QString());
    QCOMPARE(afficheDuDossier(dossier + "/lien.jpg", dossier), QString());
    QCOMPARE(afficheDuDossier(dossier + "/absente.jpg", dossier), QString());
    // A folder directly inside is refused as well; the name must be that of a file.
    QCOMPARE(afficheDuDossier(dossier + "/sous", dossier), QString());
  }
};

QTEST_GUILESS_MAIN(TestEditionFilm)
#include "tst_editionfilm.moc"
