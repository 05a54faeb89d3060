#pragma once
// The two reporting channels: console lines and status-bar notices. Any
// thread may report; the window connects to the hub's signals, so the text
// reaches its widgets on the main thread (queued when sent from a worker).

#include <QObject>
#include <QString>

#include <exception>

// Who reports decides how long a notice stays in the status bar.
enum class Composant {
  Main,        // application core and views: 5000 ms
  DbMysql,     // remote store: 2000 ms
  DbSqlite,    // local store: 2000 ms
  MovieSearch  // scraping component: 2000 ms
};

class ReportHub : public QObject {
  Q_OBJECT
 public:
  static ReportHub &instance();

 signals:
  void consoleLine(const QString &line);
  void statusNotice(const QString &message, int durationMs);

 private:
  ReportHub() = default;
};

namespace Reporting {

int dureeNotice(Composant composant);

// Appends one line to the console.
void printConsole(const QString &line);

// Shows a notice in the status bar for the component's duration.
void printInfoMessage(Composant composant, const QString &message);

// "Erreur  : " + failure + " ligne No : " + place, the line every store,
// scraping and view operation writes when it catches a failure.
QString ligneErreur(const QString &echec, const QString &place);
void printErreur(const QString &echec, const QString &place);
// The same line for a caught exception (its text is UTF-8, as StoreError writes it).
void printErreur(const std::exception &e, const QString &place);

}  // namespace Reporting
