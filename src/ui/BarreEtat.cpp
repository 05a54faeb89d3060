#include "ui/BarreEtat.h"

#include <QEvent>
#include <QStatusBar>
#include <QWidget>

namespace BarreEtat {

namespace {

const QString kNom = QStringLiteral("attenteFinDesMessages");

class Attente : public QObject {
 public:
  explicit Attente(QStatusBar *bar) : QObject(bar), bar_(bar) { setObjectName(kNom); }

  bool eventFilter(QObject *watched, QEvent *event) override {
    if (event->type() == QEvent::Show && !bar_->currentMessage().isEmpty()) {
      auto *w = static_cast<QWidget *>(watched);
      // As the bar does for its own: hidden now, not marked as hidden on
      // purpose, so the end of the message shows it again.
      w->hide();
      w->setAttribute(Qt::WA_WState_ExplicitShowHide, false);
    }
    return false;
  }

 private:
  QStatusBar *bar_;
};

}  // namespace

void attendreFinDesMessages(QStatusBar *bar, QWidget *widget) {
  // One filter per bar (no meta-object: found by name).
  QObject *attente = bar->findChild<QObject *>(kNom, Qt::FindDirectChildrenOnly);
  if (!attente) attente = new Attente(bar);
  widget->installEventFilter(attente);
}

}  // namespace BarreEtat
