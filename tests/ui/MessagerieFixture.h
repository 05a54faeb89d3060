#pragma once
// The window on the reference server, one local database per installation,
// and the gestures on the messaging tab: buttons (whose rebuild is queued),
// row clicks, keys, and what the table shows.

#include "WindowFixture.h"
#include "remote/WebService.h"
#include "remote/sql/ServerForms.h"
#include "support/ReferenceServer.h"
#include "ui/messagerie/GMessagerie.h"
#include "ui/messagerie/Messagerie.h"

#include <QFont>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QtTest>

struct MessagerieFixture {
  std::unique_ptr<ReferenceServer> serveur;
  std::unique_ptr<MainWindow> fenetre;
  // One local database file per installation, fresh for each test: the
  // server numbers its messages from 1 again.
  std::unique_ptr<QTemporaryDir> installations = std::make_unique<QTemporaryDir>();

  static QString secret(const QString &id) {
    return QString(64, QLatin1Char(char('a' + qHash(id) % 26)));
  }

  // The window of this user on its installation's local database.
  void en(const QString &id, const QString &installation, bool wbs = true) {
    fenetre.reset();
    Globals::myMain = nullptr;
    Mode mode;
    mode.wbsConnexion = wbs;
    fenetre = creerFenetre(mode);
    DB_SQLITE::closeDb();
    QVERIFY(DB_SQLITE::ouvrirDb(installations->filePath(installation + QStringLiteral(".db"))));
    Globals::idUtilisateur = id;
    Globals::donneesUtilisateurOk = true;
    Globals::donneesVersionEtRacineUrlAfficheEtImageOk = true;
    DB_MYSQL::Wbs::setIdentifiant(id, secret(id));
    fenetre->resize(1100, 800);
    fenetre->show();
    QVERIFY(QTest::qWaitForWindowExposed(fenetre.get()));
  }

  // A message stored straight on the server; its number.
  QString poster(const QString &auteur, const QString &destinataire, const QString &sujet,
                 const QString &contenu = QStringLiteral("Bonjour"),
                 const QString &conversation = QString()) {
    Message m;
    m.idAuteur = auteur;
    m.idDestinataire = destinataire;
    m.idConversation = conversation;
    m.contenu = contenu;
    m.sujet = sujet;
    m.typeMessage = QStringLiteral("Autre");
    return QString::number(SqlForms::ajouterMessage(serveur->db(), m));
  }
  qint64 compter(const QString &sql, const QVector<QVariant> &valeurs = {}) {
    return serveur->db().execute(sql, valeurs).rows.first().integer(0);
  }

  QWidget *page() const { return Tabs::pagePresente(QStringLiteral("messages")); }
  gMessagerie *vue() const {
    QWidget *p = page();
    return p ? qobject_cast<gMessagerie *>(p->layout()) : nullptr;
  }
  QTableWidget *table() const { return vue() ? vue()->table() : nullptr; }
  template <class T>
  T *enfant(const char *nom) const {
    return page() ? page()->findChild<T *>(QLatin1String(nom)) : nullptr;
  }
  int ongletsMessagerie() const {
    QTabWidget *t = fenetre->tabMainWindow();
    int n = 0;
    for (int k = 0; k < t->count(); ++k) n += t->tabText(k) == QLatin1String("Messagerie");
    return n;
  }

  // A button of the view; the rebuild it asks for comes after the click.
  bool cliquer(const char *nom) {
    auto *b = enfant<QPushButton>(nom);
    if (!b || !b->isVisible()) return false;
    QPointer<QWidget> ancienne = page();
    QTest::mouseClick(b, Qt::LeftButton);
    return QTest::qWaitFor([&] { return ancienne.isNull(); }, 5000) && page();
  }
  bool corbeille(int rangee) {
    auto *b = qobject_cast<QPushButton *>(table()->cellWidget(rangee, 3));
    if (!b) return false;
    QPointer<QWidget> ancienne = page();
    QTest::mouseClick(b, Qt::LeftButton);
    return QTest::qWaitFor([&] { return ancienne.isNull(); }, 5000) && page();
  }
  void cliquerRangee(int rangee) {
    QTableWidget *t = table();
    QTest::mouseClick(t->viewport(), Qt::LeftButton, {},
                      t->visualRect(t->model()->index(rangee, 1)).center());
  }
  void cliquerEntete(int colonne) {
    QHeaderView *h = table()->horizontalHeader();
    QTest::mouseClick(
        h->viewport(), Qt::LeftButton, {},
        QPoint(h->sectionViewportPosition(colonne) + h->sectionSize(colonne) / 2, h->height() / 2));
  }

  // Column 0 of each row, in the order shown.
  QStringList sujets() const {
    QStringList out;
    for (int r = 0; r < table()->rowCount(); ++r) out << table()->item(r, 0)->text();
    return out;
  }
  bool gras(int rangee) const { return table()->item(rangee, 0)->font().bold(); }
  QString sujetAffiche() const {
    auto *l = enfant<QLabel>("sujetMessage");
    return l ? l->text() : QString();
  }
  QString statut() const { return fenetre->statusBar()->currentMessage(); }
};
