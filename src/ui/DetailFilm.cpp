/*
 * Builds and runs the detail tab of one film, as a layout installed on a page of the main tab
 * widget. ouvrirTabDetailFilm refreshes the page through setFilm when its kind is unchanged and is
 * not the form, and otherwise builds a new one. Clicks on plain labels come through eventFilter,
 * which queues the command until the event is over. The list dFilms may change while the tab is
 * open, so commands ask dFilmsIndex for the film's present place and do not trust the one given at
 * opening. Link rows, on the contrary, rely on fixed indices in the film's link list, so links are
 * marked dead and never taken out here.
 */
#include "ui/DetailFilm.h"

#include "core/Criteres.h"
#include "core/Globals.h"
#include "core/LienRewrite.h"
#include "core/Reporting.h"
#include "core/StoreError.h"
#include "local/DbSqlite.h"
#include "remote/DbMysql.h"
#include "remote/DbMysqlEchanges.h"
#include "remote/DbMysqlFilms.h"
#include "remote/DbMysqlSante.h"
#include "scraping/Affiches.h"
#include "services/Services.h"
#include "ui/Accessible.h"
#include "ui/Affichage.h"
#include "ui/DetailEdition.h"
#include "ui/FlowLayout.h"
#include "ui/Grille.h"
#include "ui/HorsFil.h"
#include "ui/Layouts.h"
#include "ui/MainWindow.h"
#include "ui/Onglet.h"
#include "ui/UiGlobals.h"
#include "ui/fondsecran/GFondsEcran.h"
#include "ui/programmes/FicheMenu.h"

#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTabWidget>
#include <QTextEdit>

#include <limits>

namespace {

// pageDetail finds the tab by this name, and ChoisirFontSize looks for the same text, so both must
// change together.
const QString kPage = QStringLiteral("WDetailFilm");
const QString kDisplay = QStringLiteral("display");
const QString kEdit = QStringLiteral("edit");
const QString kMarque = QStringLiteral("images/checkbox_marquee_blanc_pur_48x48.png");
const QString kVide = QStringLiteral("images/checkbox_vide_blanc_pur_48x48.png");
const QString kPlay = QStringLiteral("images/triangleencadre_blanc_25x25_pur.png");
const QString kPlayRempli = QStringLiteral("images/triangleencadre_blanc_rempli_25x25_pur.png");
const QString kOnline = QStringLiteral("images/nuage_online_pur.png");
const QString kOfline = QStringLiteral("images/nuage_ofline_pur.png");
const QString kSurvol = QStringLiteral(
    "border: 1px solid #376BDD; border-radius: 5px; background-color : rgba(55, 107, 221, 0.4);");
const QString kSansBord = QStringLiteral("border: 0px;");

void info(const QString &message) { Reporting::printInfoMessage(Composant::Main, message); }

// The path is also kept as the "image" property, because a QIcon cannot tell which file it was
// made from.
void iconer(QPushButton *b, const QString &relative, int taille) {
  b->setIcon(QIcon(getImage(relative)));
  b->setIconSize(QSize(taille, taille));
  b->setProperty("image", relative);
}

QPixmap image(const QString &relative) { return QPixmap(getImage(relative)); }

QLabel *label(const QString &nom, const QString &texte = QString()) {
  auto *l = new QLabel(texte);
  l->setObjectName(nom);
  return l;
}

QLabel *ligneCentree(const QString &nom, const QString &texte) {
  QLabel *l = label(nom, texte);
  l->setMaximumSize(220, 15);
  l->setAlignment(Qt::AlignCenter);
  return l;
}

QLineEdit *champ(const QString &nom, const QString &texte) {
  auto *e = new QLineEdit(texte);
  e->setObjectName(nom);
  return e;
}

// The heading is part of the editable text, on its first line: a genre field starts as "Genres :",
// a line break, then "Drame,". That is why valider passes a label to sansEtiquette or listeSaisie
// when it reads the field back.
QTextEdit *editeurTexte(const QString &nom, const QString &entete, const QString &corps) {
  auto *e = new QTextEdit;
  e->setObjectName(nom);
  e->setPlainText(entete + QLatin1Char('\n') + corps);
  return e;
}

// Each name followed by ",", as the editing form shows them: the whole list,
// since the form writes it back.
QString suivisDeVirgule(const QStringList &noms) {
  // A first pass adds up the lengths so that the text is allocated once. "Drame" and "Policier"
  // count 6 and 9 with their commas, and the result is the 15 characters "Drame,Policier,".
  qsizetype taille = 0;
  for (const QString &n : noms) taille += n.size() + 1;
  QString out;
  // The sum is held in a wider type and capped at half the largest int, so the conversion cannot
  // overflow. The cap limits the reservation only; the text itself still grows as needed.
  out.reserve(int(qMin<qsizetype>(taille, std::numeric_limits<int>::max() / 2)));
  for (const QString &n : noms) {
    out += n;
    out += QLatin1Char(',');
  }
  return out;
}

// Only the exact text "Non" makes a link alive: an absent state or any other text counts as dead.
bool vivant(const Lien &lien) { return lien.lienMort.value_or(QString()) == QLatin1String("Non"); }

// The editor's switch of a link: its cloud and what a click would do.
void marquerLien(QPushButton *bouton, bool enLigne) {
  iconer(bouton, enLigne ? kOnline : kOfline, 18);
  if (enLigne)
    nommer(bouton, QStringLiteral("Lien actif : le marquer hors ligne"),
           QStringLiteral("Marque ce lien hors ligne pour tous les utilisateurs"));
  else
    nommer(bouton, QStringLiteral("Lien hors ligne : le marquer actif"),
           QStringLiteral("Remet ce lien en ligne pour tous les utilisateurs"));
}

// "vérifié le 2026-12-14 10:00 : vivant · 2 signalements"
QString texteSante(const SqlForms::SanteLien &s) {
  // The first 16 characters keep the date, hour and minute: "2026-12-14 10:00:37" becomes
  // "2026-12-14 10:00". An empty date means that no check took place, and the result is then left
  // out.
  QString texte = s.dateDerniereVerification.isEmpty()
                      ? QStringLiteral("jamais vérifié")
                      : QStringLiteral("vérifié le ") + s.dateDerniereVerification.left(16) +
                            QStringLiteral(" : ") + s.resultatVerification;
  texte += QStringLiteral(" · ");
  if (s.signalements == 0)
    texte += QStringLiteral("aucun signalement");
  else
    texte +=
        QString::number(s.signalements) +
        (s.signalements == 1 ? QStringLiteral(" signalement") : QStringLiteral(" signalements"));
  return texte;
}

QTabWidget *onglets() { return Globals::myMain ? Globals::myMain->tabMainWindow() : nullptr; }

// The page is searched for at each call and no pointer is kept, so a page that was closed in the
// meantime is simply not found.
QWidget *pageDetail() {
  QTabWidget *tab = onglets();
  if (!tab) return nullptr;
  for (int k = 0; k < tab->count(); ++k)
    if (tab->widget(k)->objectName() == kPage) return tab->widget(k);
  return nullptr;
}

}  // namespace

// ---- construction -----------------------------------------------------------

gFilmDetail::gFilmDetail(const FilmPtr &film, int dFilmsIndex, const QString &typeAffichage)
    : film_(film ? film : std::make_shared<Film>()),
      dFilmsIndex_(dFilmsIndex),
      typeAffichage_(typeAffichage),
      inPlaylist_(film_->inPlaylist),
      fondEcran_(film_->picFondEcran) {
  // A null film has been replaced by an empty record, so film_ can be dereferenced everywhere
  // without a test. suivre comes before lireFondEcran because the action sent to the worker
  // carries the index it corrects.
  suivre();
  setObjectName(QStringLiteral("gFilmDetail"));
  // Without a connection the tab is still built, from what the record already holds. With one,
  // completer runs before construire so that the widgets are created with the completed values.
  if (internetOn()) {
    lireFondEcran();
    completer();
  } else {
    info(QStringLiteral("Pas de connexion Internet"));
  }
  construire();
}

// Asks the generic worker for the backdrop when there is one to fetch: no picture yet, a known
// address, and the worker idle. The busy flag is raised only if threadingFonction accepts the
// action, so a refusal does not block later ones.
void gFilmDetail::lireFondEcran() {
  MainWindow *main = Globals::myMain;
  if (!main || !film_->picFondEcran.isNull() || main->threadingFonctionEnCours ||
      film_->urlFondEcran.value_or(QString()).isEmpty())
    return;
  Workers::ActionFonction action;
  action.action = QStringLiteral("lireFondEcran");
  action.film = film_;
  action.dFilmsIndexDisplayed = dFilmsIndex_;
  if (main->threadingFonction(action)) main->threadingFonctionEnCours = true;
}

// An empty genre list is taken as the sign of an incomplete record, and the completion is done
// only in web-service mode. The call is made directly, before the texts are shown; an error is
// reported and the tab goes on with the values at hand.
void gFilmDetail::completer() {
  if (!film_->genres.isEmpty() || !DB_MYSQL::wbsConnexion()) return;
  try {
    DB_MYSQL::dbCompleterFilm(*film_);
  } catch (const StoreError &e) {
    Reporting::printErreur(e.text(), QStringLiteral("gFilmDetail::completer"));
  } catch (const std::exception &e) {
    Reporting::printErreur(QString::fromStdString(e.what()),
                           QStringLiteral("gFilmDetail::completer"));
  }
}

// The order matters: bloc_ and its layout must exist before the two columns, which attach
// themselves to it, and liens_ before construireLiens, which fills it. The same skeleton serves
// the form and the display; only the title and the right column are swapped as a whole.
void gFilmDetail::construire() {
  const bool edition = typeAffichage_ == kEdit;
  if (edition) {
    QLineEdit *titre = champ(QStringLiteral("titreDetailEdit"), film_->titre);
    titre->setAlignment(Qt::AlignCenter);
    titre->setFixedHeight(20);
    addWidget(titre);
  } else {
    // Kept in a member because setFilm rewrites it in place. The form's field needs none: valider
    // finds it by name.
    titre_ = label(QStringLiteral("titreDetailLabel"),
                   Affichage::abrege(film_->titre, Affichage::kCaracteresTitre));
    titre_->setAlignment(Qt::AlignCenter);
    titre_->setFixedHeight(20);
    addWidget(titre_);
  }

  bloc_ = new QWidget;
  bloc_->setObjectName(QStringLiteral("blocQwidgetContainerDetail"));
  bloc_->setMaximumHeight(370);
  bloc_->setFocusPolicy(Qt::ClickFocus);
  // The filter receives the block's resizes, which rescale the backdrop, and its clicks, which
  // give it the focus.
  bloc_->installEventFilter(this);
  auto *blocFilm = new QHBoxLayout(bloc_);
  blocFilm->setObjectName(QStringLiteral("blocFilmDetail"));
  blocFilm->setSpacing(40);
  blocFilm->setContentsMargins(0, 0, 0, 0);
  addWidget(bloc_);
  construireColonneGauche();
  if (edition)
    construireEdition();
  else
    construireColonneDroite();

  auto *widgetLiens = new QWidget;
  widgetLiens->setObjectName(QStringLiteral("widgetDetailLiens"));
  liens_ = new QVBoxLayout(widgetLiens);
  // moreLinksEdition finds this layout by its name to add the manual rows.
  liens_->setObjectName(QStringLiteral("blocLienDetail"));
  liens_->setSpacing(5);
  liens_->setAlignment(Qt::AlignTop);
  auto *scroll = new QScrollArea;
  scroll->setObjectName(QStringLiteral("scrollAreaDetailLiens"));
  scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  scroll->verticalScrollBar()->setObjectName(QStringLiteral("scrollBarDetailLiens"));
  scroll->setWidgetResizable(true);
  scroll->setWidget(widgetLiens);
  // The rows sit on the window's dark background, like the rest of the tab.
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->viewport()->setAutoFillBackground(false);
  // Must come after setWidget, which turns the automatic background on for the widget it receives.
  widgetLiens->setAutoFillBackground(false);
  scroll->setStyleSheet(
      QStringLiteral("QScrollArea, #widgetDetailLiens { background: transparent; }"));
  addWidget(scroll);
  construireLiens();

  for (auto [touche, slot] :
       {std::pair{Qt::Key_Right, &gFilmDetail::DisplayNextTabFilmdetail},
        std::pair{Qt::Key_Left, &gFilmDetail::DisplayPreviousTabFilmDetail}}) {
    auto *raccourci = new QShortcut(QKeySequence(touche), bloc_);
    // The arrows work wherever the focus is in the window, not just inside the block. As the
    // shortcut belongs to bloc_, it stays silent while another tab hides the block.
    raccourci->setContext(Qt::WindowShortcut);
    connect(raccourci, &QShortcut::activated, this, slot);
  }
  // The layout has not yet been placed on its page, so the block's size is provisional here; its
  // later resize events paint the backdrop again at the right size.
  fondEcranFill(film_->picFondEcran);
}

// The filter installed here gives the hover style only to the names known to eventFilter, so a new
// command button also needs its name added to that list.
QPushButton *gFilmDetail::boutonCommande(const QString &nom, const QString &icone, int taille) {
  auto *b = new QPushButton;
  b->setObjectName(nom);
  b->setFixedSize(27, 27);
  b->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  b->setStyleSheet(QStringLiteral("border: 0px solid red;"));
  b->setCursor(Qt::PointingHandCursor);
  iconer(b, icone, taille);
  b->installEventFilter(this);
  return b;
}

void gFilmDetail::construireColonneGauche() {
  const bool edition = typeAffichage_ == kEdit;
  auto *colonne = new QVBoxLayout;
  colonne->setObjectName(QStringLiteral("blocImageDateDureeMenuDetail"));
  colonne->setSpacing(5);
  // The cast is valid because construire has just given bloc_ a QHBoxLayout.
  static_cast<QHBoxLayout *>(bloc_->layout())->addLayout(colonne);

  affiche_ = label(QStringLiteral("imageDetail"));
  affiche_->setMaximumSize(220, 330);
  affiche_->setScaledContents(true);
  affiche_->setAlignment(Qt::AlignCenter);
  majAffiche();
  colonne->addWidget(affiche_);
  if (edition) {
    affiche_->setCursor(Qt::PointingHandCursor);
    affiche_->installEventFilter(this);  // a click chooses the poster file
    nommer(affiche_, QStringLiteral("Choisir l'affiche"),
           QStringLiteral("Remplace l'affiche de ce film par une image du disque"));
    // The form shows the whole date where the display shows only annee(), because valider writes
    // this field back into the date. The duration keeps its "Durée : " prefix in the field, and
    // dureeSaisie receives it with the typed text.
    for (auto [nom, texte] :
         {std::pair{"anneeDetailEdit", film_->date},
          std::pair{"dureeDetailEdit", QStringLiteral("Durée : ") + film_->duree}}) {
      QLineEdit *e = champ(QLatin1String(nom), texte);
      e->setMaximumSize(220, 15);
      e->setAlignment(Qt::AlignCenter);
      colonne->addWidget(e);
    }
  } else {
    annee_ = ligneCentree(QStringLiteral("anneeDetailLabel"), Affichage::abrege(film_->annee()));
    duree_ = ligneCentree(QStringLiteral("dureeDetailLabel"),
                          QStringLiteral("Durée : ") + Affichage::abrege(film_->duree));
    colonne->addWidget(annee_);
    colonne->addWidget(duree_);
  }

  auto *menu = new QHBoxLayout;
  menu->setObjectName(QStringLiteral("ligneMenuDetail"));
  colonne->addLayout(menu);
  // One button, two commands: in the form it adds an empty row to fill by hand, in the display it
  // starts a search on the web.
  if (typeAffichage_ == kDisplay || edition) {
    QPushButton *more =
        boutonCommande(QStringLiteral("boutonMoreLinksDetail"),
                       QStringLiteral("images/more_linkster_blanc_pur_bis_48x48.png"), 15);
    nommer(more, QStringLiteral("Gratter plus de Liens"),
           QStringLiteral("Cherche sur le web d'autres liens de lecture pour ce film"));
    menu->addWidget(more);
    if (edition)
      connect(more, &QPushButton::clicked, this, [this] { moreLinksEdition(film_); });
    else
      connect(more, &QPushButton::clicked, this, &gFilmDetail::moreLinks);
  }
  // A kind that is neither "display" nor "edit" gets the read-only columns without any of these
  // commands.
  if (typeAffichage_ == kDisplay) {
    boutonPlaylist_ =
        boutonCommande(QStringLiteral("boutonPlaylistDetail"), inPlaylist_ ? kMarque : kVide, 15);
    majMarquePlaylist();
    connect(boutonPlaylist_, &QPushButton::clicked, this, &gFilmDetail::playlist);
    menu->addWidget(boutonPlaylist_);
    if (Globals::cineMenuAuteur) {
      QPushButton *auProgramme =
          boutonCommande(QStringLiteral("boutonAddAuProgramme"),
                         QStringLiteral("images/auprogrammeter_blanc_pur_48x48.png"), 15);
      nommer(auProgramme, QStringLiteral("Ajouter au programme"),
             QStringLiteral("Ajoute ce film à la fiche de programme en cours"));
      menu->addWidget(auProgramme);
      // The place in dFilms is asked for at the click and not when the button is built, since the
      // list may have changed in between.
      connect(auProgramme, &QPushButton::clicked, this,
              [this] { Programmes::addFilmALaFiche(film_, dFilmsIndex()); });
    }
    if (Globals::editeur) {
      QPushButton *editer = boutonCommande(QStringLiteral("boutonEditer"),
                                           QStringLiteral("images/ecrire_blanc_pur_48x48.png"), 18);
      nommer(editer, QStringLiteral("Modifier la fiche"),
             QStringLiteral("Ouvre la fiche de ce film en modification"));
      menu->addWidget(editer);
      // The leading :: is needed: the local button has the same name as the free function and
      // hides it.
      connect(editer, &QPushButton::clicked, this, [this] { ::editer(film_, dFilmsIndex()); });
    }
    fondDecran_ = boutonCommande(QStringLiteral("fondDecran"),
                                 QStringLiteral("images/fondecran_blanc_pur_48x48.png"), 15);
    nommer(fondDecran_, QStringLiteral("Choisir un fond d'écran"),
           QStringLiteral("Montre les fonds d'écran de ce film pour en choisir un"));
    menu->addWidget(fondDecran_);
    connect(fondDecran_, &QPushButton::clicked, this, &gFilmDetail::displayChoisirFondEcran);
    majBoutonFondDecran();
    QPushButton *taille =
        boutonCommande(QStringLiteral("fontSize"), QStringLiteral("images/fontsize_blanc.png"), 25);
    nommer(taille, QStringLiteral("Taille du texte"),
           QStringLiteral("Passe le texte des fiches à la taille suivante"));
    menu->addWidget(taille);
    connect(taille, &QPushButton::clicked, this, [] { ChoisirFontSize(); });
  }
  menu->addStretch();
  if (edition) {
    auto *fin = new QHBoxLayout;
    fin->setObjectName(QStringLiteral("ligneValiderAnnulerDetail"));
    for (auto [nom, texte] :
         {std::pair{"boutonAnnuler", "Annuler"}, std::pair{"boutonValider", "Valider"}}) {
      auto *b = new QPushButton(QString::fromUtf8(texte));
      b->setObjectName(QLatin1String(nom));
      b->setCursor(Qt::PointingHandCursor);
      fin->addWidget(b);
      // Worked out once and captured by value, as nom exists only during this turn of the loop.
      const bool valide = QLatin1String(nom) == QLatin1String("boutonValider");
      connect(b, &QPushButton::clicked, this, [this, valide] {
        if (valide)
          valider(film_, dFilmsIndex());
        else
          annuler(film_, dFilmsIndex());
      });
    }
    colonne->addLayout(fin);
  }
  colonne->addStretch();
}

// Lays out a heading, then the names with a comma label between them: two names make four labels.
// All of them are called labelActeur so that the text-size command reaches them, and only the
// names carry the "nom" property, by which eventFilter tells a clickable name from a comma. From a
// list of 250, 200 names are laid out and ", …" closes the line.
void gFilmDetail::remplirNoms(FlowLayout *ligne, const QString &entete, const QStringList &noms,
                              const QString &critere, bool tailleFixe) {
  QLabel *tete = label(QStringLiteral("labelActeur"), entete);
  tete->setFixedHeight(15);
  ligne->addWidget(tete);
  // Two labels per name shown: the list is cut, whatever the record holds.
  const int n = qMin(int(noms.size()), Affichage::kNoms);
  for (int k = 0; k < n; ++k) {
    if (k > 0) {
      QLabel *virgule = label(QStringLiteral("labelActeur"), QStringLiteral(","));
      virgule->setFixedHeight(15);
      ligne->addWidget(virgule);
    }
    QLabel *nom = label(QStringLiteral("labelActeur"), Affichage::abrege(noms.at(k)));
    nom->setFixedHeight(15);
    if (tailleFixe) nom->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    nom->setCursor(Qt::PointingHandCursor);
    nom->setProperty("critere", critere);
    // The whole name is kept for the search, whatever the label shows: a name of 130 characters is
    // displayed as its first 100 and "…", yet searched in full.
    nom->setProperty("nom", noms.at(k));
    nom->installEventFilter(this);
    ligne->addWidget(nom);
  }
  if (noms.size() > n) {
    QLabel *suite = label(QStringLiteral("labelActeur"), QStringLiteral(", ") + Affichage::suite());
    suite->setFixedHeight(15);
    ligne->addWidget(suite);
  }
}

void gFilmDetail::construireColonneDroite() {
  auto *colonne = new QVBoxLayout;
  colonne->setObjectName(QStringLiteral("blocSynopsisActeursDirecteursGenresDetail"));
  colonne->setSpacing(8);
  // The stretch of 1 gives this column the width that the poster column leaves free.
  static_cast<QHBoxLayout *>(bloc_->layout())->addLayout(colonne, 1);

  synopsis_ = label(QStringLiteral("synopsisDetailLabel"),
                    Affichage::abrege(film_->synopsis, Affichage::kCaracteresTexte));
  synopsis_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  synopsis_->setWordWrap(true);
  colonne->addWidget(synopsis_);

  // Each pair holds the address of a member, so the loop stores the new flow lines in acteurs_ and
  // directeurs_, which setFilm later empties and refills.
  for (auto [nom, ligne] :
       {std::pair{"acteursDetail", &acteurs_}, std::pair{"directeursDetail", &directeurs_}}) {
    auto *porteur = new QWidget;
    porteur->setObjectName(QLatin1String(nom));
    *ligne = new FlowLayout(porteur, 2);
    colonne->addWidget(porteur);
  }
  remplirNoms(acteurs_, QStringLiteral("Avec : "), film_->acteurs, Critere::Acteur, false);
  remplirNoms(directeurs_, QStringLiteral("De : "), film_->directeurs, Critere::Directeur, true);

  genres_ =
      label(QStringLiteral("genresDetailLabel"),
            Affichage::liste(QStringLiteral("Genres :\n"), film_->genres, QStringLiteral(",")));
  genres_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  genres_->setWordWrap(true);
  colonne->addWidget(genres_);
  colonne->addStretch();
  // Called once the labels exist, because the size is set on each widget and line as a style.
  appliquerTaille();
}

// Nothing is shortened in this column, unlike in the display: valider copies these fields into the
// record, so a text cut here would be cut there too. The object names are the ones valider looks
// for.
void gFilmDetail::construireEdition() {
  auto *colonne = new QVBoxLayout;
  colonne->setObjectName(QStringLiteral("blocSynopsisActeursDirecteursGenresDetail"));
  colonne->setSpacing(8);
  static_cast<QHBoxLayout *>(bloc_->layout())->addLayout(colonne, 1);
  colonne->addWidget(editeurTexte(QStringLiteral("synopsisDetailEdit"),
                                  QStringLiteral("Synopsis :"), film_->synopsis));
  colonne->addWidget(editeurTexte(QStringLiteral("acteursDetailEdit"), QStringLiteral("Acteurs :"),
                                  suivisDeVirgule(film_->acteurs)));
  colonne->addWidget(editeurTexte(QStringLiteral("directeursDetailEdit"),
                                  QStringLiteral("Directeurs :"),
                                  suivisDeVirgule(film_->directeurs)));
  colonne->addWidget(editeurTexte(QStringLiteral("genresDetailEdit"), QStringLiteral("Genres :"),
                                  suivisDeVirgule(film_->genres)));
  auto *tmdb = new QHBoxLayout;
  tmdb->setObjectName(QStringLiteral("ligneTmdbDetail"));
  auto etiquette = [](const QString &texte) {
    auto *l = new QLabel(texte);
    l->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    l->setStyleSheet(QStringLiteral("color : white ;"));
    return l;
  };
  QLineEdit *numero = champ(QStringLiteral("numeroTmdb"), film_->numeroTmdb);
  numero->setFixedSize(60, 20);
  QLineEdit *url = champ(QStringLiteral("urlTmdb"), film_->urlTmdb.value_or(QString()));
  url->setFixedHeight(20);
  tmdb->addWidget(etiquette(QStringLiteral("Tmdb N° :")));
  tmdb->addWidget(numero);
  tmdb->addWidget(etiquette(QStringLiteral("Tmdb Url :")));
  tmdb->addWidget(url);
  colonne->addLayout(tmdb);
}

// An empty size leaves the default style in place. After a refresh this has to run again, since
// the name labels are then new and carry no size yet.
void gFilmDetail::appliquerTaille() {
  const QString taille = Globals::customFontSizeDetailFilm;
  if (taille.isEmpty() || typeAffichage_ == kEdit) return;
  const QString style = QStringLiteral("font-size : ") + taille + QStringLiteral("px;");
  if (synopsis_) synopsis_->setStyleSheet(style);
  if (genres_) genres_->setStyleSheet(style);
  if (acteurs_) acteurs_->setStyleSheet(style);
  if (directeurs_) directeurs_->setStyleSheet(style);
}

// Adds one row per link that may be shown. The number n is the link's index in the record and not
// the row's rank; it goes into the object names and click handlers. With the states "Non", "Oui",
// "Non", a reader gets the rows gLienDetail0 and gLienDetail2, while an editor gets all three.
void gFilmDetail::construireLiens() {
  const QVector<Lien> &liens = film_->liens;
  int lignes = 0;
  for (int n = 0; n < liens.size(); ++n) {
    const Lien &lien = liens.at(n);
    // Editors also see dead links, because their switch can bring one back.
    if (!Globals::editeur && !vivant(lien)) continue;
    // The test reads the counter before raising it: 200 rows pass with 0 to 199, and the next link
    // that would be shown finds 200, so it is replaced by "…" and the loop ends.
    if (lignes++ == Affichage::kLiens) {
      QLabel *suite = label(QStringLiteral("suiteLiensDetail"), Affichage::suite());
      liens_->addWidget(suite);
      break;
    }
    const QString nomLigne = QStringLiteral("gLienDetail") + QString::number(n);
    auto *ligne = new QHBoxLayout;
    ligne->setObjectName(nomLigne);
    ligne->setSpacing(0);

    auto *corbeille = new QPushButton;
    corbeille->setObjectName(QStringLiteral("boutonCorbeilleLienDetail"));
    iconer(corbeille, QStringLiteral("images/corbeille_blanc_pur.png"), 18);
    corbeille->setFixedWidth(30);
    corbeille->setStyleSheet(QStringLiteral("border:0px"));
    corbeille->setCursor(Qt::PointingHandCursor);
    corbeille->installEventFilter(this);
    nommer(corbeille, QStringLiteral("Retirer le lien"),
           QStringLiteral("Retire ce lien de la fiche du film"));
    connect(corbeille, &QPushButton::clicked, this,
            [this, nomLigne, n] { corbeilleLien(nomLigne, n); });
    ligne->addWidget(corbeille);

    if (Globals::editeur) {
      const QString nomBouton = QStringLiteral("boutonOflineLienDetail") + QString::number(n);
      auto *toggle = new QPushButton;
      toggle->setObjectName(nomBouton);
      marquerLien(toggle, vivant(lien));
      toggle->setFixedWidth(30);
      toggle->setStyleSheet(QStringLiteral("border:0px"));
      toggle->setCursor(Qt::PointingHandCursor);
      toggle->installEventFilter(this);
      connect(toggle, &QPushButton::clicked, this,
              [this, nomBouton, n] { oflineLien(nomBouton, n); });
      ligne->addWidget(toggle);
    }

    QLabel *player = label(QStringLiteral("nomPlayerDetail"),
                           Affichage::abrege(lien.nomPlayer.value_or(QString())));
    player->setFixedWidth(100);
    player->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    ligne->addWidget(player);
    QLabel *date = label(QStringLiteral("dateAjoutDetail"),
                         Affichage::abrege(lien.dateAjout.value_or(QString())));
    date->setFixedWidth(150);
    date->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    ligne->addWidget(date);
    // Readers can only report a dead link; editors have the switch above instead.
    if (!Globals::editeur) {
      auto *signaler = new QPushButton;
      signaler->setObjectName(QStringLiteral("boutonSignalerLienDetail") + QString::number(n));
      iconer(signaler, kOfline, 18);
      signaler->setFixedWidth(30);
      signaler->setStyleSheet(QStringLiteral("border:0px"));
      signaler->setCursor(Qt::PointingHandCursor);
      signaler->installEventFilter(this);
      nommer(signaler, QStringLiteral("Signaler un lien mort"),
             QStringLiteral("Signale aux éditeurs que ce lien ne se lit pas"));
      connect(signaler, &QPushButton::clicked, this, [this, n] { signalerLien(n); });
      ligne->addWidget(signaler);
    }

    QLabel *marque = label(QStringLiteral("boutonPlaydetail"));
    marque->setPixmap(image(kPlay));
    marque->setFixedWidth(25);
    marque->setCursor(Qt::PointingHandCursor);
    // A QLabel has no click signal, so the address travels as a property that eventFilter reads
    // when the label is pressed.
    marque->setProperty("urlLien", lien.urlLien.value_or(QString()));
    // Without a player name the text would end with a space, which trimmed removes.
    nommer(marque, (QStringLiteral("Ouvrir le lien ") + player->text()).trimmed(),
           QStringLiteral("Ouvre ce lien dans le navigateur web"));
    marque->installEventFilter(this);
    ligne->addWidget(marque);
    if (Globals::editeur) {
      QLabel *sante = label(QStringLiteral("santeLienDetail"));
      sante->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
      sante->hide();
      // Filed by address, since the store's answer names links that way. The label stays hidden
      // until lireSanteLiens has something to write in it.
      sante_.insert(lien.urlLien.value_or(QString()), sante);
      ligne->addSpacing(10);
      ligne->addWidget(sante);
    }
    ligne->addStretch();
    liens_->addLayout(ligne);
  }
  if (Globals::editeur) lireSanteLiens();
}

void gFilmDetail::lireSanteLiens() {
  // Each call takes a new number, even one that returns early, and an answer is used only if its
  // number is still the last. If the request of film A has number 1 and the tab moves on to film
  // B, the counter reads 2 and A's late answer is dropped.
  const quint64 demande = ++demandeSante_;
  bool ok = false;
  const qint64 idFilm = film_->dbRowId.value_or(QString()).toLongLong(&ok);
  // A missing row id becomes an empty text, which toLongLong refuses through ok: a film without a
  // positive numeric id is not asked about, nor is one without any health label.
  if (!ok || idFilm <= 0 || sante_.isEmpty()) return;
  // The reading function captures only the number, so it touches neither the tab nor the record;
  // the widgets are used in the second function alone.
  HorsFil::lancer<QVector<SqlForms::SanteLien>>(
      this, [idFilm] { return DB_MYSQL::dbReadSanteLiens(idFilm); },
      [this, demande](const QVector<SqlForms::SanteLien> &liens) {
        if (demande != demandeSante_) return;
        for (const SqlForms::SanteLien &s : liens) {
          QLabel *l = sante_.value(s.urlLien);
          // The answer may name links without a row here, such as those left out after kLiens
          // rows.
          if (!l) continue;
          const QString texte = texteSante(s);
          l->setText(texte);
          l->setToolTip(s.echecsConsecutifs > 0
                            ? texte + QStringLiteral("\n") + QString::number(s.echecsConsecutifs) +
                                  QStringLiteral(" échec(s) de suite")
                            : texte);
          l->setAccessibleName(texte);
          l->show();
        }
      });
}

void gFilmDetail::majAffiche() {
  const QPixmap poster = Movie_Search::getPicDeFilm(*film_);
  affiche_->setPixmap(imageRounded(poster, 10, 1));
  // In the form the poster is a command and keeps the name that construireColonneGauche gives it;
  // elsewhere a screen reader hears the film.
  if (typeAffichage_ != kEdit) affiche_->setAccessibleName(nomDuFilm(*film_));
}

void gFilmDetail::majMarquePlaylist() {
  // Only the display kind has this button, while setFilm and suivreMarquePlaylist call this method
  // whatever the kind.
  if (!boutonPlaylist_) return;
  iconer(boutonPlaylist_, inPlaylist_ ? kMarque : kVide, 15);
  const bool editeur = Globals::editeur;
  if (inPlaylist_)
    nommer(
        boutonPlaylist_,
        editeur ? QStringLiteral("Retirer du serveur") : QStringLiteral("Retirer de la playlist"),
        editeur ? QStringLiteral("Retire ce film du catalogue du serveur")
                : QStringLiteral("Retire ce film de votre playlist"));
  else
    nommer(boutonPlaylist_,
           editeur ? QStringLiteral("Ajouter au serveur") : QStringLiteral("Ajouter à la playlist"),
           editeur ? QStringLiteral("Ajoute ce film au catalogue du serveur")
                   : QStringLiteral("Ajoute ce film à votre playlist"));
}

// The viewer reads the film's TMDB page: no page, no button.
void gFilmDetail::majBoutonFondDecran() {
  if (fondDecran_) fondDecran_->setVisible(!film_->urlTmdb.value_or(QString()).isEmpty());
}

void gFilmDetail::displayChoisirFondEcran() {
  MainWindow *main = Globals::myMain;
  if (!main || !main->fondEcran) return;
  if (!internetOn()) {
    info(QStringLiteral("Pas de connexion Internet"));
    return;
  }
  // The generic worker writes this film's picture until it ends.
  if (main->threadingFonctionEnCours && main->actionFonction.film == film_) {
    info(QStringLiteral("Attendre la fin d'un autre traitement en cours"));
    return;
  }
  const QList<QWidget *> principaux = hideWidgetAndChildren(main->centralWidget());
  const QList<QWidget *> barreEtat = hideWidgetAndChildren(main->statusBar());
  main->tofsDuFilm->show();
  main->fondEcran->show(film_, principaux, barreEtat);
}

void gFilmDetail::suivreMarquePlaylist() {
  // inPlaylist_ is the tab's own copy of the mark, so it must be read again whenever the record
  // was changed from elsewhere.
  inPlaylist_ = film_->inPlaylist;
  majMarquePlaylist();
}

// Gives the film's present place, or the size of the list when the film is no longer in it. With 5
// films and this one absent the result is 5: the next command computes 6 and leaves the list, the
// previous one opens film 4, the last, and playlist takes the value as the sign to append the
// film.
int gFilmDetail::dFilmsIndex() const {
  const int k = positionDansDFilms(film_, dFilmsIndex_);
  return k >= 0 ? k : int(Globals::dFilms.size());
}

// Refreshes the stored place and publishes it as the displayed index. The value is returned so
// that playlist can pass it straight to the worker.
int gFilmDetail::suivre() {
  dFilmsIndex_ = dFilmsIndex();
  Globals::dFilmsIndexDisplayed = dFilmsIndex_;
  return dFilmsIndex_;
}

// ---- refresh ----------------------------------------------------------------

void gFilmDetail::setFilm(const FilmPtr &film, int filmIndex, const QString &typeAffichage) {
  // The members change first because each step below reads them and not the arguments. Resetting
  // filmVu_ lets the new film be recorded once as watched.
  film_ = film ? film : std::make_shared<Film>();
  dFilmsIndex_ = filmIndex;
  typeAffichage_ = typeAffichage;
  inPlaylist_ = film_->inPlaylist;
  filmVu_ = false;
  fondEcran_ = film_->picFondEcran;
  suivre();
  if (!internetOn()) {
    info(QStringLiteral("Pas de connexion Internet"));
    return;
  }
  MainWindow *main = Globals::myMain;
  // The same conditions as in lireFondEcran: if a download is about to start, the former film's
  // backdrop is wiped while waiting. Otherwise the picture at hand is painted, and a null one ends
  // in a cleared block as well.
  if (film_->picFondEcran.isNull() && main && !main->threadingFonctionEnCours &&
      !film_->urlFondEcran.value_or(QString()).isEmpty()) {
    fondEcranClear();
    lireFondEcran();
  } else {
    fondEcranFill(film_->picFondEcran);
  }
  majAffiche();
  majMarquePlaylist();
  majBoutonFondDecran();
  // Comes before the texts below, which show what it may have completed.
  completer();
  if (titre_) titre_->setText(Affichage::abrege(film_->titre, Affichage::kCaracteresTitre));
  if (annee_) annee_->setText(Affichage::abrege(film_->annee()));
  if (duree_) duree_->setText(QStringLiteral("Durée : ") + Affichage::abrege(film_->duree));
  if (synopsis_)
    synopsis_->setText(Affichage::abrege(film_->synopsis, Affichage::kCaracteresTexte));
  if (genres_)
    genres_->setText(QStringLiteral("Genres : ") +
                     Affichage::jointe(film_->genres, QStringLiteral(",")));
  // Both lines are emptied with their headings, which remplirNoms puts back.
  if (directeurs_ && acteurs_) {
    deleteChildrenOfLayout(directeurs_);
    deleteChildrenOfLayout(acteurs_);
    remplirNoms(directeurs_, QStringLiteral("De : "), film_->directeurs, Critere::Directeur, true);
    remplirNoms(acteurs_, QStringLiteral("Avec : "), film_->acteurs, Critere::Acteur, false);
  }
  appliquerTaille();
  deleteChildrenOfLayout(liens_);
  // The map points to labels of the rows just deleted, so it must be emptied before
  // construireLiens files the new ones.
  sante_.clear();
  construireLiens();
}

// ---- backdrop ---------------------------------------------------------------

void gFilmDetail::fondEcranFill(const QImage &picture) {
  const int w = bloc_->width();
  const int h = bloc_->height();
  // A null picture must stop here, because imageRounded would put the placeholder poster in its
  // place. A width of zero would also make the ratio below divide by zero.
  if (picture.isNull() || picture.width() <= 0 || w <= 0 || h <= 0) {
    fondEcranClear();
    return;
  }
  // Scales the picture so that it covers the block, because a texture smaller than the block would
  // be repeated as tiles. A picture of 1600 x 900 gives r = 0.5625. In a block of 800 x 370 the
  // width needs a height of 450, enough, so it is scaled to 800 x 450 and the surplus is cut. In a
  // block of 500 x 370 it would reach only 281, so it is scaled to the height, about 658 x 370.
  const qreal r = qreal(picture.height()) / picture.width();
  const QImage scaled = h > w * r ? picture.scaledToHeight(h, Qt::SmoothTransformation)
                                  : picture.scaledToWidth(w, Qt::SmoothTransformation);
  // A radius of 0 keeps the corners square, and the opacity of 0.45 lets the window's background
  // show through the picture.
  const QPixmap texture = imageRounded(QPixmap::fromImage(scaled), 0, 0.45);
  if (texture.isNull()) {
    fondEcranClear();
    return;
  }
  QPalette palette = bloc_->palette();
  palette.setBrush(QPalette::Window, QBrush(texture));
  bloc_->setPalette(palette);
  // Without this the palette's Window brush would not be painted for a child widget.
  bloc_->setAutoFillBackground(true);
}

void gFilmDetail::fondEcranClear() {
  // At least 1 x 1, since a pixmap with a side of zero is null and could not serve as a texture.
  // The brush is thus replaced by a transparent one.
  QPixmap vide(bloc_->size().expandedTo(QSize(1, 1)));
  vide.fill(Qt::transparent);
  QPalette palette = bloc_->palette();
  palette.setBrush(QPalette::Window, QBrush(vide));
  bloc_->setPalette(palette);
  bloc_->setAutoFillBackground(true);
}

// Starts again from the record's full picture and not from the texture on screen, so a series of
// resizes does not add up scaling losses.
void gFilmDetail::onResizeBackgroundImage() { fondEcranFill(film_->picFondEcran); }

// ---- navigation -------------------------------------------------------------

void gFilmDetail::DisplayNextTabFilmdetail() {
  // A film that is not the last in dFilms gives way to its neighbour. After the last one the
  // session decides: the next block of new films, or the next page of a criteria search; in
  // another session nothing happens.
  const int suivant = dFilmsIndex() + 1;
  if (suivant < Globals::dFilms.size()) {
    ouvrirTabDetailFilm(Globals::dFilms.at(suivant), suivant, kDisplay, true);
    return;
  }
  MainWindow *main = Globals::myMain;
  const QString session = Globals::typeSession;
  if (session == QLatin1String("nouveautes")) {
    // Written before the call, so that it is already there if the new block is displayed during
    // it.
    Globals::displayDetailFilmEnSus = QStringLiteral("premier du bloc");
    if (detailBlocNext) detailBlocNext();
  } else if (session == QLatin1String("critere") && main) {
    // A busy search refuses with its own notice; the flag must not then fall
    // on the page that search brings.
    if (main->bddEnCours) return main->nextDisplay();
    Globals::displayDetailFilmEnSus = QStringLiteral("premier du bloc");
    main->nextDisplay();
    // If no search is running after the call, no page will arrive to use the mark, and it would
    // otherwise wait for an unrelated one.
    if (!main->bddEnCours) Globals::displayDetailFilmEnSus.clear();  // already the last page
  }
}

void gFilmDetail::DisplayPreviousTabFilmDetail() {
  const int precedent = dFilmsIndex() - 1;
  if (precedent >= 0) {
    ouvrirTabDetailFilm(Globals::dFilms.at(precedent), precedent, kDisplay, true);
    return;
  }
  MainWindow *main = Globals::myMain;
  const QString session = Globals::typeSession;
  if (session == QLatin1String("nouveautes")) {
    // Going backwards enters the former block by its end, hence its last film and not its first.
    Globals::displayDetailFilmEnSus = QStringLiteral("dernier du bloc");
    if (detailBlocPrevious) detailBlocPrevious();
  } else if (session == QLatin1String("critere") && main) {
    if (main->bddEnCours) return main->beforeDisplay();
    Globals::displayDetailFilmEnSus = QStringLiteral("dernier du bloc");
    main->beforeDisplay();
    if (!main->bddEnCours) Globals::displayDetailFilmEnSus.clear();  // already the first page
  }
}

// ---- links ------------------------------------------------------------------

void gFilmDetail::play(const QString &url) {
  // The address is rewritten first and tested afterwards, so the one that is checked is the very
  // one handed to the browser. Strict parsing makes a malformed address invalid instead of mending
  // it.
  const QUrl adresse(LienRewrite::reecrire(url), QUrl::StrictMode);
  if (!LienRewrite::ouvrable(adresse)) {
    info(QStringLiteral("Lien non ouvert : seules les adresses http et https s'ouvrent"));
    return;
  }
  // Recorded once for each film shown: opening three links of the same film adds one activity.
  // Editors are not counted, nor are films without a row id.
  if (!Globals::editeur && !filmVu_ && film_->dbRowId) {
    filmVu_ = true;
    DB_MYSQL::dbAddActiviteUtilisateur(*film_->dbRowId, Globals::idUtilisateur);
  }
  ouvrirDansNavigateur(adresse);
}

void gFilmDetail::oflineLien(const QString &nomBouton, int n) {
  // The index was captured when the row was built, so it is checked against the list as it is now.
  if (!Globals::editeur || n < 0 || n >= film_->liens.size()) return;
  Lien &lien = film_->liens[n];
  auto *bouton = Globals::myMain ? Globals::myMain->findChild<QPushButton *>(nomBouton) : nullptr;
  const QString url = lien.urlLien.value_or(QString());
  if (lien.lienMort.value_or(QString()) == QLatin1String("Oui")) {
    lien.lienMort = QStringLiteral("Non");
    if (bouton) marquerLien(bouton, true);
    // A film that is not stored is changed in the record alone; for a stored one the new state
    // also goes to the remote store, by address.
    if (film_->inPlaylist) {
      DB_MYSQL::dbPutLinkToAlive(url);
      info(QStringLiteral("-> lien Connecté"));
    }
  } else {
    lien.lienMort = QStringLiteral("Oui");
    if (bouton) marquerLien(bouton, false);
    if (film_->inPlaylist) {
      DB_MYSQL::dbPutLinkToDeath(url);
      info(QStringLiteral("-> lien Déconnecté"));
    }
  }
}

void gFilmDetail::corbeilleLien(const QString &nomLigne, int n) {
  if (n < 0 || n >= film_->liens.size()) return;
  Lien &lien = film_->liens[n];
  // The link stays in the list, marked dead, so the indices held by the other rows remain right.
  // The deletion for a stored film then goes to the server for an editor and to the local store
  // for a reader.
  lien.lienMort = QStringLiteral("Oui");
  if (Globals::myMain) deleteLayoutAndChildren(Globals::myMain->findChild<QLayout *>(nomLigne));
  if (film_->inPlaylist) {
    const QString url = lien.urlLien.value_or(QString());
    if (Globals::editeur)
      DB_MYSQL::dbDeleteLink(url);
    else
      DB_SQLITE::dbDeleteLink(url);
  }
  info(QStringLiteral("-> lien supprimé"));
}

void gFilmDetail::signalerLien(int n) {
  if (Globals::editeur || n < 0 || n >= film_->liens.size()) return;
  // Copied out of the record, so the report does not depend on what becomes of the film or its
  // list meanwhile.
  const QString url = film_->liens.at(n).urlLien.value_or(QString());
  if (url.isEmpty()) return;
  // The row may be rebuilt or the tab closed before the answer comes; the QPointer then reads as
  // null and the answer leaves the button alone.
  QPointer<QPushButton> bouton =
      Globals::myMain ? Globals::myMain->findChild<QPushButton *>(
                            QStringLiteral("boutonSignalerLienDetail") + QString::number(n))
                      : nullptr;
  // One report in flight per button.
  if (bouton) {
    if (!bouton->isEnabled()) return;
    bouton->setEnabled(false);
  }
  HorsFil::lancer<DB_MYSQL::Signalement>(
      this, [url] { return DB_MYSQL::dbSignalerLienMort(url); },
      [bouton](const DB_MYSQL::Signalement &s) {
        // Enabled again whatever the outcome, so a report that failed can be sent once more.
        if (bouton) bouton->setEnabled(true);
        switch (s.etat) {
          case DB_MYSQL::Signalement::Etat::Fait:
            info(QStringLiteral("Lien signalé, merci"));
            break;
          case DB_MYSQL::Signalement::Etat::NonPrisEnCharge:
            info(QStringLiteral("Signalement non pris en charge par ce serveur"));
            break;
          case DB_MYSQL::Signalement::Etat::Echec:
            break;  // the store has said why
        }
      });
}

// ---- commands ---------------------------------------------------------------

void gFilmDetail::moreLinks() {
  MainWindow *main = Globals::myMain;
  if (!main) return;
  if (main->scrapingLinkEnCours) {
    info(QStringLiteral("scraping en cours attendre avant de relancer"));
    return;
  }
  // The film's place goes to the worker as an argument, while the displayed index is set to -1,
  // which is no place in dFilms.
  const int position = dFilmsIndex();
  Globals::dFilmsIndexDisplayed = -1;
  // The busy flag takes the answer of threadingLinks, so a start that was refused leaves the
  // command available.
  main->scrapingLinkEnCours = main->threadingLinks(film_->titre, film_->date, film_, position);
}

void gFilmDetail::playlist() {
  MainWindow *main = Globals::myMain;
  if (!main) return;
  if (Globals::playlistSessionEnCours) {
    info(QStringLiteral("Attendre la fin d'un autre traitement en cours"));
    return;
  }
  // Remembers the state before the click. The tab and the record change at once, ahead of the
  // worker, and both return to this value if it does not start.
  const bool retirer = inPlaylist_;
  inPlaylist_ = !retirer;
  film_->inPlaylist = !retirer;
  // The worker finds the film by its place in dFilms: the film's own place,
  // never the slot it had when the tab opened, which may hold another film.
  if (dFilmsIndex() == Globals::dFilms.size()) Globals::dFilms.append(film_);
  const QString typeMaj =
      retirer ? QStringLiteral("retirerOneFilmOnly") : QStringLiteral("ajouterOneFilmOnly");
  // suivre runs after the film has been appended, if it was absent, so it finds a real place: in a
  // list of 8 the absent film becomes number 8, and that index is published and sent. A true
  // answer means that the work has started and the new state stands.
  if (main->threadingPlaylist(typeMaj, true, suivre(), QString(), QString())) return;
  // Nothing was started: the film keeps its former state.
  inPlaylist_ = retirer;
  film_->inPlaylist = retirer;
}

void gFilmDetail::rechercher(const QString &critere, const QString &saisie) {
  MainWindow *main = Globals::myMain;
  if (!main || !main->critere || !main->saisie) return;
  // requeteThread takes no argument, so the window's own search fields must be filled before it is
  // called; the user also sees there what is being searched.
  main->critere->setCurrentText(critere);
  main->saisie->setText(saisie);
  main->requeteThread();
}

// One filter serves all the watched widgets. The poster and the block are recognised by pointer,
// the others by object name, so renaming a widget silently takes away its behaviour. No branch
// consumes an event: the widget still gets it after the base class has answered.
bool gFilmDetail::eventFilter(QObject *watched, QEvent *event) {
  auto *widget = qobject_cast<QWidget *>(watched);
  if (!widget) return QVBoxLayout::eventFilter(watched, event);
  const QString nom = widget->objectName();
  const QEvent::Type type = event->type();
  if (widget == affiche_ && typeAffichage_ == kEdit) {
    // The file dialog runs its own event loop, so it is queued and opens once the press has been
    // fully handled.
    if (type == QEvent::MouseButtonPress)
      QMetaObject::invokeMethod(
          this, [this] { changeImage(film_, affiche_); }, Qt::QueuedConnection);
  } else if (widget == bloc_) {
    if (type == QEvent::Resize) onResizeBackgroundImage();
    if (type == QEvent::MouseButtonPress) bloc_->setFocus();
  } else if (nom == QLatin1String("boutonPlaydetail")) {
    // qobject_cast: a label being destroyed is no longer a QLabel.
    auto *marque = qobject_cast<QLabel *>(widget);
    if (!marque) return QVBoxLayout::eventFilter(watched, event);
    if (type == QEvent::Enter) marque->setPixmap(image(kPlayRempli));
    if (type == QEvent::Leave) marque->setPixmap(image(kPlay));
    if (type == QEvent::MouseButtonPress) {
      const QString url = marque->property("urlLien").toString();
      // After the event: opening may re-enter the event loop.
      QMetaObject::invokeMethod(
          this, [this, url] { play(url); }, Qt::QueuedConnection);
    }
  } else if (nom == QLatin1String("labelActeur") && widget->property("nom").isValid()) {
    if (type == QEvent::MouseButtonPress) {
      const QString critere = widget->property("critere").toString();
      const QString saisie = widget->property("nom").toString();
      // The search may purge this tab: leave the label's event first.
      QMetaObject::invokeMethod(
          this, [this, critere, saisie] { rechercher(critere, saisie); }, Qt::QueuedConnection);
    }
  } else {
    // Built once, because this branch runs for each event of the watched widgets that matched
    // nothing above.
    static const QStringList survoles{QStringLiteral("fontSize"),
                                      QStringLiteral("fondDecran"),
                                      QStringLiteral("boutonMoreLinksDetail"),
                                      QStringLiteral("boutonPlaylistDetail"),
                                      QStringLiteral("boutonEditer"),
                                      QStringLiteral("boutonAddAuProgramme"),
                                      QStringLiteral("boutonCorbeilleLienDetail")};
    // The switch and report buttons end with their link's number, as in boutonOflineLienDetail3,
    // so they are matched by a part of the name.
    if (survoles.contains(nom) || nom.contains(QLatin1String("boutonOflineLienDetail")) ||
        nom.startsWith(QLatin1String("boutonSignalerLienDetail"))) {
      if (type == QEvent::Enter) widget->setStyleSheet(kSurvol);
      // The style given at construction is not restored but replaced by a plain one without a
      // border, which looks the same.
      if (type == QEvent::Leave) widget->setStyleSheet(kSansBord);
    }
  }
  return QVBoxLayout::eventFilter(watched, event);
}

// ---- the tab ----------------------------------------------------------------

gFilmDetail *detailFilmAffiche() {
  // gFilmDetail is the layout of the page, so the page leads to it; null when no detail tab is
  // open.
  QWidget *page = pageDetail();
  return page ? qobject_cast<gFilmDetail *>(page->layout()) : nullptr;
}

void ouvrirTabDetailFilm(const FilmPtr &film, int index, const QString &typeAffichage,
                         bool setFocus) {
  QTabWidget *tab = onglets();
  if (!tab) return;
  gFilmDetail *detail = detailFilmAffiche();
  // Only a tab of the same kind holds the widgets that a refresh updates; the
  // editing form is always built anew.
  if (detail && detail->typeAffichage() == typeAffichage && typeAffichage != kEdit) {
    try {
      detail->setFilm(film, index, typeAffichage);
    } catch (...) {
      // A failed refresh leaves the tab as it was.
    }
  } else {
    // The former page goes first: pageDetail returns the first page with this name, so with two of
    // them the new one would not be found.
    if (pageDetail()) purgeVueGdetailFilm();
    auto *page = new QWidget;
    page->setObjectName(kPage);
    // The constructor ends before the page joins the tabs, so its widgets cannot be found through
    // the window until addTab. setLayout makes the page the parent of the layout and of the
    // widgets it holds.
    page->setLayout(new gFilmDetail(film, index, typeAffichage));
    tab->addTab(page, QStringLiteral("Voir"));
  }
  // Looked up again for both paths, since the page created above is known only inside its branch.
  QWidget *page = pageDetail();
  const int k = page ? tab->indexOf(page) : -1;
  if (k < 0) return;
  tab->setIconSize(QSize(15, 15));
  // A tab opened without the focus stays behind the current one and gets the black icon; the
  // current tab has the white one.
  if (setFocus) {
    tab->setCurrentIndex(k);
    tab->setTabIcon(k, QIcon(getImage(QStringLiteral("images/visionneuse_blanc_15x15.png"))));
  } else {
    tab->setTabIcon(k, QIcon(getImage(QStringLiteral("images/visionneuse_noir_15x15.png"))));
  }
}

// Fills the two hooks by which other code reaches the tab, so it must run before rouvrir can show
// anything. The backdrop hook looks for the tab at each call and drops a picture that arrives when
// none is open.
void installerDetailFilm() {
  displayTabDetailFilm = &ouvrirTabDetailFilm;
  MainWindow::fondEcranFill = [](const QImage &picture) {
    if (gFilmDetail *detail = detailFilmAffiche()) detail->fondEcranFill(picture);
  };
}
