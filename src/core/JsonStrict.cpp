/*
 * Scans the raw bytes for a repeated key, following only strings and brackets, and hands the text
 * to Qt's parser once that scan has found none. Syntax is left to the parser, so the scan just has
 * to stay within bounds on malformed input.
 */
#include "core/JsonStrict.h"

#include <QJsonArray>
#include <QSet>

#include <vector>

namespace JsonStrict {

namespace {
bool blanc(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
}  // namespace

bool cleRepetee(const QByteArray &texte) {
  // One entry per open bracket: the keys seen so far for an object, none for
  // an array.
  std::vector<QSet<QString>> cles;
  // Runs in step with cles: true where the open bracket is an object.
  std::vector<bool> objet;
  const char *p = texte.constData();
  const char *const end = p + texte.size();
  while (p < end) {
    const char c = *p;
    if (c == '"') {
      const char *const debut = p++;
      bool echappe = false;
      while (p < end && *p != '"') {
        if (*p == '\\') {
          echappe = true;
          // Steps over the escaped character, so that \" does not end the string.
          ++p;
        }
        ++p;
      }
      if (p >= end) return false;
      const char *const fin = ++p;  // past the closing quote
      if (objet.empty() || !objet.back()) continue;
      const char *q = p;
      while (q < end && blanc(*q)) ++q;
      // Inside an object, only a string followed by a colon is a key; any other is a value.
      if (q == end || *q != ':') continue;
      QString cle;
      if (!echappe) {
        // debut is on the opening quote and fin past the closing one: "ab" spans 4 bytes, so the
        // key is 2 long.
        cle = QString::fromUtf8(debut + 1, int(fin - debut - 2));
      } else {
        // A lone string in an array holds no key: safe to hand to Qt.
        const QJsonDocument d = QJsonDocument::fromJson(
            QByteArray("[") + QByteArray(debut, int(fin - debut)) + QByteArray("]"));
        cle = d.array().at(0).toString();
      }
      QSet<QString> &vues = cles.back();
      if (vues.contains(cle)) return true;
      vues.insert(cle);
      continue;
    }
    if (c == '{' || c == '[') {
      cles.emplace_back();
      objet.push_back(c == '{');
    } else if ((c == '}' || c == ']') && !objet.empty()) {
      // A closing bracket with nothing open is ignored, since pop_back on an empty vector is
      // undefined.
      cles.pop_back();
      objet.pop_back();
    }
    ++p;
  }
  return false;
}

std::optional<QJsonDocument> lire(const QByteArray &texte, QString *erreur) {
  if (cleRepetee(texte)) {
    if (erreur) *erreur = QStringLiteral("clé répétée dans un objet");
    return std::nullopt;
  }
  QJsonParseError pe;
  QJsonDocument doc = QJsonDocument::fromJson(texte, &pe);
  if (pe.error != QJsonParseError::NoError) {
    if (erreur) *erreur = QStringLiteral("%1 (position %2)").arg(pe.errorString()).arg(pe.offset);
    return std::nullopt;
  }
  return doc;
}

}  // namespace JsonStrict
