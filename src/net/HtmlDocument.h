#pragma once
// Read-only queries over scraped pages. Parsing is gumbo's, so broken
// markup (truncated tags, unclosed elements, garbage bytes) still yields a
// tree; queries on what is not there return null elements, never throw.

#include <QByteArray>
#include <QString>
#include <QVector>

#include <memory>

struct GumboInternalNode;
struct HtmlQuery;

// The class rule of the scrapers: a value with blanks ("ui special cards")
// must be the element's whole class list, same words in the same order; a
// single word ("header") need only be one of its classes. An empty value
// matches anything. The attribute is split on HTML whitespace.
bool classMatches(const QString &classAttribute, const QString &wanted);

// Non-owning handle on an element; valid while its document lives.
// Default-constructed or failed lookups give a null element, on which every
// query answers empty.
class HtmlElement {
 public:
  HtmlElement() = default;

  bool isNull() const { return node_ == nullptr; }
  // Lower-case tag name, also for tags gumbo does not know.
  QString tag() const;
  // Entity-decoded value; empty when missing.
  QString attribute(const QString &name) const;
  bool hasAttribute(const QString &name) const;
  // All descendant text in document order, unstripped (comments left out).
  QString text() const;
  QVector<HtmlElement> children() const;
  // Null for the root element.
  HtmlElement parent() const;

  // Searches the descendants, never this element itself, in document order.
  // An empty tag means any tag.
  HtmlElement find(const QString &tag, const QString &classValue = {}) const;
  QVector<HtmlElement> findAll(const QString &tag, const QString &classValue = {}) const;
  HtmlElement findByAttribute(const QString &tag, const QString &attributeName,
                              const QString &attributeValue) const;
  QVector<HtmlElement> findAllByAttribute(const QString &tag, const QString &attributeName,
                                          const QString &attributeValue) const;

  bool operator==(const HtmlElement &other) const { return node_ == other.node_; }
  bool operator!=(const HtmlElement &other) const { return node_ != other.node_; }

 private:
  friend class HtmlDocument;
  explicit HtmlElement(const GumboInternalNode *node) : node_(node) {}
  static void collect(const GumboInternalNode *from, const HtmlQuery &query, bool firstOnly,
                      QVector<HtmlElement> &out);
  HtmlElement findFirst(const HtmlQuery &query) const;
  QVector<HtmlElement> findEvery(const HtmlQuery &query) const;

  const GumboInternalNode *node_ = nullptr;
};

// Owns a parsed page. Moving it keeps its elements valid; a moved-from
// document answers like an empty one.
class HtmlDocument {
 public:
  // UTF-8 bytes, as received.
  explicit HtmlDocument(const QByteArray &html);
  ~HtmlDocument();
  HtmlDocument(HtmlDocument &&other) noexcept;
  HtmlDocument &operator=(HtmlDocument &&other) noexcept;
  HtmlDocument(const HtmlDocument &) = delete;
  HtmlDocument &operator=(const HtmlDocument &) = delete;

  // The <html> element.
  HtmlElement root() const;

  HtmlElement find(const QString &tag, const QString &classValue = {}) const;
  QVector<HtmlElement> findAll(const QString &tag, const QString &classValue = {}) const;
  HtmlElement findByAttribute(const QString &tag, const QString &attributeName,
                              const QString &attributeValue) const;
  QVector<HtmlElement> findAllByAttribute(const QString &tag, const QString &attributeName,
                                          const QString &attributeValue) const;

 private:
  struct Parsed;
  // The document node itself: searching its descendants covers <html> too.
  HtmlElement top() const;

  std::unique_ptr<Parsed> parsed_;
};
