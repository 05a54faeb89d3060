/*
 * Turns text into plain ASCII with ICU, or by canonical decomposition when ICU gives no
 * transliterator. The compiled rules live in one prototype for the process, from which each thread
 * that needs them takes its own clone. keepAscii comes last on both routes and drops what is left
 * above 0x7F.
 */
#include "net/Transliteration.h"

#include <unicode/translit.h>
#include <unicode/unistr.h>
#include <unicode/utypes.h>

#include <memory>
#include <mutex>

namespace {

bool isAscii(const QString &text) {
  for (const QChar c : text) {
    if (c.unicode() > 0x7F) return false;
  }
  return true;
}

QString keepAscii(const QString &text) {
  QString result;
  result.reserve(text.size());
  for (const QChar c : text) {
    if (c.unicode() <= 0x7F) result.append(c);
  }
  return result;
}

// Built once; the rules are compiled at creation, which is the costly part.
const icu::Transliterator *prototype() {
  static std::once_flag once;
  static std::unique_ptr<icu::Transliterator> instance;
  // Runs once even if the creation fails: instance then stays null for the whole process and
  // toAscii uses its fallback.
  std::call_once(once, [] {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Transliterator> created(icu::Transliterator::createInstance(
        icu::UnicodeString::fromUTF8("Any-Latin; Latin-ASCII"), UTRANS_FORWARD, status));
    if (U_SUCCESS(status)) instance = std::move(created);
  });
  return instance.get();
}

std::mutex cloneMutex;

// A transliterator is not safe to share between threads, so each thread
// transliterates with its own clone of the prototype.
icu::Transliterator *threadTransliterator() {
  thread_local std::unique_ptr<icu::Transliterator> clone;
  // Remembers the attempt, not its success, so a thread without a clone does not try again at
  // every call.
  thread_local bool tried = false;
  if (!tried) {
    tried = true;
    if (const icu::Transliterator *source = prototype()) {
      std::lock_guard<std::mutex> lock(cloneMutex);
      clone.reset(source->clone());
    }
  }
  return clone.get();
}

}  // namespace

namespace Transliteration {

QString toAscii(const QString &text) {
  if (isAscii(text)) return text;
  icu::Transliterator *transliterator = threadTransliterator();
  if (!transliterator) return decomposeToAscii(text);
  // The length is in UTF-16 units, as in QString, and ICU works on its own copy of the text.
  icu::UnicodeString buffer(reinterpret_cast<const char16_t *>(text.utf16()), text.size());
  transliterator->transliterate(buffer);
  return keepAscii(QString(reinterpret_cast<const QChar *>(buffer.getBuffer()), buffer.length()));
}

QString decomposeToAscii(const QString &text) {
  return keepAscii(text.normalized(QString::NormalizationForm_D));
}

}  // namespace Transliteration
