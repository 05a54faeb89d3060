// An HTTPS form POST on loopback, with the thread's kept-alive connection and
// with a fresh connection (and TLS handshake) for every call; and the same
// call made as a search makes it, from a new thread each time, against the
// same call repeated on one long-lived thread.

#include "core/Settings.h"
#include "net/HttpClient.h"
#include "support/TestCa.h"
#include "support/TestHttpsServer.h"

#include "RatioReporter.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <thread>

namespace {

struct Loopback {
  TestCa ca;
  TestHttpsServer server{&ca};
  Loopback() {
    server.route("/wbs.php", TestResponse{200, "1234"});
    server.start();
    Settings s;
    s.extraCaFile = ca.caFile();
    Settings::setCurrent(s);
  }
};

Loopback &loopback() {
  static Loopback l;
  return l;
}

const FormFields kFields{{"critere", "Titre"}, {"saisie", "amelie"}, {"count", "Oui"},
                         {"offset", ""},       {"nbRows", ""},       {"typeDemande", "FIRST"},
                         {"tmdb", ""}};

bool wbsPost(const QString &url) {
  return Http::postForm(url, kFields, UserAgent::Navigateur).ok();
}

void BM_HttpsPostReusedConnection(benchmark::State &state) {
  const QString url = loopback().server.url("/wbs.php");
  for (auto _ : state) {
    if (!wbsPost(url)) state.SkipWithError("request failed");
  }
}
BENCHMARK(BM_HttpsPostReusedConnection)->UseRealTime();

void BM_HttpsPostNewConnection(benchmark::State &state) {
  HttpRequest req;
  req.url = loopback().server.url("/wbs.php");
  req.method = HttpRequest::Method::Post;
  req.encoding = HttpRequest::Encoding::Form;
  req.fields = kFields;
  req.freshConnection = true;
  for (auto _ : state) {
    HttpResponse r = Http::send(req);
    if (!r.ok()) state.SkipWithError("request failed");
  }
}
BENCHMARK(BM_HttpsPostNewConnection)->UseRealTime();

// What a search does: its worker runs on a thread of its own, which ends
// with the search.
void BM_WbsPostNewThreadPerCall(benchmark::State &state) {
  const QString url = loopback().server.url("/wbs.php");
  for (auto _ : state) {
    bool ok = false;
    std::thread([&] { ok = wbsPost(url); }).join();
    if (!ok) state.SkipWithError("request failed");
  }
}
BENCHMARK(BM_WbsPostNewThreadPerCall)->UseRealTime();

// The reference: the same thread start and call, on one thread kept alive.
void BM_WbsPostOneKeptAliveThread(benchmark::State &state) {
  const QString url = loopback().server.url("/wbs.php");
  for (auto _ : state) {
    bool ok = false;
    std::thread([&] { ok = true; }).join();  // the same thread start, outside the call
    ok = ok && wbsPost(url);
    if (!ok) state.SkipWithError("request failed");
  }
}
BENCHMARK(BM_WbsPostOneKeptAliveThread)->UseRealTime();

// A new thread's first TLS handshake under the system authorities alone (the
// loopback server's authority is not among them, so it is refused once its
// certificate is checked): what trusting the system bundle costs a new thread.
void BM_SystemTrustNewThreadHandshake(benchmark::State &state) {
  HttpRequest req;
  req.url = loopback().server.url("/wbs.php");
  req.freshConnection = true;
  const std::shared_ptr<const Settings> before = Settings::current();
  Settings::setCurrent(Settings());
  for (auto _ : state) {
    bool refused = false;
    std::thread([&] { refused = !Http::send(req).answered; }).join();
    if (!refused) state.SkipWithError("the system authorities trusted the test server");
  }
  Settings::setCurrent(*before);
}
BENCHMARK(BM_SystemTrustNewThreadHandshake)->UseRealTime();

}  // namespace

int main(int argc, char **argv) {
  Http::GlobalInit http;
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const std::optional<double> product = reporter.nanos("BM_WbsPostNewThreadPerCall");
  const std::optional<double> reference = reporter.nanos("BM_WbsPostOneKeptAliveThread");
  if (product && reference)
    std::printf(
        "wbs-like POST on a new thread per call (what a search does): %.3f ms\n"
        "the same on one kept-alive thread: %.3f ms\n"
        "ratio: %.2fx\n",
        *product / 1e6, *reference / 1e6, *product / *reference);
  benchmark::Shutdown();
  return 0;
}
