/*
 * Checks HtmlDocument and HtmlElement against small pages written in the tests, from the
 * class-matching rule alone up to badly damaged markup. A typical test parses a literal into a
 * document, asks it for elements, and compares their text, attributes or position in the tree with
 * values worked out by hand. Misses come back as null elements that can still be questioned, so
 * several checks chain calls without testing each step. The later tests turn to lifetime (moved
 * documents, a freed source buffer) and to recovery from broken input. The tests share no state,
 * since they build their own documents.
 */
#include "net/HtmlDocument.h"

#include <QRandomGenerator>
#include <QtTest>

#include <cstring>
#include <utility>

class TstHtml : public QObject {
  Q_OBJECT

 private slots:
  // Qt Test runs a slot ending in _data first, then calls the slot of the same name without the
  // suffix once for each row it added.
  void classRule_data();
  void classRule();
  void classRuleOnParsedPage();
  void firstMatchIsInDocumentOrder();
  void searchFromElementCoversDescendantsOnly();
  void tagNames();
  void attributeLookup();
  void textConcatenatesDescendants();
  void childrenAndParent();
  void nullElementAnswersEmpty();
  void elementsSurviveDocumentMove();
  void sourceBufferMayBeFreedAfterParsing();
  void brokenPages_data();
  void brokenPages();
};

// Three cases are kept apart by the wanted text. Several words must equal the whole class list, in
// the same order, once whitespace is reduced to word breaks. One word only has to be among the
// words of the list, compared whole. An empty wanted text accepts everything, even an element
// without a class.
void TstHtml::classRule_data() {
  QTest::addColumn<QString>("attribute");
  QTest::addColumn<QString>("wanted");
  QTest::addColumn<bool>("matches");

  QTest::newRow("multi exact") << "ui special cards"
                               << "ui special cards" << true;
  QTest::newRow("multi extra word") << "ui special cards big"
                                    << "ui special cards" << false;
  QTest::newRow("multi missing word") << "ui cards"
                                      << "ui special cards" << false;
  QTest::newRow("multi other order") << "ui cards special"
                                     << "ui special cards" << false;
  QTest::newRow("multi tabs/newlines") << "ui\tspecial\n cards"
                                       << "ui special cards" << true;
  QTest::newRow("multi double spaces") << "  ui  special   cards "
                                       << "ui special cards" << true;
  QTest::newRow("multi wanted blanks") << "ui special cards"
                                       << " ui  special\tcards" << true;
  QTest::newRow("multi vs empty") << ""
                                  << "ui special cards" << false;
  QTest::newRow("multi case differs") << "UI special cards"
                                      << "ui special cards" << false;
  QTest::newRow("single alone") << "header"
                                << "header" << true;
  QTest::newRow("single among several") << "ui header item"
                                        << "header" << true;
  QTest::newRow("single last, tab before") << "ui\theader"
                                           << "header" << true;
  QTest::newRow("single as prefix") << "headers"
                                    << "header" << false;
  QTest::newRow("single as suffix") << "subheader"
                                    << "header" << false;
  QTest::newRow("single inside hyphenated") << "header-item"
                                            << "header" << false;
  QTest::newRow("single vs empty") << ""
                                   << "header" << false;
  QTest::newRow("single vs blanks only") << " \t\n"
                                         << "header" << false;
  QTest::newRow("single non-ascii") << "carte défilé"
                                    << "défilé" << true;
  // Not HTML whitespace, so part of the word.
  QTest::newRow("nbsp is no separator") << QString::fromUtf8("ui\u00a0header") << "header" << false;
  QTest::newRow("no constraint") << "anything"
                                 << "" << true;
  QTest::newRow("no constraint, no class") << ""
                                           << "" << true;
}

void TstHtml::classRule() {
  QFETCH(QString, attribute);
  QFETCH(QString, wanted);
  QFETCH(bool, matches);
  QCOMPARE(classMatches(attribute, wanted), matches);
}

// The same rule through gumbo: entities and whitespace as written in markup.
void TstHtml::classRuleOnParsedPage() {
  // The parser decodes &#9; and &#10; to a tab and a line feed, so the class of "b" splits into
  // ui, special, cards. The boxes "a" and "e" hold the same three words in another order and must
  // be left out.
  HtmlDocument doc(
      "<div class=\"ui cards special\">a</div>"
      "<div class=\"ui&#9;special&#10;cards\">b</div>"
      "<div id=none>c</div>"
      "<div class=\"\">d</div>"
      "<div class=\"cards ui special\">e</div>"
      "<div class='ui special cards'>f</div>");
  const QVector<HtmlElement> cards = doc.findAll("div", "ui special cards");
  QCOMPARE(cards.size(), 2);
  QCOMPARE(cards[0].text(), QString("b"));
  QCOMPARE(cards[1].text(), QString("f"));
  // A single wanted word ignores order, so a, b, e and f count. The box "c" has no class and "d"
  // an empty one; they appear only in the unconstrained search, which gives 6.
  QCOMPARE(doc.findAll("div", "special").size(), 4);
  QCOMPARE(doc.findAll("div").size(), 6);
}

// Pins a depth-first walk that visits a parent before its children: "deep" sits two levels further
// down than "shallow" but opens earlier in the source.
void TstHtml::firstMatchIsInDocumentOrder() {
  // A breadth-first walk would return "shallow" first.
  HtmlDocument doc(
      "<body><div><section><p class=\"x\">deep</p></section>"
      "<p class=\"x\">middle</p></div><p class=\"x y\">shallow</p></body>");
  QCOMPARE(doc.find("p", "x").text(), QString("deep"));
  QStringList order;
  for (const HtmlElement &p : doc.findAll("p", "x")) order << p.text();
  QCOMPARE(order, QStringList({"deep", "middle", "shallow"}));
  QVERIFY(doc.find("p", "z").isNull());
  QVERIFY(doc.findAll("p", "z").isEmpty());
}

void TstHtml::searchFromElementCoversDescendantsOnly() {
  HtmlDocument doc(
      "<div class=\"c\" id=\"outer\">"
      "  <ul><li><div class=\"c\" id=\"inner\"><div class=\"c\" "
      "id=\"innermost\"></div></div></li></ul>"
      "</div>"
      "<div class=\"c\" id=\"sibling\"></div>");
  const HtmlElement outer = doc.find("div", "c");
  QCOMPARE(outer.attribute("id"), QString("outer"));
  // Never itself, grandchildren and deeper included, nothing after it.
  QCOMPARE(outer.find("div", "c").attribute("id"), QString("inner"));
  QStringList ids;
  for (const HtmlElement &div : outer.findAll("div", "c")) ids << div.attribute("id");
  QCOMPARE(ids, QStringList({"inner", "innermost"}));
  QCOMPARE(outer.findByAttribute("div", "id", "outer"), HtmlElement());
  QVERIFY(outer.findByAttribute("div", "id", "sibling").isNull());
  // The four searches step from outer to inner to innermost, and the last one finds nothing below
  // it.
  QVERIFY(doc.find("div", "c").find("div", "c").find("div", "c").find("div", "c").isNull());
  // From the document, the root element itself is reachable.
  QCOMPARE(doc.find("html"), doc.root());
}

void TstHtml::tagNames() {
  // Names are reported in lower case and searched without regard to case. That includes clipPath,
  // which HTML parsers otherwise give back in mixed case inside svg.
  HtmlDocument doc("<DIV><Film-Card Data-Id=7>Alien</Film-Card><svg><clipPath/></svg></DIV>");
  QCOMPARE(doc.find("div").tag(), QString("div"));
  QCOMPARE(doc.find("Div"), doc.find("div"));
  const HtmlElement card = doc.find("film-card");
  QVERIFY(!card.isNull());
  QCOMPARE(card.tag(), QString("film-card"));
  QCOMPARE(doc.find("FILM-CARD"), card);
  QCOMPARE(card.attribute("data-id"), QString("7"));
  // A name has to match in full: "film" is only the start of film-card, and "film-cards" runs one
  // letter past it.
  QVERIFY(doc.find("film").isNull());
  QVERIFY(doc.find("film-cards").isNull());
  QCOMPARE(doc.find("clippath").tag(), QString("clippath"));
}

void TstHtml::attributeLookup() {
  HtmlDocument doc(
      "<a href=\"/film/12?x=1&amp;y=2\" title=\"Amélie\">A</a>"
      "<img src=\"/p/12.jpg\" data-role=\"poster\">"
      "<span data-role=\"poster-large\">S</span>"
      "<span data-role=\"poster\">T</span>"
      "<input disabled>");
  const HtmlElement link = doc.find("a");
  QCOMPARE(link.attribute("href"), QString("/film/12?x=1&y=2"));
  QCOMPARE(link.attribute("title"), QString::fromUtf8("Amélie"));
  QCOMPARE(link.attribute("HREF"), link.attribute("href"));
  // A missing attribute gives a null string, while one written without a value, such as disabled
  // below, is present but empty. Use hasAttribute() to tell them apart, because isEmpty() is true
  // for both.
  QVERIFY(link.attribute("missing").isNull());
  QVERIFY(!link.hasAttribute("missing"));

  const HtmlElement input = doc.find("input");
  QVERIFY(input.hasAttribute("disabled"));
  QVERIFY(input.attribute("disabled").isEmpty());

  // Exact values only; an empty tag matches any tag.
  QCOMPARE(doc.findByAttribute("", "data-role", "poster").tag(), QString("img"));
  QCOMPARE(doc.findByAttribute("span", "data-role", "poster").text(), QString("T"));
  // The img and the second span carry exactly "poster"; "poster-large" is not counted.
  QCOMPARE(doc.findAllByAttribute("", "data-role", "poster").size(), 2);
  QCOMPARE(doc.findAllByAttribute("span", "data-role", "poster").size(), 1);
  QVERIFY(doc.findByAttribute("", "data-role", "post").isNull());
  // Attribute values are case-sensitive, unlike the attribute names checked above with HREF.
  QVERIFY(doc.findByAttribute("", "data-role", "Poster").isNull());
  QCOMPARE(doc.findByAttribute("a", "href", "/film/12?x=1&y=2"), link);
}

void TstHtml::textConcatenatesDescendants() {
  HtmlDocument doc(
      "<div id=\"d\">\n  Titre : <b>Le <i>Cercle</i> rouge</b><!-- note -->"
      " &amp; <![CDATA[x]]>(1970)&nbsp;<br>été\n</div>");
  const HtmlElement div = doc.findByAttribute("div", "id", "d");
  // Text is joined as it stands, with no trimming. The comment adds nothing, and neither does the
  // CDATA section, which HTML content treats as a comment, so its x is gone. The entity &nbsp;
  // becomes U+00A0, and br leaves no line break between it and "été".
  QCOMPARE(div.text(), QString::fromUtf8("\n  Titre : Le Cercle rouge & (1970)\u00a0été\n"));
  QCOMPARE(div.find("b").text(), QString("Le Cercle rouge"));
  QVERIFY(div.find("br").text().isEmpty());
}

void TstHtml::childrenAndParent() {
  HtmlDocument doc("<ul id=\"l\">text<li>1</li><!-- c --> <li>2<span>x</span></li>tail</ul>");
  const HtmlElement list = doc.find("ul");
  const QVector<HtmlElement> items = list.children();
  // Only elements count as children: the two text runs, the comment and the blank between the
  // items are skipped, although text() on the list would include the runs.
  QCOMPARE(items.size(), 2);
  QCOMPARE(items[0].text(), QString("1"));
  QCOMPARE(items[1].text(), QString("2x"));
  QCOMPARE(items[1].children().size(), 1);
  QCOMPARE(items[1].find("span").parent(), items[1]);
  QCOMPARE(items[0].parent(), list);
  // The source has no html or body tag. The parser supplies both, so the list has two ancestors,
  // and the climb ends with a null parent above html.
  QCOMPARE(list.parent().tag(), QString("body"));
  QCOMPARE(list.parent().parent(), doc.root());
  QVERIFY(doc.root().parent().isNull());
  QCOMPARE(doc.root().tag(), QString("html"));
}

void TstHtml::nullElementAnswersEmpty() {
  HtmlDocument doc("<p>x</p>");
  const HtmlElement none = doc.find("table");
  QVERIFY(none.isNull());
  QVERIFY(none.tag().isEmpty());
  QVERIFY(none.text().isEmpty());
  QVERIFY(none.attribute("id").isEmpty());
  QVERIFY(!none.hasAttribute("id"));
  QVERIFY(none.children().isEmpty());
  QVERIFY(none.parent().isNull());
  QVERIFY(none.find("p").isNull());
  // An empty tag matches any element, so an empty result here shows that a null element has
  // nothing to search, not that the filter refused something.
  QVERIFY(none.findAll("").isEmpty());
  QVERIFY(none.findAllByAttribute("", "id", "").isEmpty());
}

void TstHtml::elementsSurviveDocumentMove() {
  HtmlDocument first("<h1 class=\"title\">Playtime</h1>");
  // This element is taken before either move. It has to stay valid and equal to what the new owner
  // finds, so the parsed tree must change hands without being rebuilt or relocated.
  const HtmlElement title = first.find("h1", "title");
  HtmlDocument moved(std::move(first));
  QCOMPARE(title.text(), QString("Playtime"));
  QCOMPARE(moved.find("h1"), title);

  HtmlDocument other("<p>other</p>");
  // Move assignment onto a document that already holds a page is a separate case: the old page
  // gives way while title keeps pointing into the one moved in.
  other = std::move(moved);
  QCOMPARE(title.text(), QString("Playtime"));
  QCOMPARE(other.find("h1"), title);

  // Moved-from documents answer like empty ones.
  QVERIFY(first.root().isNull());
  QVERIFY(first.find("h1").isNull());
  QVERIFY(moved.findAll("").isEmpty());
}

void TstHtml::sourceBufferMayBeFreedAfterParsing() {
  // gumbo keeps pointers into the source; unknown tag names are read there.
  auto *buffer = new char[64];
  std::strcpy(buffer, "<fiche-film class=\"a\">Z</fiche-film>");
  // fromRawData() wraps the buffer without copying it, so the document has to secure its own bytes
  // before the buffer goes away.
  HtmlDocument doc(QByteArray::fromRawData(buffer, int(std::strlen(buffer))));
  // Overwriting before the delete makes a leftover pointer read a run of q instead of text that
  // happens to be intact.
  std::memset(buffer, 'q', 63);
  delete[] buffer;
  QCOMPARE(doc.find("fiche-film", "a").tag(), QString("fiche-film"));
}

void TstHtml::brokenPages_data() {
  QTest::addColumn<QByteArray>("html");
  QTest::addColumn<QString>("paragraph");  // text of the first <p>; null when none survives

  QTest::newRow("empty") << QByteArray() << QString();
  QTest::newRow("truncated tag") << QByteArray("<p>ok</p><div class=\"ui spe") << "ok";
  // The quote is never closed, so the input ends inside the tag and the whole p is dropped.
  QTest::newRow("truncated attribute value") << QByteArray("<p title='a>b") << QString();
  // The second p closes the first one, which keeps "un" and the bold "deux"; "trois" belongs to
  // the second.
  QTest::newRow("unclosed elements") << QByteArray("<div class=a><p>un<b>deux<p>trois") << "undeux";
  // The leading end tags arrive before there is a body and are ignored. Inside a body, a stray
  // </p> would create an empty paragraph, and that one would be found first.
  QTest::newRow("stray end tags") << QByteArray("</div></p><p>x</span></table>") << "x";
  static const char kNulAndInvalid[] = "<p>a\0b\xff\xfe\xc3</p>";
  // The explicit size carries the bytes past the embedded NUL. The NUL disappears from the text,
  // and each of the three invalid bytes turns into one U+FFFD.
  QTest::newRow("nul and invalid utf-8") << QByteArray(kNulAndInvalid, sizeof kNulAndInvalid - 1)
                                         << QString::fromUtf8("ab\ufffd\ufffd\ufffd");
  QTest::newRow("only a comment opener") << QByteArray("<!--") << QString();
  // A walk that recursed once per level would need 20000 nested calls here.
  QTest::newRow("deep nesting") << QByteArray("<div>").repeated(20000) + "<p>fond"
                                << "fond";
  QTest::newRow("unclosed formatting")
      << QByteArray("<p>") + QByteArray("<b><i>x").repeated(300) << QString("x").repeated(300);
  QByteArray garbage(64 * 1024, '\0');
  // The fixed seed repeats the same bytes on every run. That no p turns up is a result for these
  // bytes, so check it again if the seed or the size changes.
  QRandomGenerator random(20240611);
  for (char &c : garbage) c = char(random.bounded(256));
  QTest::newRow("binary garbage") << garbage << QString();
  QTest::newRow("garbage angle brackets")
      << QByteArray("<<<p>>><</<div class=\"\"\"><=<a href=>>").repeated(500) << ">><<=><<";
}

void TstHtml::brokenPages() {
  QFETCH(QByteArray, html);
  QFETCH(QString, paragraph);

  HtmlDocument doc(html);
  // The parser builds html and body even for empty input, so these two checks hold for every row.
  QCOMPARE(doc.root().tag(), QString("html"));
  QVERIFY(!doc.find("body").isNull());
  // Everything a query can reach answers sanely.
  for (const HtmlElement &element : doc.findAll("")) {
    QVERIFY(!element.tag().isEmpty());
    QVERIFY(!element.parent().isNull() || element == doc.root());
  }
  // Guards against text being collected twice: decoding may shrink the source but is not expected
  // to lengthen it.
  QVERIFY(doc.root().text().size() <= html.size());
  const HtmlElement p = doc.find("p");
  // Nullness is compared on its own because Qt treats a null and an empty string as equal, so the
  // text comparison alone would accept an empty p where none should exist.
  QCOMPARE(p.isNull(), paragraph.isNull());
  QCOMPARE(p.text(), paragraph);
}

// Runs the tests without creating an application object.
QTEST_APPLESS_MAIN(TstHtml)
#include "tst_html.moc"
