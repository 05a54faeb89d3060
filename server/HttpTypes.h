#pragma once
// One HTTP request as the web services see it (body read whole, within its
// size limit) and the answer they give.

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <optional>

namespace Server {

struct Request {
  QByteArray method;
  QString path;  // decoded by the HTTP layer, without the query
  QByteArray contentType;
  QByteArray body;
  QString clientAddress;             // from the connection itself, never from a header
  std::optional<QString> basicUser;  // user name of basic authentication, when sent
  QString basicPassword;             // its password; never logged
};

struct Response {
  int status = 200;
  QByteArray body;
  QByteArray contentType = "text/plain; charset=utf-8";
  QList<QPair<QByteArray, QByteArray>> headers;
  // Static files: sent from this open descriptor (owned, closed by the HTTP
  // layer) instead of the body.
  int fileFd = -1;
  qint64 fileSize = 0;
  // One word for the request log (why a request was refused); never a body.
  QString note;

  void addHeader(const QByteArray &name, const QByteArray &value) {
    headers.append(qMakePair(name, value));
  }

  static Response text(int status, const QByteArray &body, const QString &note = {}) {
    Response r;
    r.status = status;
    r.body = body;
    r.note = note;
    return r;
  }
  static Response json(const QByteArray &body) {
    Response r;
    r.body = body;
    r.contentType = "application/json; charset=utf-8";
    return r;
  }
};

}  // namespace Server
