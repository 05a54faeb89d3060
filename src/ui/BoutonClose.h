#pragma once
// The close label on a closable tab: a 15 x 15 cross, white on the current
// tab and black on the others, bolder under the pointer.

#include <QLabel>

class QTabWidget;

class BoutonClose : public QLabel {
  Q_OBJECT
 public:
  BoutonClose(bool tabSelected, QTabWidget *table, const QString &name, QWidget *parent = nullptr);

  void setSelection(bool selected);
  bool tabSelected() const { return tabSelected_; }
  QTabWidget *table() const { return table_; }
  QString name() const { return objectName(); }
  // The picture shown now (one of the four crosses).
  QString imageCourante() const { return image_; }

 protected:
  bool eventFilter(QObject *watched, QEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;

 private:
  void montrer(const QString &relative);
  void closeTab();

  QTabWidget *table_;
  bool tabSelected_;
  QString image_;
};
