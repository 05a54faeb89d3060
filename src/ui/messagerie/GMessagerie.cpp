/*
 * Builds one page of the messaging tab: a row of buttons and a table of messages above, a pane to
 * read or write in below. A page does not change mode in place: its commands collect what they
 * need and call displayMessagerie(), which opens a newly built page, so only the arguments carry
 * over. Showing another message while reading is the exception and happens inside the page. The
 * table can be sorted, so a row number and an index in lignes_ are different things;
 * indexDeLigne() and rangeeDe() convert between them.
 */
#include "ui/messagerie/GMessagerie.h"

#include "core/Globals.h"
#include "core/Resources.h"
#include "services/Services.h"
#include "ui/Accessible.h"
#include "ui/EtatFenetre.h"
#include "ui/Tabs.h"
#include "ui/messagerie/Messagerie.h"

#include <algorithm>

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QSpacerItem>
#include <QSplitter>
#include <QTableWidget>
#include <QTextEdit>
#include <QTimer>

namespace {

// The page's modes: kDisplay reads, kEditM writes a new message, kEditR answers one. A value other
// than the two edit modes gets the reading pane.
const QString kDisplay = QStringLiteral("display");
const QString kEditM = QStringLiteral("editM");
const QString kEditR = QStringLiteral("editR");
const QString kNon = QStringLiteral("Non");
// The index in lignes_ of the record a row stands for, kept through sorting.
const int kIndexRole = Qt::UserRole;

QPushButton *bouton(const char *nom, const QString &icone, QSize taille, const QString &classe) {
  auto *b = new QPushButton;
  b->setObjectName(QLatin1String(nom));
  b->setIcon(QIcon(getImage(icone)));
  b->setIconSize(taille);
  b->setStyleSheet(QStringLiteral("border:0px"));
  b->setProperty("class", classe);
  b->setCursor(Qt::PointingHandCursor);
  return b;
}

QLabel *etiquette(const char *nom, const QString &texte) {
  auto *l = new QLabel(texte);
  l->setObjectName(QLatin1String(nom));
  l->setMargin(5);
  l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  l->setWordWrap(true);
  return l;
}

// The scroll area becomes the owner of contenu and, being resizable, stretches it to fill the
// visible area.
QScrollArea *defilement(QWidget *contenu) {
  auto *zone = new QScrollArea;
  zone->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  zone->setWidgetResizable(true);
  zone->setWidget(contenu);
  return zone;
}

QString sujetAffiche(const Message &m) { return m.typeMessage + QStringLiteral(": ") + m.sujet; }

}  // namespace

// rowToSelect is an index in lignes_, not a table row, and a negative value selects nothing. It
// refers to the list as lignesAffichees() returns it, which may differ from datas.
gMessagerie::gMessagerie(const QVector<Message> &datas, const QString &typeMessages,
                         const QString &typeAffichage, int rowToSelect)
    : lignes_(Messagerie::lignesAffichees(datas, typeMessages)),
      typeMessages_(typeMessages),
      typeAffichage_(typeAffichage) {
  // An index carried over from the former page can lie past the end of a shorter list: 4 in a list
  // of 4 messages becomes -1.
  if (rowToSelect >= lignes_.size()) rowToSelect = -1;

  auto *separation = new QSplitter(Qt::Vertical);
  separation->setObjectName(QStringLiteral("separationMessagerie"));
  auto *haut = new QWidget;
  auto *colonne = new QVBoxLayout(haut);

  auto *titre =
      new QLabel(recus() ? QStringLiteral(" Échanger avec Tarvel Vadi - messages reçus")
                         : QStringLiteral(" Échanger avec Tarvel Vadi - messages envoyés"));
  titre->setObjectName(QStringLiteral("titreMessagerie"));
  titre->setFixedHeight(20);
  titre->setAlignment(Qt::AlignCenter);
  titre->setProperty("class", QStringLiteral("styleTitreTable"));
  colonne->addWidget(titre);

  // Buttons; queued: each rebuild deletes the button clicked.
  auto *rang = new QHBoxLayout;
  const QSize petit(20, 20), large(32, 20);
  const QString classe = QStringLiteral("styleBoutonGMessagerie");
  QPushButton *recusB = bouton(
      "boutonMessagesRecus",
      recus() ? QStringLiteral("images/download.png") : QStringLiteral("images/download-grey.png"),
      petit, recus() ? QStringLiteral("styleBoutonGMessagerieMessagesRecus") : classe);
  connect(recusB, &QPushButton::clicked, this, &gMessagerie::messagesRecus, Qt::QueuedConnection);
  QPushButton *envoyesB = bouton(
      "boutonMessagesEnvoyes",
      recus() ? QStringLiteral("images/upload-grey.png") : QStringLiteral("images/upload.png"),
      petit, recus() ? classe : QStringLiteral("styleBoutonGMessagerieMessagesEnvoyes"));
  connect(envoyesB, &QPushButton::clicked, this, &gMessagerie::messagesEnvoyes,
          Qt::QueuedConnection);
  auto *trait = new QFrame;
  trait->setFrameShape(QFrame::VLine);
  trait->setStyleSheet(QStringLiteral("color: black;"));
  trait->setLineWidth(1);
  repondre_ = bouton("boutonRepondre", QStringLiteral("images/repondre.png"), petit, classe);
  connect(repondre_, &QPushButton::clicked, this, &gMessagerie::repondre, Qt::QueuedConnection);
  QPushButton *ecrireB = bouton("boutonEcrire", QStringLiteral("images/ecrire.png"), petit, classe);
  connect(ecrireB, &QPushButton::clicked, this, &gMessagerie::ecrire, Qt::QueuedConnection);
  QPushButton *envoyerB =
      bouton("boutonEnvoyer", QStringLiteral("images/envoyer.png"), large, classe);
  connect(envoyerB, &QPushButton::clicked, this, &gMessagerie::envoyer, Qt::QueuedConnection);
  QPushButton *envoyerReponseB =
      bouton("boutonEnvoyerReponse", QStringLiteral("images/envoyer.png"), large, classe);
  connect(envoyerReponseB, &QPushButton::clicked, this, &gMessagerie::envoyerReponse,
          Qt::QueuedConnection);
  nommer(recusB, QStringLiteral("Messages reçus"),
         QStringLiteral("Montre la liste des messages reçus"));
  nommer(envoyesB, QStringLiteral("Messages envoyés"),
         QStringLiteral("Montre la liste des messages envoyés"));
  nommer(repondre_, QStringLiteral("Répondre"),
         QStringLiteral("Ouvre une réponse au message sélectionné"));
  nommer(ecrireB, QStringLiteral("Écrire un message"),
         QStringLiteral("Ouvre un nouveau message à écrire"));
  nommer(envoyerB, QStringLiteral("Envoyer"), QStringLiteral("Envoie le message écrit"));
  nommer(envoyerReponseB, QStringLiteral("Envoyer la réponse"),
         QStringLiteral("Envoie la réponse écrite à l'auteur du message"));
  for (QWidget *w : {static_cast<QWidget *>(recusB), static_cast<QWidget *>(envoyesB),
                     static_cast<QWidget *>(trait), static_cast<QWidget *>(repondre_),
                     static_cast<QWidget *>(ecrireB), static_cast<QWidget *>(envoyerB),
                     static_cast<QWidget *>(envoyerReponseB)})
    rang->addWidget(w);
  rang->addItem(new QSpacerItem(100, 10, QSizePolicy::Expanding, QSizePolicy::Minimum));
  colonne->addLayout(rang);

  // Which commands each mode offers.
  const bool display = typeAffichage_ == kDisplay, editM = typeAffichage_ == kEditM,
             editR = typeAffichage_ == kEditR;
  // In reading mode the answer button starts hidden, and onClickedRow() shows it once a received
  // message is clicked. In the edit modes the same button leads back to reading.
  repondre_->setVisible((editM && recus()) || editR);
  ecrireB->setVisible((display && !recus()) || (editM && !recus()));
  envoyerB->setVisible(editM);
  envoyerReponseB->setVisible(editR);

  construireTable();
  colonne->addWidget(table_);
  separation->addWidget(haut);
  separation->addWidget(construireBas(rowToSelect));
  // Where the user left the divider last time, this run or an earlier one.
  EtatFenetre::suivre(separation);
  addWidget(separation);

  // Comes after both halves are built: selecting needs the table, and montrer() fills labels made
  // by construireBas().
  if (rowToSelect >= 0) {
    selectionner(rangeeDe(rowToSelect));
    montrer(rowToSelect);
  }
  if (editM) {
    table_->setSelectionMode(QAbstractItemView::NoSelection);
    table_->setFocusPolicy(Qt::NoFocus);
    QTimer::singleShot(100, this, &gMessagerie::setFocusM);
  } else if (editR) {
    // Set after the selection above, because selecting under NoSelection has no effect. The row
    // already selected stays so, and envoyerReponse() reads it to find the message being answered.
    table_->setSelectionMode(QAbstractItemView::NoSelection);
    table_->setFocusPolicy(Qt::NoFocus);
    // The page enters its tab only after this constructor returns, so the focus is set a little
    // later. If the page is deleted before then, Qt drops the call.
    QTimer::singleShot(100, this, &gMessagerie::setFocusR);
  }
}

// Everything but kEnvoyes counts as received, the same rule displayMessagerie() applies.
bool gMessagerie::recus() const { return typeMessages_ != Messagerie::kEnvoyes; }

// Builds the table with four columns for received messages and five for sent ones, the last
// telling whether the recipient has read it. Column 3 holds the bin button and has no title.
void gMessagerie::construireTable() {
  const bool r = recus();
  table_ = new QTableWidget(lignes_.size(), r ? 4 : 5);
  table_->setObjectName(QStringLiteral("tableMessages"));
  QStringList entetes{QStringLiteral("SUJET"), r ? QStringLiteral("DE") : QStringLiteral("À"),
                      QStringLiteral("DATE"), QString()};
  if (!r) entetes << QStringLiteral("Lu");
  table_->setHorizontalHeaderLabels(entetes);
  table_->setColumnWidth(0, r ? 450 : 370);
  table_->setColumnWidth(1, 80);
  table_->setColumnWidth(2, 140);
  table_->setColumnWidth(3, 50);
  table_->horizontalHeader()->setStretchLastSection(true);
  table_->verticalHeader()->hide();
  table_->setSelectionBehavior(QAbstractItemView::SelectRows);
  table_->setSelectionMode(QAbstractItemView::SingleSelection);
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);

  for (int i = 0; i < lignes_.size(); ++i) {
    const Message &m = lignes_.at(i);
    auto *sujet = new QTableWidgetItem(sujetAffiche(m));
    // Only the item in column 0 carries the index. It travels with the item when the table is
    // sorted, which is what indexDeLigne() relies on.
    sujet->setData(kIndexRole, i);
    sujet->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Bold marks a received message not read yet; onClickedRow() takes it off.
    if (r && m.messageLu == kNon) {
      QFont gras = sujet->font();
      gras.setBold(true);
      sujet->setFont(gras);
    }
    table_->setItem(i, 0, sujet);
    auto *qui = new QTableWidgetItem(r ? m.idAuteur : m.idDestinataire);
    qui->setTextAlignment(Qt::AlignCenter);
    table_->setItem(i, 1, qui);
    auto *date = new QTableWidgetItem(m.dateHeure);
    date->setTextAlignment(Qt::AlignCenter);
    table_->setItem(i, 2, date);
    QPushButton *bin = bouton("corbeilleMessage", QStringLiteral("images/corbeille.ico"),
                              QSize(15, 15), QString());
    // The lambda keeps the index in lignes_, not the row, so sorting does not change which message
    // this button deletes.
    connect(
        bin, &QPushButton::clicked, this, [this, i] { corbeille(i); }, Qt::QueuedConnection);
    nommer(bin, QStringLiteral("Supprimer le message"),
           QStringLiteral("Supprime ce message de la liste"));
    table_->setCellWidget(i, 3, bin);
    if (!r) {
      auto *lu = new QTableWidgetItem(m.messageLu);
      lu->setTextAlignment(Qt::AlignCenter);
      table_->setItem(i, 4, lu);
    }
  }
  // The date column is 140 wide unless the style's font needs more to show a
  // whole date: a cut date is no use to read.
  table_->ensurePolished();
  table_->resizeColumnToContents(2);
  // The 12 extra pixels are added before the comparison: a measured width of 150 gives 162, while
  // 110 gives 122 and is raised to 140.
  table_->setColumnWidth(2, std::max(140, table_->columnWidth(2) + 12));
  // No column sorted yet: the rows stay in the order of the list.
  table_->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
  // Switched on only once the table is filled. Earlier, setItem() could move a row at once, and
  // the next cells of the same message would land on another one.
  table_->setSortingEnabled(true);
  connect(table_, &QTableWidget::cellClicked, this, &gMessagerie::onClickedRow);

  for (auto [touche, handler] : {std::pair{Qt::Key_Up, &gMessagerie::DisplayUpMessage},
                                 std::pair{Qt::Key_Down, &gMessagerie::DisplayDownMessage}}) {
    auto *raccourci = new QShortcut(QKeySequence(touche), table_);
    // The arrows act only while the table itself has the focus, so they still move the cursor in
    // the text fields.
    raccourci->setContext(Qt::WidgetShortcut);
    connect(raccourci, &QShortcut::activated, this, handler);
  }
}

// Builds the lower pane for the current mode. kEditM makes the type list, the subject field and
// the text editor; kEditR the subject label and the editor; reading the subject and content
// labels. The other methods therefore test these members for null before using them.
QWidget *gMessagerie::construireBas(int rowToSelect) {
  auto *bas = new QWidget;
  bas->setObjectName(QStringLiteral("basMessagerie"));
  auto *colonne = new QVBoxLayout(bas);
  colonne->setContentsMargins(0, 0, 0, 0);
  const QString cadre = QStringLiteral("border: 1px solid black ;background : white; ");
  if (typeAffichage_ == kEditM) {
    auto *rang = new QHBoxLayout;
    typeMessage_ = new QComboBox;
    typeMessage_->setObjectName(QStringLiteral("typeMessage"));
    typeMessage_->addItems({QStringLiteral("Suggestion"), QStringLiteral("Devenir Vadi Auteur"),
                            QStringLiteral("Problème Technique"), QStringLiteral("Autre")});
    if (Globals::plateForme == QLatin1String("MAC"))
      typeMessage_->setStyleSheet(QStringLiteral("QComboBox::down-arrow  {image: url(") +
                                  resource_path(QStringLiteral("images/arrow.png")) +
                                  QStringLiteral("); width : 20px;}"));
    sujetSaisi_ = new QLineEdit;
    sujetSaisi_->setObjectName(QStringLiteral("sujetSaisi"));
    rang->addWidget(typeMessage_);
    rang->addWidget(sujetSaisi_);
    colonne->addLayout(rang);
    contenuSaisi_ = new QTextEdit;
    contenuSaisi_->setObjectName(QStringLiteral("contenuSaisi"));
    // Only plain text is sent, so formatting pasted in would be lost anyway.
    contenuSaisi_->setAcceptRichText(false);
    colonne->addWidget(defilement(contenuSaisi_));
  } else if (typeAffichage_ == kEditR) {
    sujet_ = etiquette("sujetMessage", QStringLiteral("SUJET"));
    sujet_->setStyleSheet(cadre);
    colonne->addWidget(sujet_);
    contenuSaisi_ = new QTextEdit;
    contenuSaisi_->setObjectName(QStringLiteral("contenuSaisi"));
    contenuSaisi_->setAcceptRichText(false);
    QScrollArea *zone = defilement(contenuSaisi_);
    colonne->addWidget(zone);
    contenuSaisi_->raise();
    if (rowToSelect >= 0) {
      const Message &m = lignes_.at(rowToSelect);
      // The quotation begins with a line break, which leaves an empty first line for the answer;
      // setPlainText() puts the cursor there.
      contenuSaisi_->setPlainText(QStringLiteral("\n ------------------------- \nLe :") +
                                  m.dateHeure + QLatin1Char(' ') + m.idAuteur +
                                  QStringLiteral(" a écrit : \n") + m.contenu);
    }
    // Focus given to the scroll area goes to the editor inside it.
    zone->setFocusProxy(contenuSaisi_);
    contenuSaisi_->setFocus();
  } else {
    sujet_ = etiquette("sujetMessage", QStringLiteral("SUJET"));
    sujet_->setStyleSheet(cadre);
    colonne->addWidget(sujet_);
    contenu_ = etiquette("contenuMessage", QStringLiteral("CONTENU"));
    contenu_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    colonne->addWidget(defilement(contenu_));
  }
  return bas;
}

// Turns a table row into an index in lignes_. After a sort, row 0 may hold index 3, and 3 is
// returned. A negative row, a missing item or an index out of range gives -1, which the callers
// treat as no message.
int gMessagerie::indexDeLigne(int row) const {
  const QTableWidgetItem *item = row >= 0 ? table_->item(row, 0) : nullptr;
  if (!item) return -1;
  bool ok = false;
  const int i = item->data(kIndexRole).toInt(&ok);
  return ok && i >= 0 && i < lignes_.size() ? i : -1;
}

// The reverse of indexDeLigne(): searches the rows from the top, since sorting can put an index
// anywhere. Returns -1 when no row carries it, and selectionner() ignores that.
int gMessagerie::rangeeDe(int index) const {
  for (int r = 0; r < table_->rowCount(); ++r)
    if (indexDeLigne(r) == index) return r;
  return -1;
}

// The table allows one selected row at most, so the first is the only one; -1 when there is none.
int gMessagerie::rangeeSelectionnee() const {
  const QModelIndexList rangs = table_->selectionModel()->selectedRows();
  return rangs.isEmpty() ? -1 : rangs.first().row();
}

void gMessagerie::selectionner(int rangee) {
  if (rangee < 0) return;
  table_->selectRow(rangee);
  table_->scrollToItem(table_->item(rangee, 0));
}

// Takes an index in lignes_, not a row. Only negative values are filtered out; the upper limit is
// already checked by indexDeLigne() or the constructor. In kEditR only the subject changes, as
// there is no content label.
void gMessagerie::montrer(int index) {
  if (index < 0) return;
  const Message &m = lignes_.at(index);
  if (sujet_) sujet_->setText(sujetAffiche(m));
  if (contenu_) contenu_->setText(m.contenu);
}

// Reads the list again instead of using lignes_, and opens it with nothing selected.
void gMessagerie::messagesRecus() {
  displayMessagerie(Messagerie::lireMessages(Messagerie::kRecus), Messagerie::kRecus, kDisplay, -1,
                    true);
}

void gMessagerie::messagesEnvoyes() {
  displayMessagerie(Messagerie::lireMessages(Messagerie::kEnvoyes), Messagerie::kEnvoyes, kDisplay,
                    -1, true);
}

// Works as a switch: from reading it opens a new message, from an edit mode it returns to reading.
// The messages are not read again.
void gMessagerie::ecrire() {
  // Copied: the rebuild deletes this layout.
  const QVector<Message> lignes = lignes_;
  displayMessagerie(lignes, typeMessages_, typeAffichage_ == kDisplay ? kEditM : kDisplay, -1,
                    true);
}

// A switch like ecrire(), but it passes on the selected message, so that the reply can quote it
// and the return to reading shows it again. With no selection the index is -1 and the editor opens
// empty.
void gMessagerie::repondre() {
  const int index = indexDeLigne(rangeeSelectionnee());
  const QVector<Message> lignes = lignes_;
  displayMessagerie(lignes, typeMessages_, typeAffichage_ == kDisplay ? kEditR : kDisplay, index,
                    true);
}

// Sends what the kEditM fields hold, an absent field counting as empty text, then reads the list
// again and returns to reading the same kind of messages.
void gMessagerie::envoyer() {
  const int index = indexDeLigne(rangeeSelectionnee());
  const QString type = typeMessages_;
  Messagerie::envoyerNouveauMessage(typeMessage_ ? typeMessage_->currentText() : QString(),
                                    sujetSaisi_ ? sujetSaisi_->text() : QString(),
                                    contenuSaisi_ ? contenuSaisi_->toPlainText() : QString());
  displayMessagerie(Messagerie::lireMessages(type), type, kDisplay, index, true);
}

void gMessagerie::envoyerReponse() {
  const int index = indexDeLigne(rangeeSelectionnee());
  const QString type = typeMessages_;
  // Nothing answered without a message to answer.
  if (index >= 0)
    Messagerie::envoyerReponse(lignes_.at(index),
                               contenuSaisi_ ? contenuSaisi_->toPlainText() : QString());
  // Reached even when nothing was sent. The index selects the same position in the list just read,
  // and the constructor drops it if that list is now too short.
  displayMessagerie(Messagerie::lireMessages(type), type, kDisplay, index, true);
}

// Deletes one message by its index in lignes_. The new page selects nothing, because the indexes
// after the deleted message have moved, and it opens in reading mode whatever the mode was.
void gMessagerie::corbeille(int index) {
  if (index < 0 || index >= lignes_.size()) return;
  const QString type = typeMessages_;
  Messagerie::supprimerMessage(lignes_.at(index), type);
  displayMessagerie(Messagerie::lireMessages(type), type, kDisplay, -1, true);
}

void gMessagerie::onClickedRow(int row, int column) {
  Q_UNUSED(column)
  const int index = indexDeLigne(row);
  if (index < 0) return;
  if (recus()) repondre_->setVisible(true);
  // While a message is being written, a click leaves the lower pane as it is.
  if (typeAffichage_ != kDisplay) return;
  montrer(index);
  // A reference into lignes_, not a copy, so any change lireMessage() makes to the record is kept
  // for the next click.
  Message &m = lignes_[index];
  if (recus() && m.messageLu == kNon) {
    Messagerie::lireMessage(m);
    QTableWidgetItem *sujet = table_->item(row, 0);
    QFont normal = sujet->font();
    normal.setBold(false);
    sujet->setFont(normal);
  }
}

// Goes to the row above in the order shown, sorted or not. Stops on the first row and when nothing
// is selected. During a reply it does nothing, so the selected message stays the one being
// answered.
void gMessagerie::DisplayUpMessage() {
  if (typeAffichage_ == kEditR) return;
  const int rangee = rangeeSelectionnee();
  if (rangee <= 0) return;
  selectionner(rangee - 1);
  montrer(indexDeLigne(rangee - 1));
}

void gMessagerie::DisplayDownMessage() {
  if (typeAffichage_ == kEditR) return;
  const int rangee = rangeeSelectionnee() + 1;  // row 0 when none is selected
  // Stops after the last row: with 3 rows and row 2 selected, 3 is not below the row count.
  if (rangee >= table_->rowCount()) return;
  selectionner(rangee);
  montrer(indexDeLigne(rangee));
}

void gMessagerie::setFocusM() {
  if (typeMessage_) typeMessage_->setFocus();
}

void gMessagerie::setFocusR() {
  if (contenuSaisi_) contenuSaisi_->setFocus();
}

// Every change of page goes through here. A type other than kEnvoyes is turned into kRecus, so the
// page is built with one of these two values.
void displayMessagerie(const QVector<Message> &messages, const QString &typeMessage,
                       const QString &typeAffichage, int rowToSelect, bool setFocus) {
  const QString type =
      typeMessage == Messagerie::kEnvoyes ? Messagerie::kEnvoyes : Messagerie::kRecus;
  Tabs::ouvrirPage(QStringLiteral("messages"),
                   new gMessagerie(messages, type, typeAffichage, rowToSelect),
                   QStringLiteral("Messagerie"), setFocus);
}

// Hooks the function above into Messagerie, which can then open the page without knowing this
// class. It has to run before anything calls through that hook.
void installerVueMessagerie() { Messagerie::displayMessagerie = &::displayMessagerie; }
