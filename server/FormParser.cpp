/*
 * Turns a request body into a `Form` of text fields and files, or into a JSON document, and gives
 * up at the first irregularity. `parseForm` picks the form reader by media type; a reader hands
 * back its `Form` only once the last pair or the closing delimiter is reached, otherwise nothing,
 * with a message in `erreur`. Every name goes through `nomLibre`, which records in `noms` where
 * the entry is about to be stored; `Form::value` and `Form::file` find it by that number. No state
 * is kept between calls.
 */
#include "server/FormParser.h"

#include <QHash>
#include <QJsonParseError>
#include "core/JsonStrict.h"

#include <cstring>

namespace Server {

namespace {

// `erreur` may be null when the caller wants no message. The constant false lets a bool function
// refuse in one statement; the optional-returning readers ignore it and return nullopt themselves.
bool fail(QString *erreur, const QString &text) {
  if (erreur) *erreur = text;
  return false;
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Valid UTF-8 is exactly what survives a round trip through QString.
std::optional<QString> utf8(const QByteArray &bytes) {
  // Bytes that are not UTF-8 become U+FFFD here, which encodes back to EF BF BD: the comparison
  // then differs and the text is refused.
  QString s = QString::fromUtf8(bytes);
  if (s.toUtf8() != bytes) return std::nullopt;
  return s;
}

// Percent and plus decoding of one name or value. The bytes are gathered first and checked as
// UTF-8 only at the end, since one character may span several escapes: "%C3%A9" is a single "é".
std::optional<QString> decodeComponent(const QByteArray &in) {
  // Most components are plain ASCII with nothing to decode: no copy, no round trip.
  bool simple = true;
  // The cast matters where char is signed: a byte from 0x80 up would be negative and pass for
  // ASCII, skipping the UTF-8 check.
  for (const char c : in) simple = simple && c != '%' && c != '+' && uchar(c) < 0x80;
  if (simple) return QString::fromLatin1(in);
  QByteArray out;
  out.reserve(in.size());
  for (int i = 0; i < in.size(); ++i) {
    const char c = in.at(i);
    if (c == '+') {
      out.append(' ');
    } else if (c == '%') {
      // A missing digit counts as a bad one, so "%4" at the end of the input is refused without
      // reading past it. "%41" gives 4 * 16 + 1 = 65, "A".
      const int hi = i + 1 < in.size() ? hexValue(in.at(i + 1)) : -1;
      const int lo = i + 2 < in.size() ? hexValue(in.at(i + 2)) : -1;
      if (hi < 0 || lo < 0) return std::nullopt;
      out.append(char(hi * 16 + lo));
      i += 2;
    } else {
      out.append(c);
    }
  }
  return utf8(out);
}

bool isSpace(char c) { return c == ' ' || c == '\t'; }

// "type; key=value; key="quoted value"" → the type and the parameters (keys
// lower-case). Backslashes in quoted values are kept as they are (the form
// of browsers and curl); a name seen twice, or a stray character, fails.
struct HeaderValue {
  QByteArray type;
  QHash<QByteArray, QByteArray> params;
};
std::optional<HeaderValue> parseHeaderValue(const QByteArray &v) {
  HeaderValue out;
  int i = 0;
  const int n = v.size();
  while (i < n && v.at(i) != ';') ++i;
  out.type = v.left(i).trimmed().toLower();
  while (i < n) {
    // After the type or a parameter only ";" may follow. This is what refuses `name="a"b`, and
    // also `name="a\"b"`, whose value ends at the quote after the backslash.
    if (v.at(i) != ';') return std::nullopt;
    ++i;
    while (i < n && isSpace(v.at(i))) ++i;
    if (i == n) break;  // a trailing ";" is harmless
    const int keyStart = i;
    while (i < n && v.at(i) != '=' && v.at(i) != ';') ++i;
    if (i == n || v.at(i) != '=') return std::nullopt;
    const QByteArray key = v.mid(keyStart, i - keyStart).trimmed().toLower();
    ++i;
    QByteArray value;
    if (i < n && v.at(i) == '"') {
      // The search for the closing quote steps over any ";" in the value, so a file name may
      // contain one.
      const int close = v.indexOf('"', i + 1);
      if (close < 0) return std::nullopt;
      value = v.mid(i + 1, close - i - 1);
      i = close + 1;
    } else {
      const int start = i;
      while (i < n && v.at(i) != ';' && !isSpace(v.at(i))) ++i;
      value = v.mid(start, i - start);
    }
    while (i < n && isSpace(v.at(i))) ++i;
    // Keys are already lower-case here: "Name" and "name" are the same parameter twice.
    if (key.isEmpty() || out.params.contains(key)) return std::nullopt;
    out.params.insert(key, value);
  }
  return out;
}

// The "no name twice" rule, one look-up a name.
bool nomLibre(Form &form, const QString &name, int code) {
  const auto it = form.noms.find(name);
  if (it != form.noms.end()) return false;
  form.noms.insert(name, code);
  return true;
}

bool addField(Form &form, const QString &name, const QString &value, QString *erreur) {
  // The size before the append is the index the field will get, so the name must be recorded
  // before the field is added.
  if (!nomLibre(form, name, form.fields.size()))
    return fail(erreur, QStringLiteral("champ « %1 » en double").arg(name));
  form.fields.append({name, value});
  return true;
}

}  // namespace

std::optional<QString> Form::value(const QString &name) const {
  // An unknown name gives -1 and a file's name a negative number as well: both fail the range
  // test, and a file is never returned as text.
  const int i = noms.value(name, -1);
  if (i >= 0 && i < fields.size()) return fields.at(i).second;
  return std::nullopt;
}

const FilePart *Form::file(const QString &name) const {
  // Undoes the -1 - index coding: -1 is file 0, -2 is file 1. A field's number, or the default 0
  // of an unknown name, comes out negative and finds nothing.
  const int i = -1 - noms.value(name, 0);
  if (i >= 0 && i < files.size()) return &files.at(i);
  return nullptr;
}

QByteArray mediaType(const QByteArray &contentType) {
  const int semi = contentType.indexOf(';');
  return (semi < 0 ? contentType : contentType.left(semi)).trimmed().toLower();
}

std::optional<Form> parseUrlEncoded(const QByteArray &body, QString *erreur, int maxChamps) {
  Form form;
  if (body.isEmpty()) return form;
  const char *const data = body.constData();
  const int n = body.size();
  int start = 0;
  for (;;) {
    const char *amp = static_cast<const char *>(std::memchr(data + start, '&', size_t(n - start)));
    const int end = amp ? int(amp - data) : n;
    // Tested before the next pair is decoded: with a cap of 1000, the 1001st pair is refused.
    if (form.fields.size() >= maxChamps) {
      fail(erreur, QStringLiteral("formulaire : trop de champs"));
      return std::nullopt;
    }
    const char *eqp =
        static_cast<const char *>(std::memchr(data + start, '=', size_t(end - start)));
    const int eq = eqp ? int(eqp - data) : -1;
    // Refuses a pair without "=" (-1) or with nothing before it. An empty pair, as in "a=1&&b=2"
    // or after a final "&", has no "=" and is refused too. "a=" is an empty value, and "a=b=c"
    // gives "b=c".
    if (eq <= start) {
      fail(erreur, QStringLiteral("formulaire mal formé"));
      return std::nullopt;
    }
    // `fromRawData` only views the body, without a copy; `decodeComponent` returns text of its
    // own, so the `Form` does not depend on `body` staying alive.
    const std::optional<QString> name =
        decodeComponent(QByteArray::fromRawData(data + start, eq - start));
    const std::optional<QString> value =
        decodeComponent(QByteArray::fromRawData(data + eq + 1, end - eq - 1));
    if (!name || !value || name->isEmpty()) {
      fail(erreur, QStringLiteral("formulaire mal encodé"));
      return std::nullopt;
    }
    if (!addField(form, *name, *value, erreur)) return std::nullopt;
    if (!amp) return form;
    start = end + 1;
  }
}

std::optional<Form> parseMultipart(const QByteArray &body, const QByteArray &contentType,
                                   QString *erreur) {
  const std::optional<HeaderValue> ct = parseHeaderValue(contentType);
  const QByteArray boundary = ct ? ct->params.value("boundary") : QByteArray();
  // 70 characters is the longest boundary the multipart standard allows. A missing parameter or an
  // unreadable header also ends up here, as an empty boundary.
  if (boundary.isEmpty() || boundary.size() > 70) {
    fail(erreur, QStringLiteral("multipart sans délimiteur valable"));
    return std::nullopt;
  }
  const QByteArray delimiter = "--" + boundary;
  const QByteArray nextDelimiter = "\r\n" + delimiter;

  int pos;
  if (body.startsWith(delimiter)) {
    pos = 0;
  } else {
    pos = body.indexOf(nextDelimiter);
    if (pos < 0) {
      fail(erreur, QStringLiteral("multipart sans délimiteur"));
      return std::nullopt;
    }
    // `pos` must point at the "--" of a delimiter at each turn of the loop, so the CR LF before it
    // is skipped. Whatever precedes the first delimiter is ignored.
    pos += 2;
  }

  Form form;
  int parts = 0;
  for (;;) {
    int i = pos + delimiter.size();
    if (body.mid(i, 2) == "--") return form;  // closing delimiter; the epilogue is ignored
    while (i < body.size() && isSpace(body.at(i))) ++i;
    // `mid` past the end gives fewer bytes, so a body cut short fails this test and leaves the
    // loop as truncated. So does a line that merely begins like the delimiter.
    if (body.mid(i, 2) != "\r\n") break;
    i += 2;
    if (++parts > kMaxParties) {
      fail(erreur, QStringLiteral("multipart : trop de parties"));
      return std::nullopt;
    }

    int contentStart;
    QByteArray headerBlock;
    // A blank line at once means a part without headers: without this case the search below would
    // run into the content. Such a part is then refused for want of a disposition.
    if (body.mid(i, 2) == "\r\n") {
      contentStart = i + 2;
    } else {
      const int end = body.indexOf("\r\n\r\n", i);
      if (end < 0) break;
      headerBlock = body.mid(i, end - i);
      contentStart = end + 4;
    }
    // The CR LF before a delimiter belongs to the delimiter, not to the content: a file keeps its
    // exact bytes.
    const int next = body.indexOf(nextDelimiter, contentStart);
    if (next < 0) break;

    std::optional<HeaderValue> disposition;
    QByteArray partType;
    bool headersOk = true;
    const QList<QByteArray> lines =
        headerBlock.isEmpty() ? QList<QByteArray>() : headerBlock.split('\n');
    for (const QByteArray &line : lines) {
      const QByteArray l = line.endsWith('\r') ? line.chopped(1) : line;
      const int colon = l.indexOf(':');
      // A line starting with a blank would continue the previous header; that folding is refused.
      // The test on `colon` comes first, so `l` is not empty when its first character is read.
      if (colon <= 0 || isSpace(l.at(0))) {
        headersOk = false;
        break;
      }
      const QByteArray name = l.left(colon).trimmed().toLower();
      const QByteArray value = l.mid(colon + 1).trimmed();
      if (name == "content-disposition") {
        if (disposition) headersOk = false;
        disposition = parseHeaderValue(value);
        if (!disposition) headersOk = false;
      } else if (name == "content-type") {
        partType = value;
      }
    }
    // "filename*", the encoded form of a file name, is refused rather than ignored: the part would
    // otherwise pass for a text field.
    if (!headersOk || !disposition || disposition->type != "form-data" ||
        !disposition->params.contains("name") || disposition->params.contains("filename*")) {
      fail(erreur, QStringLiteral("multipart : en-têtes de partie invalides"));
      return std::nullopt;
    }
    const std::optional<QString> name = utf8(disposition->params.value("name"));
    const QByteArray content = body.mid(contentStart, next - contentStart);
    if (!name || name->isEmpty()) {
      fail(erreur, QStringLiteral("multipart : nom de partie invalide"));
      return std::nullopt;
    }
    // The presence of the parameter decides, not its value: `filename=""` still makes a file, with
    // an empty name.
    if (disposition->params.contains("filename")) {
      const std::optional<QString> fileName = utf8(disposition->params.value("filename"));
      // Negative numbers mark files: -1 for the first, -2 for the second. Fields and files share
      // `noms`, so a file cannot take the name of a field either.
      if (!fileName || !nomLibre(form, *name, -1 - form.files.size())) {
        fail(erreur, QStringLiteral("multipart : partie fichier invalide"));
        return std::nullopt;
      }
      form.files.append({*name, *fileName, partType, content});
    } else {
      // The content is taken as it is: "+" and "%" have no special meaning in multipart text.
      const std::optional<QString> value = utf8(content);
      if (!value) {
        fail(erreur, QStringLiteral("multipart : texte non UTF-8"));
        return std::nullopt;
      }
      if (!addField(form, *name, *value, erreur)) return std::nullopt;
    }
    pos = next + 2;
  }
  fail(erreur, QStringLiteral("multipart tronqué"));
  return std::nullopt;
}

std::optional<QJsonDocument> parseJson(const QByteArray &body, QString *erreur) {
  // Depth outside strings; a broken string or bracket is left to the parser.
  int profondeur = 0;
  // Brackets inside a string do not nest, so they must not count; a backslash skips the next
  // character, so that an escaped quote does not end the string.
  bool chaine = false;
  for (const char *p = body.constData(), *end = p + body.size(); p < end; ++p) {
    const char c = *p;
    if (chaine) {
      if (c == '\\')
        ++p;
      else if (c == '"')
        chaine = false;
    } else if (c == '"') {
      chaine = true;
    } else if (c == '[' || c == '{') {
      // With the limit at 32, the 33rd level still open is refused; arrays side by side do not add
      // up.
      if (++profondeur > kMaxProfondeurJson) {
        fail(erreur, QStringLiteral("JSON trop imbriqué"));
        return std::nullopt;
      }
    } else if (c == ']' || c == '}') {
      --profondeur;
    }
  }
  std::optional<QJsonDocument> doc = JsonStrict::lire(body, nullptr);
  if (!doc) fail(erreur, QStringLiteral("JSON illisible"));
  return doc;
}

std::optional<Form> parseForm(const QByteArray &body, const QByteArray &contentType,
                              QString *erreur) {
  const QByteArray type = mediaType(contentType);
  if (type == "application/x-www-form-urlencoded") return parseUrlEncoded(body, erreur);
  // The whole header is passed on, not `type`: the boundary is one of its parameters, and its case
  // matters.
  if (type == "multipart/form-data") return parseMultipart(body, contentType, erreur);
  if (type.isEmpty() && body.isEmpty()) return Form{};
  fail(erreur, QStringLiteral("type de contenu non pris en charge"));
  return std::nullopt;
}

}  // namespace Server
