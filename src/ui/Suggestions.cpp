/*
 * Drives the strip of close matches from the text of the search progress messages. suivreRecherche
 * clears it or asks for suggestions, chercher fetches them off the main thread, and afficher turns
 * them into buttons. A click emits choisie, whose handler in installer fills the window's search
 * fields and launches the search. The counter demande_ ties each answer to its request, so that a
 * late one cannot show under a newer search.
 */
#include "ui/Suggestions.h"

#include "core/Criteres.h"
#include "core/FilmRecord.h"
#include "core/ProgressMessages.h"
#include "remote/DbMysqlFilms.h"
#include "ui/Accessible.h"
#include "ui/HorsFil.h"
#include "ui/Layouts.h"
#include "ui/MainWindow.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

const QString kNom = QStringLiteral("suggestionsRecherche");
constexpr int kMaxAffichees = 5;

bool suggerable(const QString &critere) {
  return critere == Critere::Titre || critere == Critere::Acteur || critere == Critere::Directeur;
}

}  // namespace

gSuggestions::gSuggestions(QWidget *parent) : QWidget(parent) {
  setObjectName(kNom);
  ligne_ = new QHBoxLayout(this);
  ligne_->setObjectName(QStringLiteral("ligneSuggestions"));
  ligne_->setContentsMargins(10, 4, 10, 4);
  ligne_->setSpacing(8);
  hide();
}

void gSuggestions::effacer() {
  // Outdates the requests still running: their answers carry the old number and are ignored on
  // arrival.
  ++demande_;
  hide();
  deleteChildrenOfLayout(ligne_);
}

void gSuggestions::chercher(const QString &critere, const QString &saisie) {
  effacer();
  if (!suggerable(critere) || saisie.trimmed().isEmpty()) return;
  // Read after effacer has raised it. If it went from 3 to 4, this request keeps 4; another search
  // makes it 5, and the answer marked 4 is dropped.
  const quint64 demande = demande_;
  // The first lambda runs on a worker and holds only copies of the strings; widgets are touched in
  // the second one alone.
  HorsFil::lancer<QStringList>(
      this, [critere, saisie] { return DB_MYSQL::dbSuggestions(critere, saisie); },
      [this, demande, critere](const QStringList &textes) {
        if (demande == demande_) afficher(critere, textes);
      });
}

void gSuggestions::afficher(const QString &critere, const QStringList &textes) {
  // Emptied here too, so that a second call replaces the buttons instead of adding to them.
  deleteChildrenOfLayout(ligne_);
  if (textes.isEmpty()) {
    hide();
    return;
  }
  auto *entete = new QLabel(QStringLiteral("Vouliez-vous dire : "));
  entete->setObjectName(QStringLiteral("enteteSuggestions"));
  ligne_->addWidget(entete);
  // mid accepts a shorter list: 3 texts give 3 buttons, 8 give the first 5.
  for (const QString &texte : textes.mid(0, kMaxAffichees)) {
    auto *b = new QPushButton(texte);
    b->setObjectName(QStringLiteral("boutonSuggestion"));
    b->setCursor(Qt::PointingHandCursor);
    b->setFlat(true);
    b->setAccessibleName(texte);
    b->setAccessibleDescription(QStringLiteral("Rechercher ") + texte);
    b->setToolTip(QStringLiteral("Rechercher « ") + texte + QStringLiteral(" »"));
    // Criterion and text are captured by value because the click comes long after this call has
    // returned.
    connect(b, &QPushButton::clicked, this,
            [this, critere, texte] { emit choisie(critere, texte); });
    ligne_->addWidget(b);
  }
  ligne_->addStretch();
  show();
}

namespace Suggestions {

gSuggestions *bandeau(MainWindow *main) {
  return main ? main->findChild<gSuggestions *>(kNom) : nullptr;
}

namespace {

// Above the grid of the film page; a click runs the search as if typed.
gSuggestions *installer(MainWindow *main) {
  // Reusing the strip also keeps a single choisie connection; a second one would launch the search
  // twice per click.
  if (gSuggestions *b = bandeau(main)) return b;
  auto *page = main->findChild<QVBoxLayout *>(QStringLiteral("layoutFilms"));
  if (!page) return nullptr;
  auto *b = new gSuggestions;
  // Insertion in the page's layout gives the strip its parent, which lets bandeau find it by name
  // later and Qt delete it with the page.
  page->insertWidget(0, b);
  QObject::connect(b, &gSuggestions::choisie, main, [main, b](const QString &c, const QString &t) {
    if (!main->critere || !main->saisie) return;
    // The criterion first: changing it empties the field.
    main->critere->setCurrentText(c);
    main->saisie->setText(t);
    b->effacer();
    main->requeteThread();
  });
  return b;
}

}  // namespace

void suivreRecherche(MainWindow *main, const NavigationItem &recherche, const QString &message) {
  if (!main) return;
  if (message.contains(QLatin1String("start"))) {
    // Looks the strip up without creating it: a search that starts has nothing to show yet.
    if (gSuggestions *b = bandeau(main)) b->effacer();
    return;
  }
  // Three conditions must hold: the message reports a film count, that count is 0, and the
  // criterion can have suggestions. A count of 3 leaves the page untouched.
  if (!message.contains(QStringLiteral("Film(s) Trouvé(s)")) ||
      ProgressMessages::nombre(message, 0) != 0 || !suggerable(recherche.critere))
    return;
  if (gSuggestions *b = installer(main)) b->chercher(recherche.critere, recherche.saisie);
}

}  // namespace Suggestions
