#pragma once
// The link address substitution table applied when a link is opened, and the
// check of what may be handed to the system browser.

#include <QPair>
#include <QString>
#include <QUrl>
#include <QVector>

namespace LienRewrite {

using Regles = QVector<QPair<QString, QString>>;

// Each rule replaces every occurrence of its search text in the output of the
// rule before it; a rule with an empty search text is skipped.
QString reecrire(const QString &url, const Regles &regles);

// The same with the table of the settings in force.
QString reecrire(const QString &url);

// Only web addresses go to the browser: a stored link is outside input, and
// another scheme (file:, javascript:, a custom handler) could run something.
bool ouvrable(const QUrl &url);

}  // namespace LienRewrite
