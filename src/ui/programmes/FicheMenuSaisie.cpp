// The widget side of the programme commands: the typed texts of the editing
// page and the box of an empty save.

#include "core/Globals.h"
#include "services/Services.h"
#include "ui/MainWindow.h"
#include "ui/Tabs.h"
#include "ui/UiGlobals.h"
#include "ui/programmes/FicheMenu.h"

#include <QIcon>
#include <QLineEdit>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QTextEdit>

namespace Programmes {

void garderDatasFicheMenu() {
  // Only the page in the tab widget: a page taken out by its close label is
  // kept until the next one opens, and holds older texts.
  QWidget *page = Globals::myMain ? Tabs::pagePresente(QStringLiteral("maFiche")) : nullptr;
  if (!page) return;
  auto *titre = page->findChild<QLineEdit *>(QStringLiteral("titreProgramme"));
  auto *description = page->findChild<QTextEdit *>(QStringLiteral("descriptionProgramme"));
  if (!titre || !description) return;
  Globals::ficheMenu.titreAuProgramme = titre->text();
  Globals::ficheMenu.descriptionAuProgramme = description->toPlainText();
}

void avertirFicheVide() {
  QMessageBox box(Globals::myMain);
  box.setObjectName(QStringLiteral("ficheVide"));
  box.setWindowTitle(QStringLiteral("Enregistrer et Soumettre"));
  box.setWindowIcon(QIcon(getImage(QStringLiteral("images/peloche_en_carre.ico"))));
  box.setIconPixmap(QPixmap(getImage(QStringLiteral("images/tarvelreduit.png"))));
  box.setText(QStringLiteral("La nouvelle fiche est vide "));
  QPushButton *ok = box.addButton(QStringLiteral("Ok"), QMessageBox::AcceptRole);
  box.setDefaultButton(ok);
  box.exec();
}

}  // namespace Programmes
