#pragma once
// The tarvel-server command line: one subcommand per task (init, serve and
// the administration commands). Runs in-process so that tests can call it.

#include <QStringList>
#include <QTextStream>

namespace Server {

// `args` excludes the program name. Returns the exit status: 0 done, 1 the
// task failed, 2 the command line is wrong.
int runCommand(const QStringList &args, QTextStream &out, QTextStream &err);

QString helpText();

}  // namespace Server
