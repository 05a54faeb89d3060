/*
 * Parses a page with gumbo and answers lookups by tag, class or attribute over its tree.
 * HtmlDocument owns the source bytes and the tree; an HtmlElement only points to a node, so it
 * must not be used after its document is gone. A lookup becomes an HtmlQuery, which collect tests
 * against the descendants of the starting node in document order. An element without a node
 * answers with empty results, so calls can be chained without checking each step.
 */
#include "net/HtmlDocument.h"

#include <gumbo.h>

#include <string_view>
#include <utility>
#include <vector>

namespace {

// Testing single bytes is sound in UTF-8, where every byte of a multi-byte character is 0x80 or
// more. A no-break space therefore counts as part of a word.
bool isHtmlSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

// Next whitespace-separated word of [pos, end); empty once exhausted.
std::string_view nextWord(std::string_view text, size_t &pos) {
  while (pos < text.size() && isHtmlSpace(text[pos])) ++pos;
  const size_t start = pos;
  while (pos < text.size() && !isHtmlSpace(text[pos])) ++pos;
  // With " a  b" and pos 0, the calls return "a" (pos 2), "b" (pos 5), then an empty view, which
  // callers take as the end.
  return text.substr(start, pos - start);
}

bool hasHtmlSpace(std::string_view text) {
  for (char c : text) {
    if (isHtmlSpace(c)) return true;
  }
  return false;
}

// Works on UTF-8 so that queries over a page compare gumbo's bytes as they
// are, without a QString per visited element.
bool classBytesMatch(std::string_view attribute, std::string_view wanted) {
  // No class asked for: everything matches, even an element without the attribute.
  if (wanted.empty()) return true;
  size_t a = 0;
  // A single wanted word may stand anywhere in the list: "big" matches "btn big" but not "bigger".
  if (!hasHtmlSpace(wanted)) {
    for (std::string_view word = nextWord(attribute, a); !word.empty();
         word = nextWord(attribute, a)) {
      if (word == wanted) return true;
    }
    return false;
  }
  // With whitespace in the wanted value, the whole list must have the same words in the same
  // order; only the spacing is free. "a b" matches "a   b", but neither "b a" nor "a b c".
  size_t w = 0;
  for (;;) {
    const std::string_view expected = nextWord(wanted, w);
    const std::string_view actual = nextWord(attribute, a);
    if (expected != actual) return false;
    // The two words are equal here, so an empty one means both lists ended together.
    if (expected.empty()) return true;
  }
}

// gumbo keeps a template node in the same v.element member as an ordinary element, so both can be
// read and walked alike.
bool isElement(const GumboNode *node) {
  return node->type == GUMBO_NODE_ELEMENT || node->type == GUMBO_NODE_TEMPLATE;
}

// Null for text, comments and the like. The node's data is a union, so the type must be checked
// before a member is read.
const GumboVector *childrenOf(const GumboNode *node) {
  if (node->type == GUMBO_NODE_DOCUMENT) return &node->v.document.children;
  if (isElement(node)) return &node->v.element.children;
  return nullptr;
}

// gumbo gives no name for tags it does not know; the source text has it.
// Read by hand: gumbo_tag_from_original_text only asserts its assumptions.
std::string_view unknownTagName(const GumboElement &element) {
  // The view is empty for an element the parser inserted itself; the size test then gives an empty
  // name and also protects source[1].
  const std::string_view source(element.original_tag.data, element.original_tag.length);
  if (source.size() < 2 || source[0] != '<') return {};
  size_t start = source[1] == '/' ? 2 : 1;
  size_t end = start;
  while (end < source.size() && !isHtmlSpace(source[end]) && source[end] != '/' &&
         source[end] != '>') {
    ++end;
  }
  // "<my-tag id=1>" gives "my-tag", in the case the page wrote it.
  return source.substr(start, end - start);
}

// Only A to Z are folded, so the result does not depend on the locale and other UTF-8 bytes must
// be identical.
bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = char(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = char(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// Nothing is copied: the array must outlive the view.
std::string_view view(const QByteArray &bytes) {
  return {bytes.constData(), static_cast<size_t>(bytes.size())};
}

}  // namespace

bool classMatches(const QString &classAttribute, const QString &wanted) {
  // The two temporary arrays live until the end of this full expression, long enough for the views
  // on them.
  return classBytesMatch(view(classAttribute.toUtf8()), view(wanted.toUtf8()));
}

// A lookup, converted once to what gumbo stores so that the walk compares
// enums and bytes only.
struct HtmlQuery {
  // Stays true when the tag name is empty, so such a query accepts every element.
  bool anyTag = true;
  GumboTag tag = GUMBO_TAG_UNKNOWN;
  QByteArray unknownTag;
  QByteArray classValue;
  QByteArray attributeName;
  QByteArray attributeValue;
  // A separate flag, because an empty attributeValue is a real request: the attribute present with
  // an empty value.
  bool byAttribute = false;

  static HtmlQuery byClass(const QString &tagName, const QString &wantedClass) {
    HtmlQuery query;
    query.setTag(tagName);
    query.classValue = wantedClass.toUtf8();
    return query;
  }

  static HtmlQuery byAttributeValue(const QString &tagName, const QString &name,
                                    const QString &value) {
    HtmlQuery query;
    query.setTag(tagName);
    query.byAttribute = true;
    query.attributeName = name.toUtf8();
    query.attributeValue = value.toUtf8();
    return query;
  }

  void setTag(const QString &tagName) {
    if (tagName.isEmpty()) return;
    anyTag = false;
    // The name is kept because gumbo gives all the tags it does not know the same enum value;
    // matches then compares the names themselves.
    unknownTag = tagName.toUtf8();
    tag = gumbo_tag_enum(unknownTag.constData());
  }

  bool matches(const GumboElement &element) const {
    if (!anyTag) {
      if (element.tag != tag) return false;
      if (tag == GUMBO_TAG_UNKNOWN &&
          !equalsIgnoringAsciiCase(unknownTagName(element), view(unknownTag))) {
        return false;
      }
    }
    if (byAttribute) {
      const GumboAttribute *attr =
          gumbo_get_attribute(&element.attributes, attributeName.constData());
      // The whole value must be equal, case included. A missing attribute never matches, even when
      // the wanted value is empty.
      return attr && view(attributeValue) == attr->value;
    }
    if (classValue.isEmpty()) return true;
    const GumboAttribute *attr = gumbo_get_attribute(&element.attributes, "class");
    return classBytesMatch(attr ? std::string_view(attr->value) : std::string_view(),
                           view(classValue));
  }
};

// Appends the matching descendants of `from` to `out`; `from` itself is not tested.
void HtmlElement::collect(const GumboNode *from, const HtmlQuery &query, bool firstOnly,
                          QVector<HtmlElement> &out) {
  if (!from) return;
  // Explicit stack: deeply nested garbage must not exhaust the call stack.
  // Children are pushed in reverse so they pop in document order.
  std::vector<const GumboNode *> stack;
  // Only elements are stacked, which is what allows the loop to read v.element without a check.
  auto pushChildren = [&stack](const GumboNode *node) {
    const GumboVector *children = childrenOf(node);
    if (!children) return;
    // The test comes before the decrement, so the unsigned index goes 2, 1, 0 for three children
    // and the loop is skipped for none.
    for (unsigned i = children->length; i-- > 0;) {
      const auto *child = static_cast<const GumboNode *>(children->data[i]);
      if (isElement(child)) stack.push_back(child);
    }
  };
  pushChildren(from);
  while (!stack.empty()) {
    const GumboNode *node = stack.back();
    stack.pop_back();
    if (query.matches(node->v.element)) {
      out.append(HtmlElement(node));
      if (firstOnly) return;
    }
    // A match is searched too: of two nested divs, both are found, the outer one first.
    pushChildren(node);
  }
}

HtmlElement HtmlElement::findFirst(const HtmlQuery &query) const {
  QVector<HtmlElement> found;
  collect(node_, query, true, found);
  return found.isEmpty() ? HtmlElement() : found.first();
}

QVector<HtmlElement> HtmlElement::findEvery(const HtmlQuery &query) const {
  QVector<HtmlElement> found;
  collect(node_, query, false, found);
  return found;
}

// Lower case in both cases: gumbo's own name for a known tag, the source text lowered for the
// others. Empty for the document node.
QString HtmlElement::tag() const {
  if (!node_ || !isElement(node_)) return {};
  const GumboElement &element = node_->v.element;
  if (element.tag != GUMBO_TAG_UNKNOWN) {
    return QString::fromLatin1(gumbo_normalized_tagname(element.tag));
  }
  const std::string_view name = unknownTagName(element);
  return QString::fromUtf8(name.data(), int(name.size())).toLower();
}

// An absent attribute and an empty one both give an empty string; hasAttribute tells them apart.
QString HtmlElement::attribute(const QString &name) const {
  if (!node_ || !isElement(node_)) return {};
  const GumboAttribute *attr =
      gumbo_get_attribute(&node_->v.element.attributes, name.toUtf8().constData());
  return attr ? QString::fromUtf8(attr->value) : QString();
}

bool HtmlElement::hasAttribute(const QString &name) const {
  if (!node_ || !isElement(node_)) return false;
  return gumbo_get_attribute(&node_->v.element.attributes, name.toUtf8().constData()) != nullptr;
}

// Joins the text of all descendants in document order with no separator: "<p>a</p><p>b</p>" gives
// "ab". The contents of script and style elements are text nodes as well, so they are included.
QString HtmlElement::text() const {
  if (!node_) return {};
  // Gathered as bytes, decoded once.
  QByteArray bytes;
  std::vector<const GumboNode *> stack;
  auto pushChildren = [&stack](const GumboNode *node) {
    const GumboVector *children = childrenOf(node);
    if (!children) return;
    for (unsigned i = children->length; i-- > 0;) {
      // Every child is stacked here, unlike in collect, since the text nodes are what is wanted.
      stack.push_back(static_cast<const GumboNode *>(children->data[i]));
    }
  };
  pushChildren(node_);
  while (!stack.empty()) {
    const GumboNode *node = stack.back();
    stack.pop_back();
    switch (node->type) {
      case GUMBO_NODE_TEXT:
      case GUMBO_NODE_CDATA:
      case GUMBO_NODE_WHITESPACE:
        bytes.append(node->v.text.text);
        break;
      case GUMBO_NODE_ELEMENT:
      case GUMBO_NODE_TEMPLATE:
        pushChildren(node);
        break;
      // Comments add nothing to the text.
      default:
        break;
    }
  }
  return QString::fromUtf8(bytes);
}

// Direct children only, in order; text between them is skipped.
QVector<HtmlElement> HtmlElement::children() const {
  QVector<HtmlElement> result;
  if (!node_) return result;
  const GumboVector *children = childrenOf(node_);
  if (!children) return result;
  for (unsigned i = 0; i < children->length; ++i) {
    const auto *child = static_cast<const GumboNode *>(children->data[i]);
    if (isElement(child)) result.append(HtmlElement(child));
  }
  return result;
}

// The root's parent is the document node, which is not an element, so a climb from parent to
// parent ends there with an empty element.
HtmlElement HtmlElement::parent() const {
  if (!node_ || !node_->parent || !isElement(node_->parent)) return {};
  return HtmlElement(node_->parent);
}

HtmlElement HtmlElement::find(const QString &tag, const QString &classValue) const {
  return findFirst(HtmlQuery::byClass(tag, classValue));
}

QVector<HtmlElement> HtmlElement::findAll(const QString &tag, const QString &classValue) const {
  return findEvery(HtmlQuery::byClass(tag, classValue));
}

HtmlElement HtmlElement::findByAttribute(const QString &tag, const QString &attributeName,
                                         const QString &attributeValue) const {
  return findFirst(HtmlQuery::byAttributeValue(tag, attributeName, attributeValue));
}

QVector<HtmlElement> HtmlElement::findAllByAttribute(const QString &tag,
                                                     const QString &attributeName,
                                                     const QString &attributeValue) const {
  return findEvery(HtmlQuery::byAttributeValue(tag, attributeName, attributeValue));
}

// Held by pointer, so moving an HtmlDocument leaves the bytes and the tree where they are and
// existing elements stay valid.
struct HtmlDocument::Parsed {
  // gumbo's tree points into the source bytes (tag names, original text),
  // so they live exactly as long as the tree.
  QByteArray source;
  GumboOutput *output = nullptr;

  ~Parsed() {
    // Runs before the members are destroyed, so the tree goes before its source. The default
    // options carry the same allocator functions as the copy used for parsing.
    if (output) gumbo_destroy_output(&kGumboDefaultOptions, output);
  }
};

HtmlDocument::HtmlDocument(const QByteArray &html) : parsed_(std::make_unique<Parsed>()) {
  // A deep copy: the caller's array may wrap a buffer it frees (fromRawData).
  parsed_->source = QByteArray(html.constData(), html.size());
  GumboOptions options = kGumboDefaultOptions;
  // Parse errors are never read; recording them costs on garbage pages.
  options.max_errors = 0;
  // Parses the stored copy, not the argument, since the tree keeps pointers into what it was
  // given.
  parsed_->output = gumbo_parse_with_options(&options, parsed_->source.constData(),
                                             static_cast<size_t>(parsed_->source.size()));
}

// Defaulted here, where Parsed is a complete type, as its unique_ptr needs in order to delete it.
HtmlDocument::~HtmlDocument() = default;
HtmlDocument::HtmlDocument(HtmlDocument &&other) noexcept = default;
HtmlDocument &HtmlDocument::operator=(HtmlDocument &&other) noexcept = default;

// The document node, above the root element. Lookups start here so that the html element itself
// can be found; from root() it would be left out. A moved-from document has no parsed_ and gives
// an empty element.
HtmlElement HtmlDocument::top() const {
  if (!parsed_ || !parsed_->output) return {};
  return HtmlElement(parsed_->output->document);
}

HtmlElement HtmlDocument::root() const {
  if (!parsed_ || !parsed_->output) return {};
  return HtmlElement(parsed_->output->root);
}

HtmlElement HtmlDocument::find(const QString &tag, const QString &classValue) const {
  return top().find(tag, classValue);
}

QVector<HtmlElement> HtmlDocument::findAll(const QString &tag, const QString &classValue) const {
  return top().findAll(tag, classValue);
}

HtmlElement HtmlDocument::findByAttribute(const QString &tag, const QString &attributeName,
                                          const QString &attributeValue) const {
  return top().findByAttribute(tag, attributeName, attributeValue);
}

QVector<HtmlElement> HtmlDocument::findAllByAttribute(const QString &tag,
                                                      const QString &attributeName,
                                                      const QString &attributeValue) const {
  return top().findAllByAttribute(tag, attributeName, attributeValue);
}
