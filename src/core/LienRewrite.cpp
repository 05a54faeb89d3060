/*
 * Applies the substitution table to link addresses and tests whether an address is http or https
 * with a host.
 */
#include "core/LienRewrite.h"

#include "core/Settings.h"

namespace LienRewrite {

QString reecrire(const QString &url, const Regles &regles) {
  QString out = url;
  // Order counts: with a→b then b→c, "a" ends as "c".
  for (const auto &regle : regles)
    if (!regle.first.isEmpty()) out.replace(regle.first, regle.second);
  return out;
}

QString reecrire(const QString &url) { return reecrire(url, Settings::current()->linkRewrite); }

bool ouvrable(const QUrl &url) {
  const QString scheme = url.scheme().toLower();
  return url.isValid() && !url.host().isEmpty() &&
         (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

}  // namespace LienRewrite
