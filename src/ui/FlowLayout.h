#pragma once
// A layout that places its items left to right and wraps to a new line when
// the next one would pass the right edge, like words in a paragraph. The
// detail view lays its lines of names (cast, directors, genres) with it.

#include <QLayout>
#include <QList>

class FlowLayout : public QLayout {
  Q_OBJECT
 public:
  // With a parent widget the contents margins are zero. A negative spacing
  // keeps the layout's default.
  explicit FlowLayout(QWidget *parent = nullptr, int spacing = -1);
  ~FlowLayout() override;

  void addItem(QLayoutItem *item) override;
  int count() const override;
  QLayoutItem *itemAt(int index) const override;
  QLayoutItem *takeAt(int index) override;

  // Schedules the deletion of every item's widget; the items stay listed.
  void clear();
  // Applies the style to every item's widget.
  void setStyleSheet(const QString &style);

  Qt::Orientations expandingDirections() const override;
  bool hasHeightForWidth() const override;
  int heightForWidth(int width) const override;
  QSize minimumSize() const override;
  QSize sizeHint() const override;
  void setGeometry(const QRect &rect) override;

 private:
  // Places the items in the rectangle (or only measures) and returns the
  // height reached.
  int placer(const QRect &rect, bool mesureSeule) const;

  QList<QLayoutItem *> items_;
};
