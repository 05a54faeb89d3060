#pragma once
// The table of the user's own programmes ("Mes Fiches"): view, edit and
// delete commands per row; a published programme is view only.

#include "ui/programmes/FicheMenu.h"

#include <QVBoxLayout>

class QTableWidget;

class gTables : public QVBoxLayout {
  Q_OBJECT
 public:
  gTables(const QVector<Programmes::LigneFiche> &datas, const QString &typeTable);

  const QVector<Programmes::LigneFiche> &datas() const { return datas_; }
  QTableWidget *table() const { return table_; }

 public slots:
  void voir(const QString &idFicheProgramme);
  void editer(const Programmes::LigneFiche &ligne);
  void corbeille(const Programmes::LigneFiche &ligne);

 private:
  QVector<Programmes::LigneFiche> datas_;
  QString typeTable_;
  QTableWidget *table_ = nullptr;
};

void displayMesFiches(const QVector<Programmes::LigneFiche> &lignes, bool focus);

// Fills the display hooks of the programme commands with these pages.
void installerVuesProgrammes();
