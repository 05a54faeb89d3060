// An HTTPS form POST on loopback, with the thread's kept-alive connection and
// with a fresh connection (and TLS handshake) for every call.

#include "core/Settings.h"
#include "net/HttpClient.h"
#include "support/TestCa.h"
#include "support/TestHttpsServer.h"

#include <benchmark/benchmark.h>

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

void BM_HttpsPostReusedConnection(benchmark::State &state) {
  const QString url = loopback().server.url("/wbs.php");
  for (auto _ : state) {
    HttpResponse r = Http::postForm(url, kFields, UserAgent::Navigateur);
    if (!r.ok()) state.SkipWithError("request failed");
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

}  // namespace

int main(int argc, char **argv) {
  Http::GlobalInit http;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
