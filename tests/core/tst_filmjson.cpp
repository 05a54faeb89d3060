// JSON form of the catalogue records: exact keys, absent kept apart from the
// empty text, tolerant reading, clear refusal of a wrong shape, and the direct
// writer giving the very bytes of QJsonDocument.

#include "core/Criteres.h"
#include "core/FilmJson.h"
#include "core/JsonStrict.h"

#include <QJsonDocument>
#include <QtTest>

namespace {

// Checks the writing and reading of films as JSON against each other and against Qt. Two builders
// supply records, one realistic and one with the same text everywhere; they are written as objects
// or straight to bytes, then compared key by key, after a round trip, or byte for byte with
// QJsonDocument. The readers return an optional that is empty on refusal, with the reason in the
// error text passed by pointer. Absent, empty and filled values are kept apart throughout. The
// last test has another subject, the list of search criteria.
Film fullFilm() {
  Film f;
  f.titre = QStringLiteral("Le Fabuleux Destin d'Amélie Poulain");
  // Empty but present, as opposed to urlTmdb below, which is absent: the tests need both cases in
  // one record.
  f.idJournal = QStringLiteral("");
  f.dbRowId = QStringLiteral("42");
  f.date = QStringLiteral("25/04/2001");
  f.duree = QStringLiteral("2h 02m");
  f.numeroTmdb = QStringLiteral("194");
  f.urlTmdb = std::nullopt;
  f.urlFondEcran = QStringLiteral("https://images.test/fond.jpg");
  // A real picture, so that a null in the JSON proves it was left out and not merely missing.
  f.picFondEcran = QImage(4, 4, QImage::Format_RGB32);
  f.synopsis = QStringLiteral("Amélie « change la vie » des autres.");
  f.fichierAffiche = QStringLiteral("194.jpg");
  f.urlAffiche = QStringLiteral("https://posters.test/194.jpg");
  f.inPlaylist = true;
  f.genres = QStringList{QStringLiteral("Comédie"), QStringLiteral("Romance")};
  f.directeurs = QStringList{QStringLiteral("Jean-Pierre Jeunet")};
  f.acteurs = QStringList{QStringLiteral("Audrey Tautou"), QStringLiteral("Mathieu Kassovitz")};
  // Three fields of the link are left unset here, so that the writer has absent values to write in
  // a link too.
  Lien l;
  l.urlLien = QStringLiteral("https://player.test/e/abc");
  l.nomPlayer = QStringLiteral("sflix");
  l.dateAjout = QStringLiteral("2026-12-01 10:11:12");
  l.lienMort = QStringLiteral("Non");
  l.idFilm = QStringLiteral("42");
  f.liens = {l};
  return f;
}

// Every text of a film and of its one link set to s; the lists hold s twice.
FilmPtr filmDeTextes(const QString &s) {
  auto f = std::make_shared<Film>();
  f->titre = f->date = f->duree = f->numeroTmdb = f->synopsis = f->fichierAffiche = s;
  // These fields are optional. Assigning even a null QString makes them present, which is not the
  // same as leaving them unset.
  f->idJournal = f->dbRowId = f->urlTmdb = f->urlFondEcran = f->urlAffiche = s;
  // fullFilm sets inPlaylist, this one sets the other flag, so both get written as true somewhere.
  f->afficheSurUrl = true;
  f->genres = f->directeurs = f->acteurs = QStringList{s, s};
  Lien l;
  l.idJournal = l.idFilm = l.urlLien = l.urlLienSansPub = l.dbRowId = l.nomPlayer = l.dateAjout =
      l.lienMort = s;
  // The second link has nothing set, which puts absent fields next to filled ones in the same
  // list.
  f->liens = {l, Lien()};
  return f;
}

}  // namespace

// Needed to use FilmList as a column of a test table; the macro must stand outside any namespace.
Q_DECLARE_METATYPE(FilmList)

class TestFilmJson : public QObject {
  Q_OBJECT
 private slots:
  void writesEveryKeyWithNullsAndNoPicture() {
    const QJsonObject o = filmToJson(fullFilm());
    const QStringList keys{"titre",         "idJournal",  "dbRowId",        "date",
                           "duree",         "numeroTmdb", "urlTmdb",        "urlFondEcran",
                           "picFondEcran",  "synopsis",   "fichierAffiche", "urlAffiche",
                           "afficheSurUrl", "inPlaylist", "genres",         "directeurs",
                           "acteurs",       "liens"};
    // Equal size plus the presence of every listed key rules out both a missing key and an extra
    // one.
    QCOMPARE(o.size(), keys.size());
    for (const QString &k : keys) QVERIFY2(o.contains(k), qPrintable(k));
    QVERIFY(o.value("picFondEcran").isNull());  // the picture never travels
    QVERIFY(o.value("urlTmdb").isNull());       // absent
    // The default "x" comes back when the value is not a text, so a null here would fail instead
    // of passing for empty.
    QCOMPARE(o.value("idJournal").toString(QStringLiteral("x")), QString());  // empty, not null
    QVERIFY(o.value("idJournal").isString());
    const QJsonObject lien = o.value("liens").toArray().first().toObject();
    // Five fields were set but eight keys are expected: absent ones are written as null, not
    // skipped.
    QCOMPARE(lien.size(), 8);
    QVERIFY(lien.value("urlLienSansPub").isNull());
  }

  void roundTripKeepsEveryStoredValue() {
    const Film f = fullFilm();
    const QByteArray bytes = QJsonDocument(filmToJson(f)).toJson(QJsonDocument::Compact);
    QString error;
    const std::optional<Film> back = filmFromJsonBytes(bytes, &error);
    QVERIFY2(back, qPrintable(error));
    // Holds although f has a picture and the copy has none, so memesDonnees leaves the picture out
    // of the comparison.
    QVERIFY(back->memesDonnees(f));
    QVERIFY(back->picFondEcran.isNull());
    // Checked directly, so that the result does not depend on how memesDonnees treats absent and
    // empty values.
    QVERIFY(back->idJournal.has_value() && back->idJournal->isEmpty());
    QVERIFY(!back->urlTmdb.has_value());
  }

  void blankRecordKeepsOneEmptyGenre() {
    const Film blank = Film::blank();
    QCOMPARE(blank.genres, QStringList{QString()});
    QVERIFY(!blank.dbRowId && !blank.idJournal && !blank.urlAffiche);
    const std::optional<Film> back = filmFromJson(filmToJson(blank));
    QVERIFY(back);
    // A list with one empty text must not shrink to an empty list on the way.
    QCOMPARE(back->genres.size(), 1);
    QVERIFY(back->genres.first().isEmpty());
    QVERIFY(back->memesDonnees(blank));
  }

  void toleratesMissingOptionalFields() {
    // A page record as a lean server may send it.
    const QByteArray json = R"([{"titre":"Alien","dbRowId":7,"date":"25/05/1979",
        "numeroTmdb":348,"fichierAffiche":"348.jpg","inPlaylist":true,
        "synopsis":null,"genres":[],"liens":[{"urlLien":"https://p.test/1","idFilm":7}]}])";
    QString error;
    const std::optional<FilmList> films = filmsFromJsonBytes(json, &error);
    QVERIFY2(films, qPrintable(error));
    QCOMPARE(films->size(), 1);
    const Film &f = *films->first();
    // The id was sent as the number 7 and is kept as text. The "?" makes an absent id fail visibly
    // instead of reading an empty optional.
    QCOMPARE(f.dbRowId.value_or("?"), QStringLiteral("7"));
    QCOMPARE(f.numeroTmdb, QStringLiteral("348"));
    // The year is not sent; it is taken from the date "25/05/1979".
    QCOMPARE(f.annee(), QStringLiteral("1979"));
    QVERIFY(!f.idJournal && !f.urlTmdb && !f.urlFondEcran && !f.urlAffiche);
    // A null for a plain text field is read as empty text and does not refuse the film.
    QVERIFY(f.synopsis.isEmpty());
    QVERIFY(f.acteurs.isEmpty() && f.directeurs.isEmpty());
    QVERIFY(f.inPlaylist && !f.afficheSurUrl);
    QCOMPARE(f.liens.size(), 1);
    QCOMPARE(f.liens.first().idFilm.value_or("?"), QStringLiteral("7"));
    // A missing key stays absent: the reader does not fill in "Non".
    QVERIFY(!f.liens.first().lienMort);
  }

  void sameKeyInOtherObjectsIsFine_data() {
    QTest::addColumn<QByteArray>("json");
    // The key "a" occurs four times, but in four different objects; a repeat counts within one
    // object.
    QTest::newRow("nested") << QByteArray(R"({"a":{"a":1},"b":[{"a":2},{"a":3}]})");
    // Texts in value position, even one ending in a colon, must not be taken for keys.
    QTest::newRow("key text as value") << QByteArray(R"({"a":"a","b":"a:"})");
    // The escaped quote belongs to the first key, so the two keys differ by one character.
    QTest::newRow("escaped quote in key") << QByteArray("{\"a\\\"\":1,\"a\":2}");
  }
  void sameKeyInOtherObjectsIsFine() {
    QFETCH(QByteArray, json);
    QVERIFY(!JsonStrict::cleRepetee(json));
    QVERIFY(JsonStrict::lire(json, nullptr).has_value());
  }

  void rejectsWrongShape_data() {
    QTest::addColumn<QByteArray>("json");
    // A fragment the error message must contain, so the wording can change as long as the fault or
    // its place is still named.
    QTest::addColumn<QString>("mentions");
    QTest::newRow("not json") << QByteArray("<html>error</html>") << "JSON illisible";
    // Qt 5 would leak the first value of the repeated key.
    QTest::newRow("repeated key") << QByteArray(
                                         R"([{"titre":"A","acteurs":["B"],"acteurs":["C"]}])")
                                  << "clé répétée";
    QTest::newRow("repeated key, escaped")
        << QByteArray("[{\"titre\":\"A\",\"liens\":[],\"\\u006ciens\":[]}]") << "clé répétée";
    QTest::newRow("object instead of list") << QByteArray(R"({"titre":"A"})") << "tableau";
    QTest::newRow("element not object") << QByteArray(R"(["A"])") << "films[0]";
    QTest::newRow("title missing") << QByteArray(R"([{"date":"01/01/2000"}])") << "titre";
    QTest::newRow("title a number") << QByteArray(R"([{"titre":12}])") << "titre";
    QTest::newRow("genres a text") << QByteArray(R"([{"titre":"A","genres":"Drame"}])") << "genres";
    // One number among the texts of a list is enough to refuse the film.
    QTest::newRow("genre not text")
        << QByteArray(R"([{"titre":"A","acteurs":["B",3]}])") << "acteurs";
    QTest::newRow("boolean as text")
        << QByteArray(R"([{"titre":"A","inPlaylist":"Oui"}])") << "inPlaylist";
    // Whole numbers are accepted as ids, as the 7 in toleratesMissingOptionalFields shows, but not
    // fractions.
    QTest::newRow("fractional id") << QByteArray(R"([{"titre":"A","dbRowId":1.5}])") << "dbRowId";
    QTest::newRow("bad link") << QByteArray(R"([{"titre":"A","liens":[{"urlLien":["x"]}]}])")
                              << "liens[0]";
    // One bad film refuses the whole list, even after a good one. Positions in messages count from
    // zero, so the second film is films[1].
    QTest::newRow("second film bad")
        << QByteArray(R"([{"titre":"A"},{"titre":"B","liens":{}}])") << "films[1]";
  }
  void rejectsWrongShape() {
    QFETCH(QByteArray, json);
    QFETCH(QString, mentions);
    QString error;
    QVERIFY(!filmsFromJsonBytes(json, &error));
    QVERIFY2(error.contains(mentions), qPrintable(error));
  }

  void detailAnswerIsOneObject() {
    QVERIFY(filmFromJsonBytes(R"({"titre":"A"})"));
    QString error;
    // The reader for a single film does not unwrap a list, even one holding a single film.
    QVERIFY(!filmFromJsonBytes(R"([{"titre":"A"}])", &error));
    QVERIFY(error.contains(QStringLiteral("objet")));
  }

  // The direct writer gives the very bytes of QJsonDocument's compact
  // writer: keys order, escapes, UTF-8, nulls, empty lists.
  void directBytesMatchQJsonDocument_data() {
    QTest::addColumn<FilmList>("films");
    QTest::newRow("no film") << FilmList{};
    QTest::newRow("full and blank")
        << FilmList{std::make_shared<Film>(fullFilm()), std::make_shared<Film>(Film::blank()),
                    std::make_shared<Film>()};
    const QByteArray demo = [] {
      // The path is fixed at build time from the source folder, so the test does not depend on the
      // directory it is started from.
      QFile f(QStringLiteral(TARVEL_SOURCE_DIR "/server/demo/films.json"));
      return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    const std::optional<FilmList> demoFilms = filmsFromJsonBytes(demo);
    // If the file cannot be opened, the bytes are empty and this check fails, so the row cannot
    // vanish unnoticed. It also guards the dereference below.
    QVERIFY(demoFilms && demoFilms->size() > 5);
    QTest::newRow("demo catalogue") << *demoFilms;

    QString controles;
    for (ushort u = 0; u < 0x20; ++u) controles += QChar(u);
    // JSON requires escapes for the controls below 0x20 but not for DEL, so DEL checks that the
    // writer makes the same choice as Qt.
    controles += QChar(0x7f);
    // Together, in this order, they encode one character, U+1F600. Alone they are invalid UTF-16,
    // which the direct writer must turn into the same bytes as Qt does. The reversed row is a lone
    // low half followed by a valid pair.
    const QChar haut(0xd83d), bas(0xde00);
    const QList<QPair<const char *, QString>> textes{
        {"quotes and backslashes", QStringLiteral("\"a\\b\" \\\\ \\\" /")},
        {"every control and DEL", controles + QStringLiteral("x") + controles},
        {"multi-byte UTF-8",
         QStringLiteral("é ÿ ߿ ࠀ ‘’ « » € \u2028 \uffff \ufffe 😀 𝄞 ")},
        {"lone high surrogate, then text", QString(haut) + QStringLiteral("a")},
        {"lone high surrogate at the end", QStringLiteral("a") + haut},
        {"lone low surrogate", QString(bas) + QStringLiteral("b")},
        {"surrogates reversed", QString(bas) + haut + bas},
        {"empty text", QStringLiteral("")},
        {"null text", QString()},
        {"very long text", QStringLiteral("Résumé \"long\"\tavec 😀 et \\ ").repeated(20000)},
    };
    for (const auto &t : textes) QTest::newRow(t.first) << FilmList{filmDeTextes(t.second)};
  }
  void directBytesMatchQJsonDocument() {
    QFETCH(FilmList, films);
    // The expected bytes come from Qt at run time, not from a stored sample. QJsonObject keeps its
    // keys sorted, so the direct writer must emit them in that order, not in the order of the
    // fields.
    QCOMPARE(filmsToJsonBytes(films),
             QJsonDocument(filmsToJson(films)).toJson(QJsonDocument::Compact));
    for (const FilmPtr &f : films)
      QCOMPARE(filmToJsonBytes(*f), QJsonDocument(filmToJson(*f)).toJson(QJsonDocument::Compact));
  }

  void criterionListByMode() {
    const QStringList standard{"Titre", "Acteur",         "Directeur",
                               "Genre", "Date de sortie", "Date d'ajout"};
    QCOMPARE(criteresDeRecherche(false), standard);
    // The editor's criteria come after the standard ones; the comparison covers the order as well
    // as the content.
    const QStringList editor = standard + QStringList{"Tmdb Import", "Full", "Doublons"};
    QCOMPARE(criteresDeRecherche(true), editor);
  }
};

// No application object is created, so nothing tested here may rely on one or on an event loop.
QTEST_APPLESS_MAIN(TestFilmJson)
#include "tst_filmjson.moc"
