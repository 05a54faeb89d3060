#pragma once
// "Vouliez-vous dire : …": when a title, actor or director search of the
// catalogue finds nothing, a strip above the film grid offers the server's
// close matches, each a button that runs that search. A server without
// suggestions leaves the page as it was.

#include <QStringList>
#include <QWidget>

class QHBoxLayout;
class MainWindow;
struct NavigationItem;

class gSuggestions : public QWidget {
  Q_OBJECT
 public:
  explicit gSuggestions(QWidget *parent = nullptr);

  // A new search: the strip goes, and an answer still on its way is dropped.
  void effacer();
  // A search that found nothing: asks for close texts off the main thread.
  void chercher(const QString &critere, const QString &saisie);
  // Shows the texts as buttons (at most five); none hides the strip.
  void afficher(const QString &critere, const QStringList &textes);

 signals:
  void choisie(const QString &critere, const QString &texte);

 private:
  QHBoxLayout *ligne_;
  quint64 demande_ = 0;
};

namespace Suggestions {

// Follows the progress of a catalogue search of the window (the query
// worker's messages): a new search clears the strip, a count of 0 for a
// title, actor or director search asks for suggestions. The strip is put
// above the grid the first time it is needed.
void suivreRecherche(MainWindow *main, const NavigationItem &recherche, const QString &message);

// The strip when it exists.
gSuggestions *bandeau(MainWindow *main);

}  // namespace Suggestions
