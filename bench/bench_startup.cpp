// Process start to the main window's first paint: the client against an empty
// main window under the same style sheet, each spawned as a real process and
// timed from the spawn to the line it prints once painted. Runs alternate
// between the two so that the machine's load weighs on both alike. The client
// finds no server (its addresses point at a closed port on 127.0.0.1), as a
// start without network does.
//   bench_startup [--runs=N] [--client=PATH] [--benchmark_filter=REGEX]
// (--client times another build of the client, an older one for instance).
// QT_QPA_PLATFORM from the environment is kept (offscreen when unset).

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern char **environ;

namespace {

using Clock = std::chrono::steady_clock;

struct Mesure {
  double ms = -1;   // spawn to the painted line; negative when the run failed
  double cpu = -1;  // processor time the program reports having used by then
  std::string sortie;
};

// Spawns the program, returns the time until it printed its first-paint line,
// then waits for it to end (at most 30 s in all).
Mesure lancer(const std::vector<std::string> &argv, const std::vector<std::string> &env) {
  Mesure m;
  int tube[2];
  if (pipe(tube) != 0) return m;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, tube[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, tube[0]);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  std::vector<char *> args, envp;
  for (const std::string &a : argv) args.push_back(const_cast<char *>(a.c_str()));
  args.push_back(nullptr);
  for (const std::string &e : env) envp.push_back(const_cast<char *>(e.c_str()));
  envp.push_back(nullptr);

  pid_t pid = 0;
  const Clock::time_point debut = Clock::now();
  const int erreur = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  close(tube[1]);
  if (erreur != 0) {
    close(tube[0]);
    std::fprintf(stderr, "bench_startup: cannot start %s: %s\n", args[0], std::strerror(erreur));
    return m;
  }
  const Clock::time_point limite = debut + std::chrono::seconds(30);
  char buffer[512];
  for (;;) {
    const auto reste =
        std::chrono::duration_cast<std::chrono::milliseconds>(limite - Clock::now()).count();
    pollfd p{tube[0], POLLIN, 0};
    if (reste <= 0 || poll(&p, 1, int(reste)) <= 0) break;
    const ssize_t n = read(tube[0], buffer, sizeof buffer);
    if (n <= 0) break;
    m.sortie.append(buffer, size_t(n));
    if (m.ms < 0 && m.sortie.find("premier affichage") != std::string::npos)
      m.ms = std::chrono::duration<double, std::milli>(Clock::now() - debut).count();
    if (m.ms >= 0 && m.sortie.find('\n', m.sortie.find("premier affichage")) != std::string::npos)
      break;
  }
  close(tube[0]);
  const size_t cpu = m.sortie.find("processeur ");
  if (cpu != std::string::npos) m.cpu = std::atof(m.sortie.c_str() + cpu + 11);
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (Clock::now() > limite) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      m.ms = -1;
      break;
    }
    usleep(2000);
  }
  return m;
}

struct Serie {
  std::vector<double> ms;
  int echecs = 0;
  double min() const { return *std::min_element(ms.begin(), ms.end()); }
  double max() const { return *std::max_element(ms.begin(), ms.end()); }
  double mediane() const {
    std::vector<double> v = ms;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
  }
};

double chargeMachine() {
  double charge = -1;
  if (FILE *f = std::fopen("/proc/loadavg", "r")) {
    if (std::fscanf(f, "%lf", &charge) != 1) charge = -1;
    std::fclose(f);
  }
  return charge;
}

bool copierDossier(const QString &from, const QString &to) {
  QDir().mkpath(to);
  const QDir source(from);
  for (const QFileInfo &e : source.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot)) {
    const QString cible = QDir(to).filePath(e.fileName());
    if (e.isDir() ? !copierDossier(e.filePath(), cible) : !QFile::copy(e.filePath(), cible))
      return false;
  }
  return true;
}

}  // namespace

int main(int argc, char **argv) {
  int runs = 7;
  std::string filtre = ".";
  std::string autreClient;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a.rfind("--runs=", 0) == 0) runs = std::max(1, std::atoi(a.c_str() + 7));
    if (a.rfind("--benchmark_filter=", 0) == 0) filtre = a.substr(19);
    if (a.rfind("--client=", 0) == 0) autreClient = a.substr(9);
  }
  // Same filter convention as the other benchmarks of scripts/bench.sh.
  if (!QString::fromStdString("BM_Startup")
           .contains(QRegularExpression(QString::fromStdString(filtre))))
    return 0;

  QCoreApplication app(argc, argv);
  const QString bin = QDir(QCoreApplication::applicationDirPath()).absoluteFilePath("..");
  const std::string client =
      autreClient.empty() ? QDir(bin).filePath("tarvel-vadi").toStdString() : autreClient;
  const std::string reference =
      QDir(QCoreApplication::applicationDirPath()).filePath("startup_reference").toStdString();

  // A private resource folder (the client writes its local store there) and
  // settings whose every address is refused at once: a socket bound to a
  // loopback port that never listens.
  QTemporaryDir dossier;
  const QString ressources = dossier.filePath("resources");
  if (!dossier.isValid() || !copierDossier(QDir(bin).filePath("resources"), ressources)) {
    std::fprintf(stderr, "bench_startup: cannot copy %s/resources\n", qPrintable(bin));
    return 1;
  }
  const int ferme = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in adresse{};
  adresse.sin_family = AF_INET;
  adresse.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t longueur = sizeof adresse;
  if (ferme < 0 || bind(ferme, reinterpret_cast<sockaddr *>(&adresse), sizeof adresse) != 0 ||
      getsockname(ferme, reinterpret_cast<sockaddr *>(&adresse), &longueur) != 0) {
    std::fprintf(stderr, "bench_startup: no loopback port\n");
    return 1;
  }
  const QString racine = QStringLiteral("https://127.0.0.1:%1/").arg(ntohs(adresse.sin_port));
  const QString ini = dossier.filePath("tarvel.ini");
  {
    QFile f(ini);
    if (!f.open(QIODevice::WriteOnly)) return 1;
    f.write(QStringLiteral("[server]\nwbsBaseUrl=%1wp-content/plugins/tarvelcine/\n"
                           "[network]\nprobeUrl=%1probe\nipEchoUrl=%1ip\n")
                .arg(racine)
                .toUtf8());
  }

  const std::string plateforme = qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")
                                     ? "offscreen"
                                     : qgetenv("QT_QPA_PLATFORM").toStdString();
  std::vector<std::string> env;
  for (char **e = environ; *e; ++e) {
    const std::string v = *e;
    if (v.rfind("QT_QPA_PLATFORM=", 0) != 0 && v.rfind("TARVEL_", 0) != 0) env.push_back(v);
  }
  env.push_back("QT_QPA_PLATFORM=" + plateforme);
  env.push_back("TARVEL_QUITTER_APRES_AFFICHAGE=1");
  env.push_back("TARVEL_RESOURCES=" + ressources.toStdString());
  env.push_back("TARVEL_SETTINGS=" + ini.toStdString());

  const std::vector<std::string> cmdClient{client};
  const std::vector<std::string> cmdReference{
      reference, QDir(ressources).filePath("styles.qss").toStdString()};

  // One run of each first, not counted: the client creates its local store
  // and both bring their files into the page cache.
  lancer(cmdClient, env);
  lancer(cmdReference, env);

  const double chargeAvant = chargeMachine();
  Serie sClient, sReference, cpuClient, cpuReference;
  for (int i = 0; i < runs; ++i) {
    for (int k = 0; k < 2; ++k) {
      const bool estClient = (i + k) % 2 == 0;
      const Mesure m = lancer(estClient ? cmdClient : cmdReference, env);
      Serie &s = estClient ? sClient : sReference;
      if (m.ms < 0) {
        ++s.echecs;
      } else {
        s.ms.push_back(m.ms);
        // An older client prints no processor time.
        if (m.cpu >= 0) (estClient ? cpuClient : cpuReference).ms.push_back(m.cpu);
      }
    }
  }
  if (sClient.ms.empty() || sReference.ms.empty()) {
    std::fprintf(stderr,
                 "bench_startup: no run painted its window (client %d, reference %d failed)\n",
                 sClient.echecs, sReference.echecs);
    return 1;
  }

  std::printf(
      "BM_Startup: process start -> main window painted, QT_QPA_PLATFORM=%s, %d runs each, "
      "load %.2f before / %.2f after\n",
      plateforme.c_str(), runs, chargeAvant, chargeMachine());
  std::printf("  %-44s %9s %9s %9s\n", "", "min ms", "median ms", "max ms");
  const auto ligne = [](const char *nom, const Serie &s) {
    std::printf("  %-44s %9.1f %9.1f %9.1f", nom, s.min(), s.mediane(), s.max());
    if (s.echecs) std::printf("  (%d runs failed)", s.echecs);
    std::printf("\n");
  };
  ligne("tarvel-vadi (no server reachable)", sClient);
  ligne("reference: empty QMainWindow + styles.qss", sReference);
  std::printf("  ratio of medians %.2fx, of minimums %.2fx (goal <= 1.5x)\n",
              sClient.mediane() / sReference.mediane(), sClient.min() / sReference.min());
  // Processor time is what a loaded machine disturbs least.
  if (!cpuClient.ms.empty() && !cpuReference.ms.empty()) {
    std::printf("  processor time of the process until painted:\n");
    ligne("tarvel-vadi", cpuClient);
    ligne("reference", cpuReference);
    std::printf("  ratio of medians %.2fx, of minimums %.2fx\n",
                cpuClient.mediane() / cpuReference.mediane(), cpuClient.min() / cpuReference.min());
  }
  close(ferme);
  return 0;
}
