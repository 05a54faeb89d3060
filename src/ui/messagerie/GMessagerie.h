#pragma once
// The messaging tab: the received or sent list in a table, and below it the
// selected message or an editor for a new message or a reply. Each command
// rebuilds the whole tab, queued after the click that asked for it.

#include "core/MessageRecord.h"

#include <QString>
#include <QVBoxLayout>
#include <QVector>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QTextEdit;

class gMessagerie : public QVBoxLayout {
  Q_OBJECT
 public:
  // typeAffichage: "display", "editM" (new message) or "editR" (reply);
  // rowToSelect: a row of the table (an index of lignes()), or < 0.
  gMessagerie(const QVector<Message> &datas, const QString &typeMessages,
              const QString &typeAffichage, int rowToSelect);

  const QVector<Message> &lignes() const { return lignes_; }
  QTableWidget *table() const { return table_; }

 public slots:
  void envoyer();
  void envoyerReponse();
  void corbeille(int index);
  void ecrire();
  void repondre();
  void messagesRecus();
  void messagesEnvoyes();
  void onClickedRow(int row, int column);
  void DisplayUpMessage();
  void DisplayDownMessage();
  void setFocusM();
  void setFocusR();

 private:
  bool recus() const;
  // The record of a table row, whatever the sort; -1 when there is none.
  int indexDeLigne(int row) const;
  int rangeeDe(int index) const;
  int rangeeSelectionnee() const;
  void selectionner(int rangee);
  void montrer(int index);
  void construireTable();
  QWidget *construireBas(int rowToSelect);

  QVector<Message> lignes_;
  QString typeMessages_;
  QString typeAffichage_;
  QTableWidget *table_ = nullptr;
  QPushButton *repondre_ = nullptr;
  QLabel *sujet_ = nullptr;
  QLabel *contenu_ = nullptr;
  QComboBox *typeMessage_ = nullptr;
  QLineEdit *sujetSaisi_ = nullptr;
  QTextEdit *contenuSaisi_ = nullptr;
};

// Replaces the messaging tab; typeMessage "messagesEnvoyes" shows the sent
// list, any other value the received list.
void displayMessagerie(const QVector<Message> &messages, const QString &typeMessage,
                       const QString &typeAffichage, int rowToSelect, bool setFocus);

// Fills the mailbox's display hook with this view.
void installerVueMessagerie();
