/*
 * Shows the user's programmes in a sortable table with buttons to view, edit and delete each one,
 * and connects the page functions to the hooks used by the menu commands. A row carries only the
 * summary in LigneFiche, so viewing and editing read the full programme from the server again by
 * its id. Viewing leaves Globals::ficheMenu in place, whereas editing replaces it. The buttons
 * hold a copy of their row's data and never a row number, since sorting changes the numbers.
 */
#include "ui/programmes/GTables.h"

#include "core/Globals.h"
#include "core/Reporting.h"
#include "remote/DbMysqlEchanges.h"
#include "scraping/Affiches.h"
#include "services/Services.h"
#include "ui/Accessible.h"
#include "ui/Tabs.h"
#include "ui/programmes/GProgramme.h"

#include <QFrame>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>

#include <exception>

namespace {

const QString kOui = QStringLiteral("Oui");
// The role under which the date cell stores the programme's id. It is not displayed, and it moves
// with the cell when the table is sorted.
const int kIdRole = Qt::UserRole;

void info(const QString &message) { Reporting::printInfoMessage(Composant::Main, message); }

QPushButton *bouton(const QString &icone, const char *nom) {
  auto *b = new QPushButton;
  b->setObjectName(QLatin1String(nom));
  b->setIcon(QIcon(getImage(icone)));
  b->setIconSize(QSize(20, 20));
  b->setStyleSheet(QStringLiteral("border:0px"));
  b->setCursor(Qt::PointingHandCursor);
  return b;
}

// The programme with its picture; nothing when it cannot be read.
std::optional<FicheMenu> lire(const QString &id) {
  QVector<FicheMenu> lues = DB_MYSQL::dbReadFicheMenu(QString(), id, QStringLiteral("idFiche"));
  // Finding nothing is not an exception: the callers get an empty optional and leave the current
  // page and record as they are.
  if (lues.isEmpty()) return std::nullopt;
  FicheMenu f = std::move(lues.first());
  // The picture is fetched here because the record has only its file name, and both kinds of page
  // draw from picProgramme.
  f.picProgramme = Movie_Search::getPicDeProgramme(f.fichierImage.value_or(QString())).toImage();
  return f;
}

}  // namespace

gTables::gTables(const QVector<Programmes::LigneFiche> &datas, const QString &typeTable)
    : datas_(datas), typeTable_(typeTable) {
  auto *titre = new QLabel(QStringLiteral(" Mes Fiches Publiées ou en Attente "));
  titre->setObjectName(QStringLiteral("titreTable"));
  titre->setAlignment(Qt::AlignCenter);
  titre->setProperty("class", QStringLiteral("styleTitreTable"));
  addWidget(titre);
  auto *trait = new QFrame;
  trait->setFrameShape(QFrame::HLine);
  trait->setStyleSheet(QStringLiteral("color: black;"));
  trait->setLineWidth(2);
  addWidget(trait);

  // Columns 0, 1 and 3 hold the view, edit and delete buttons; 2, 4 and 5 hold the date, status
  // and title. corbeille() looks for the id in column 2, so moving the date means changing it
  // there too.
  table_ = new QTableWidget(datas_.size(), 6);
  table_->setObjectName(QStringLiteral("tableMesFiches"));
  table_->setHorizontalHeaderLabels({QString(), QString(), QStringLiteral("DATE"), QString(),
                                     QStringLiteral("PUBLIÉE"), QStringLiteral("TITRE")});
  for (auto [col, largeur] : {std::pair{0, 50}, {1, 50}, {2, 100}, {3, 50}, {4, 80}})
    table_->setColumnWidth(col, largeur);
  // The title, in the last column, has no width of its own and takes what the others leave.
  table_->horizontalHeader()->setStretchLastSection(true);
  table_->verticalHeader()->hide();
  table_->setSelectionBehavior(QAbstractItemView::SelectRows);
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);

  for (int r = 0; r < datas_.size(); ++r) {
    // A copy, because the button handlers below capture it and run long after this loop has ended.
    const Programmes::LigneFiche ligne = datas_.at(r);
    auto *date = new QTableWidgetItem(ligne.date);
    date->setData(kIdRole, ligne.idFicheProgramme);
    table_->setItem(r, 2, date);
    auto *statut = new QTableWidgetItem(ligne.statut);
    statut->setTextAlignment(Qt::AlignCenter);
    table_->setItem(r, 4, statut);
    table_->setItem(r, 5, new QTableWidgetItem(ligne.titre));

    QPushButton *voir = bouton(QStringLiteral("images/consulter.png"), "voirFiche");
    // The local button hides the method of the same name inside the handler, hence the gTables::
    // prefix here and on the two others.
    connect(voir, &QPushButton::clicked, this,
            [this, ligne] { gTables::voir(ligne.idFicheProgramme); });
    nommer(voir, QStringLiteral("Consulter la fiche"),
           QStringLiteral("Montre cette fiche de programme"));
    table_->setCellWidget(r, 0, voir);
    QPushButton *editer = bouton(QStringLiteral("images/ecrire.png"), "editerFiche");
    connect(editer, &QPushButton::clicked, this, [this, ligne] { gTables::editer(ligne); });
    nommer(editer, QStringLiteral("Modifier la fiche"),
           QStringLiteral("Ouvre cette fiche de programme en modification"));
    table_->setCellWidget(r, 1, editer);
    QPushButton *corbeille = bouton(QStringLiteral("images/corbeille.ico"), "corbeilleFiche");
    // Queued: the row and its button go away.
    connect(
        corbeille, &QPushButton::clicked, this, [this, ligne] { gTables::corbeille(ligne); },
        Qt::QueuedConnection);
    nommer(corbeille, QStringLiteral("Supprimer la fiche"),
           QStringLiteral("Supprime cette fiche de programme"));
    table_->setCellWidget(r, 3, corbeille);
  }
  // Sorting is switched on only after filling. With it on, setting a cell in the sorted column
  // could move the row, and the next cells would land in another one.
  table_->setSortingEnabled(true);
  addWidget(table_);
}

void gTables::voir(const QString &idFicheProgramme) {
  // The "Ma Fiche" page about to be replaced may hold the editing form.
  Programmes::garderDatasFicheMenu();
  try {
    // The page opened in the "display" kind keeps its own copy, so the programme being written
    // stays in Globals::ficheMenu and can be taken up again.
    if (std::optional<FicheMenu> f = lire(idFicheProgramme))
      displayMaFiche(*f, QStringLiteral("display"), true);
  } catch (const std::exception &e) {
    Reporting::printErreur(QString::fromLocal8Bit(e.what()), QStringLiteral("voir"));
  }
}

void gTables::editer(const Programmes::LigneFiche &ligne) {
  // The status is the one known when the list was loaded. Testing it first avoids reading a
  // programme that cannot be changed; one published since then is caught when it is saved.
  if (ligne.statut == kOui) {
    info(QStringLiteral("Modification impossible pour une fiche publiée"));
    return;
  }
  try {
    // Read into a local first: if the reading throws or finds nothing, the programme being written
    // is still whole.
    std::optional<FicheMenu> f = lire(ligne.idFicheProgramme);
    if (!f) return;
    // What was being written and not saved is dropped.
    Globals::ficheMenu = std::move(*f);
    displayMaFiche(Globals::ficheMenu, QStringLiteral("edit"), true);
  } catch (const std::exception &e) {
    Reporting::printErreur(QString::fromLocal8Bit(e.what()), QStringLiteral("editer"));
  }
}

void gTables::corbeille(const Programmes::LigneFiche &ligne) {
  if (ligne.statut == kOui) {
    info(QStringLiteral("Suppression impossible pour une fiche publiée"));
    return;
  }
  DB_MYSQL::dbDeleteFicheMenu(ligne.idFicheProgramme);
  // Whatever the outcome: the store has reported a failure.
  for (int r = 0; r < table_->rowCount(); ++r) {
    // The row is searched by id because sorting or earlier removals may have moved it. item()
    // returns null for a cell that was never filled, hence the test below.
    QTableWidgetItem *date = table_->item(r, 2);
    if (date && date->data(kIdRole).toString() == ligne.idFicheProgramme) {
      table_->removeRow(r);
      break;
    }
  }
  // Keeps the list in step with the table; removeOne takes out the first row equal in all four
  // fields.
  datas_.removeOne(ligne);
  info(QStringLiteral("Fiche supprimée"));
}

void displayMesFiches(const QVector<Programmes::LigneFiche> &lignes, bool focus) {
  Tabs::ouvrirPage(QStringLiteral("mesFiches"), new gTables(lignes, QStringLiteral("mesFiches")),
                   QStringLiteral("Mes Fiches"), focus);
}

void installerVuesProgrammes() {
  // The leading :: picks the global functions of this program over the hooks of the same names in
  // Programmes. Until this has run the hooks are empty, and the menu commands show no page.
  Programmes::displayAuProgramme = &::displayAuProgramme;
  Programmes::displayMaFiche = &::displayMaFiche;
  Programmes::displayMesFiches = &::displayMesFiches;
}
