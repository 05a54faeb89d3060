// tarvel-server: the reference server and its administration commands.

#include "net/HttpClient.h"
#include "server/Cli.h"

#include <QStringList>
#include <QTextStream>

#include <cstdio>

int main(int argc, char **argv) {
  // Ignores SIGPIPE: a client may close its connection while we answer.
  Http::GlobalInit http;
  QStringList args;
  for (int i = 1; i < argc; ++i) args << QString::fromLocal8Bit(argv[i]);
  QTextStream out(stdout);
  QTextStream err(stderr);
  return Server::runCommand(args, out, err);
}
