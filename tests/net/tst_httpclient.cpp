// The HTTP client against a real HTTPS server on loopback whose certificate
// comes from an authority made for the test.

#include "core/Settings.h"
#include "net/HttpClient.h"
#include "support/TestCa.h"
#include "support/TestHttpsServer.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QScopeGuard>
#include <QtTest>

#include <atomic>
#include <thread>

// One authority and one server serve the whole run. Routes stay in place from test to test, while
// init() puts back the settings and empties the request log before each test and each data row.
class TestHttpClient : public QObject {
  Q_OBJECT

  TestCa ca_;
  // Declared after ca_ because it takes its address: members are built in this order and destroyed
  // in reverse, so the authority outlives the server.
  TestHttpsServer server_{&ca_};

  // A search's calls run on a thread that ends with the search.
  template <typename F>
  static void onNewThread(F f) {
    // Joining before returning lets the callers capture locals by reference and read results
    // straight afterwards. It also means the thread has ended before the next one starts.
    std::thread(f).join();
  }

  // Starts from default settings and replaces the current ones as a whole, so a limit changed by
  // an earlier test is dropped too.
  void trustTestCa(qint64 maxBody = 64ll * 1024 * 1024) {
    Settings s;
    s.extraCaFile = ca_.caFile();
    s.maxBodyBytes = maxBody;
    Settings::setCurrent(s);
  }

 private slots:
  void initTestCase() {
    // A failure in initTestCase() stops the run here, so the tests below can count on a working
    // authority and server.
    QVERIFY2(ca_.ok(), qPrintable(ca_.error()));
    server_.route("/echo", TestResponse{200, "pong"});
    QVERIFY(server_.start());
  }
  void init() {
    trustTestCa();
    // Lets the tests take constLast() as their own request.
    server_.clearRequests();
  }

  void formFieldsInOrderEmptyOnesIncluded_data() {
    QTest::addColumn<int>("userAgent");
    QTest::addColumn<QByteArray>("expectedAgent");
    // The default identity sends no User-Agent, hence the empty expected value.
    QTest::newRow("default identity") << int(UserAgent::ParDefaut) << QByteArray();
    QTest::newRow("browser identity")
        << int(UserAgent::Navigateur) << QByteArray(Http::BrowserUserAgent);
  }
  void formFieldsInOrderEmptyOnesIncluded() {
    QFETCH(int, userAgent);
    QFETCH(QByteArray, expectedAgent);
    const FormFields fields{{"critere", "Titre"}, {"saisie", "été & co=1+2"},
                            {"count", "Non"},     {"offset", ""},
                            {"nbRows", ""},       {"tmdb", ""}};
    const HttpResponse r = Http::postForm(server_.url("/echo"), fields, UserAgent(userAgent));
    QVERIFY2(r.ok(), qPrintable(r.description()));
    QCOMPARE(r.body, QByteArray("pong"));

    const TestRequest got = server_.requests().constLast();
    QCOMPARE(got.method, QByteArray("POST"));
    QCOMPARE(got.header("Content-Type"), QByteArray("application/x-www-form-urlencoded"));
    // Each field keeps its name and "=" even when the value is empty, and the order is that of the
    // list. In the value, é becomes the two UTF-8 bytes %C3%A9 and a space becomes %20, not "+".
    // The characters &, = and + are escaped so that they cannot be read as separators or as a
    // space.
    QCOMPARE(got.body, QByteArray("critere=Titre&saisie=%C3%A9t%C3%A9%20%26%20co%3D1%2B2"
                                  "&count=Non&offset=&nbRows=&tmdb="));
    QCOMPARE(got.header("User-Agent"), expectedAgent);
    // An Expect header would ask the server for an interim reply before the body is sent.
    QVERIFY(got.header("Expect").isEmpty());
  }

  void jsonBodyAndHeaders() {
    const QByteArray json = R"({"titre":"Léon","liens":[]})";
    const HttpResponse r = Http::postJson(server_.url("/echo"), json);
    QVERIFY2(r.ok(), qPrintable(r.description()));
    const TestRequest got = server_.requests().constLast();
    QCOMPARE(got.header("Content-Type"), QByteArray("application/json"));
    QCOMPARE(got.header("Accept"), QByteArray("application/json"));
    // The JSON goes out byte for byte, with é left as UTF-8.
    QCOMPARE(got.body, json);
    QVERIFY(got.header("User-Agent").isEmpty());
  }

  void emptyPost() {
    const HttpResponse r = Http::postEmpty(server_.url("/echo"));
    QVERIFY2(r.ok(), qPrintable(r.description()));
    const TestRequest got = server_.requests().constLast();
    QCOMPARE(got.method, QByteArray("POST"));
    QVERIFY(got.body.isEmpty());
    // A POST without a body still has to announce its length, here as zero, but has no content
    // type to declare.
    QCOMPARE(got.header("Content-Length"), QByteArray("0"));
    QVERIFY(got.header("Content-Type").isEmpty());
  }

  void multipartWithBasicAuthentication() {
    static const char raw[] = "\xFF\xD8\xFF\xE0 jpeg bytes \x00\x01\x02 end";
    // sizeof counts past the embedded NUL, where a string length would stop, and the minus one
    // drops the terminator.
    const QByteArray picture(raw, sizeof raw - 1);  // binary, with NUL bytes
    const HttpResponse r =
        Http::postMultipart(server_.url("/echo"), QStringLiteral("1.jpg"), picture, "AB123", "");
    QVERIFY2(r.ok(), qPrintable(r.description()));
    const TestRequest got = server_.requests().constLast();
    QVERIFY(got.header("Content-Type").startsWith("multipart/form-data; boundary="));
    // With an empty password the colon still belongs to the encoded pair.
    QCOMPARE(got.header("Authorization"), QByteArray("Basic ") + QByteArray("AB123:").toBase64());
    QVERIFY(got.body.contains("Content-Disposition: form-data; name=\"pic\"; filename=\"1.jpg\""));
    QVERIFY(got.body.contains("Content-Type: image/jpeg"));
    QVERIFY(got.body.contains(picture));
  }

  void redirectFollowed() {
    server_.route("/new", TestResponse{200, "arrived"});
    TestResponse moved{302, "moved"};
    // Location needs the full address, which includes the server's port, so it is built at run
    // time once the server is listening.
    moved.headers.append({"Location", server_.url("/new").toUtf8()});
    server_.route("/old", moved);
    const HttpResponse r = Http::get(server_.url("/old"), UserAgent::Navigateur);
    QVERIFY2(r.ok(), qPrintable(r.description()));
    QCOMPARE(r.status, 200);
    QCOMPARE(r.body, QByteArray("arrived"));
    QCOMPARE(r.finalUrl, server_.url("/new"));
    // The last request logged is the one for /new, so this shows the browser identity is sent
    // again after the redirect.
    QCOMPARE(server_.requests().constLast().header("User-Agent"),
             QByteArray(Http::BrowserUserAgent));
  }

  void untrustedCertificateRefused() {
    TestCa otherCa(QStringLiteral("Untrusted CA"));
    QVERIFY(otherCa.ok());
    // This server works normally, but its certificate comes from an authority that the current
    // settings do not include.
    TestHttpsServer impostor(&otherCa);
    impostor.route("/echo", TestResponse{200, "should not be read"});
    QVERIFY(impostor.start());

    const HttpResponse r = Http::get(impostor.url("/echo"));
    QVERIFY(!r.answered);
    QVERIFY(!r.ok());
    QVERIFY2(r.failure.contains(QStringLiteral("certificate"), Qt::CaseInsensitive) ||
                 r.failure.contains(QStringLiteral("SSL"), Qt::CaseInsensitive),
             qPrintable(r.failure));
    // The refusal has to come during the TLS handshake, before any request, and so any data in it,
    // has been sent.
    QCOMPARE(impostor.requests().size(), 0);

    // Without the extra authority, even the test server is refused.
    Settings::setCurrent(Settings());
    HttpRequest fresh;
    fresh.url = server_.url("/echo");
    fresh.freshConnection = true;  // a kept-alive connection was verified before
    QVERIFY(!Http::send(fresh).answered);
  }

  // The extra authority is trusted without a file in the temp folder: a
  // killed client would leave it there.
  void extraAuthorityLeavesNoFile() {
    // Both folders are created before TMPDIR changes. Made later, the second would land inside the
    // watched folder and spoil the listing at the end.
    QTemporaryDir temp, ailleurs;
    const QString copie = ailleurs.filePath(QStringLiteral("ca.pem"));
    QVERIFY(QFile::copy(ca_.caFile(), copie));  // a name nothing was prepared for yet
    // qgetenv() returns an empty value for a variable that is unset as well as for an empty one,
    // so this flag decides whether to restore it or remove it.
    const bool avait = qEnvironmentVariableIsSet("TMPDIR");
    const QByteArray avant = qgetenv("TMPDIR");
    qputenv("TMPDIR", QFile::encodeName(temp.path()));
    // A failed check returns from the function at once; the guard restores the variable on that
    // path too.
    const auto retour =
        qScopeGuard([&] { avait ? qputenv("TMPDIR", avant) : qunsetenv("TMPDIR"); });
    Settings s;
    s.extraCaFile = copie;
    Settings::setCurrent(s);
    HttpRequest fresh;
    fresh.url = server_.url("/echo");
    // A reused connection would skip the handshake, and the new authority file would not be put to
    // use.
    fresh.freshConnection = true;
    const HttpResponse r = Http::send(fresh);
    QVERIFY2(r.ok(), qPrintable(r.description()));
    // Hidden entries are listed as well, so a file whose name starts with a dot would be noticed.
    QCOMPARE(QDir(temp.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList());
  }

  void failedStatusIsAnAnswer() {
    server_.route("/boom", TestResponse{500, "server error page"});
    const HttpResponse r = Http::postForm(server_.url("/boom"), {{"a", "1"}});
    // A status of 500 still counts as answered, with its status and body kept; only ok() turns
    // false. In the tests with no reply at all, answered itself is false.
    QVERIFY(r.answered);
    QVERIFY(!r.ok());
    QCOMPARE(r.status, 500);
    QCOMPARE(r.body, QByteArray("server error page"));
  }

  void noAnswerWhenNothingListens() {
    TestHttpsServer closed(&ca_);
    // Starting and then stopping the server gives an address whose port was just released, so the
    // connection has nobody to reach.
    QVERIFY(closed.start());
    const QString url = closed.url("/echo");
    closed.stop();
    const HttpResponse r = Http::get(url);
    QVERIFY(!r.answered);
    QVERIFY(!r.failure.isEmpty());
    QVERIFY(r.failure.contains(url));
  }

  // Failure texts reach the console: credentials in an address stay out.
  void failureTextWithoutCredentials() {
    TestHttpsServer closed(&ca_);
    QVERIFY(closed.start());
    QString url = closed.url("/echo");
    closed.stop();
    // Inserts a login and password in front of the host. The failure text must drop them but still
    // name the host, so that it remains useful.
    url.replace(QStringLiteral("://"), QStringLiteral("://QX4521:m0tdepasse@"));
    const HttpResponse r = Http::get(url);
    QVERIFY(!r.answered);
    QVERIFY2(!r.failure.contains(QStringLiteral("m0tdepasse")), qPrintable(r.failure));
    QVERIFY2(r.failure.contains(QStringLiteral("127.0.0.1")), qPrintable(r.failure));
  }

  // The read limit counts silence, not total time. Shortened to 500 ms here.
  void stallAfterHeadersTimesOut() {
    QCOMPARE(HttpRequest().readTimeoutMs, 5000);  // the product's limit
    // The call returns the previous default, which the guard puts back. The value is shared by
    // later calls, so leaving 500 ms behind would affect the other tests.
    const int avant = Http::setDefaultReadTimeoutMs(500);
    const auto retour = qScopeGuard([avant] { Http::setDefaultReadTimeoutMs(avant); });
    TestResponse stall{200, "too late"};
    // The stall is far longer than the accepted 2.5 s, so a call that waited for the body could
    // not pass. The lower bound of 450 ms rejects a call that fails at once for another reason.
    stall.stallMs = 15000;
    server_.route("/stall", stall);
    QElapsedTimer clock;
    clock.start();
    const HttpResponse r = Http::get(server_.url("/stall"));
    const qint64 elapsed = clock.elapsed();
    QVERIFY(!r.answered);
    QVERIFY2(r.failure.contains(QStringLiteral("délai de lecture")), qPrintable(r.failure));
    QVERIFY2(elapsed >= 450 && elapsed < 2500, qPrintable(QString::number(elapsed)));
  }

  // A peer that sends one byte every 2 s never reaches the silence limit;
  // the overall limit of the settings (shortened to 3 s) ends the call, which
  // fails like a time-out. A call without a limit kind is not cut.
  void overallLimitEndsATrickle_data() {
    // The limit kind travels through the table as an int and is cast back to the enum when the
    // request is built.
    QTest::addColumn<int>("echeance");
    QTest::addColumn<bool>("post");
    QTest::newRow("web-service call") << int(HttpRequest::Echeance::Api) << true;
    QTest::newRow("picture download") << int(HttpRequest::Echeance::Image) << false;
  }
  void overallLimitEndsATrickle() {
    QFETCH(int, echeance);
    QFETCH(bool, post);
    QCOMPARE(Settings().apiTotalTimeoutSeconds, 30);  // the product's limits
    QCOMPARE(Settings().pictureTotalTimeoutSeconds, 60);
    // Copies the current settings instead of starting from defaults, which would lose the test
    // authority and make the call fail on its certificate.
    Settings s = *Settings::current();
    // Only the limit under test is short. If the call used the other one, 600 s would outlast the
    // trickle of 39 gaps of 2 s, and the call would succeed instead of timing out.
    s.apiTotalTimeoutSeconds = echeance == int(HttpRequest::Echeance::Api) ? 3 : 600;
    s.pictureTotalTimeoutSeconds = echeance == int(HttpRequest::Echeance::Image) ? 3 : 600;
    Settings::setCurrent(s);
    TestResponse goutte{200, QByteArray(40, 'x')};
    goutte.trickleChunks = 40;
    goutte.trickleIntervalMs = 2000;  // 78 s in all
    server_.route("/goutte", goutte);

    HttpRequest req;
    req.url = server_.url("/goutte");
    req.echeance = HttpRequest::Echeance(echeance);
    if (post) {
      req.method = HttpRequest::Method::Post;
      req.encoding = HttpRequest::Encoding::Form;
      req.fields = {{"critere", "Titre"}};
    }
    QElapsedTimer clock;
    clock.start();
    const HttpResponse r = Http::send(req);
    const qint64 elapsed = clock.elapsed();
    QVERIFY(!r.answered);
    QVERIFY2(r.failure.startsWith(QStringLiteral("délai de lecture dépassé")),
             qPrintable(r.failure));
    QVERIFY2(r.failure.contains(QStringLiteral("127.0.0.1")), qPrintable(r.failure));
    // The range fits the 3 s limit and ends before the 78 s trickle could. The silence limit stays
    // at 5 s, which gaps of 2 s do not reach.
    QVERIFY2(elapsed >= 2900 && elapsed < 6000, qPrintable(QString::number(elapsed)));
    if (!post) {
      // The picture helper takes the same limit.
      clock.restart();
      const HttpResponse image = Http::getImage(server_.url("/goutte"));
      QVERIFY(!image.answered);
      QVERIFY2(image.failure.startsWith(QStringLiteral("délai de lecture dépassé")),
               qPrintable(image.failure));
      QVERIFY2(clock.elapsed() < 6000, qPrintable(QString::number(clock.elapsed())));
    }
  }

  // Without a limit kind only silence ends a call: a trickle outlasting the
  // limits of the settings still arrives whole.
  void callWithoutLimitKindIsNotCut() {
    Settings s = *Settings::current();
    s.apiTotalTimeoutSeconds = 1;
    s.pictureTotalTimeoutSeconds = 1;
    Settings::setCurrent(s);
    TestResponse goutte{200, QByteArray(3, 'x')};
    goutte.trickleChunks = 3;
    // Three chunks have two gaps between them, so the answer takes about 2 s, twice the limits set
    // above.
    goutte.trickleIntervalMs = 1000;
    server_.route("/goutteCourte", goutte);
    const HttpResponse r = Http::get(server_.url("/goutteCourte"));
    QVERIFY2(r.ok(), qPrintable(r.description()));
    QCOMPARE(r.body, QByteArray(3, 'x'));
  }

  void slowButSteadyAnswerSucceeds() {
    const int avant = Http::setDefaultReadTimeoutMs(500);
    const auto retour = qScopeGuard([avant] { Http::setDefaultReadTimeoutMs(avant); });
    TestResponse trickle{200, QByteArray(600, 'x')};
    trickle.trickleChunks = 4;
    trickle.trickleIntervalMs = 200;  // 600 ms in all, never 500 ms of silence
    server_.route("/trickle", trickle);
    QElapsedTimer clock;
    clock.start();
    const HttpResponse r = Http::get(server_.url("/trickle"));
    QVERIFY2(r.ok(), qPrintable(r.description()));
    QCOMPARE(r.body, QByteArray(600, 'x'));
    // Confirms that the call really lasted longer than the 500 ms read limit; a faster answer
    // would prove nothing about it.
    QVERIFY(clock.elapsed() > 500);
  }

  void oversizeBodyRefused_data() {
    QTest::addColumn<bool>("unknownLength");
    // An announced length can be refused from the headers alone. Without one, the bytes have to be
    // counted as they arrive, and the row below covers that path.
    QTest::newRow("announced length") << false;
    QTest::newRow("streamed without length") << true;
  }
  void oversizeBodyRefused() {
    QFETCH(bool, unknownLength);
    trustTestCa(10000);
    TestResponse big{200, QByteArray(50000, 'z')};
    big.unknownLength = unknownLength;
    server_.route("/big", big);
    const HttpResponse r = Http::get(server_.url("/big"));
    QVERIFY(!r.answered);
    QVERIFY2(r.failure.contains(QStringLiteral("trop volumineuse")), qPrintable(r.failure));
    // What was received before the refusal is not handed over as a partial body.
    QVERIFY(r.body.isEmpty());

    // The same 10000 as the cap, so the comparison has to refuse only what is above it.
    server_.route("/small", TestResponse{200, QByteArray(10000, 'y')});
    QVERIFY(Http::get(server_.url("/small")).ok());  // the cap itself is allowed
  }

  // A connection left by an ended thread is taken up by the next thread;
  // a fresh connection is neither taken from nor left to the others.
  void connectionOutlivesItsThread_data() {
    QTest::addColumn<bool>("fresh");
    QTest::addColumn<int>("connections");
    QTest::newRow("kept-alive connection reused") << false << 1;
    QTest::newRow("fresh connection") << true << 2;
  }
  void connectionOutlivesItsThread() {
    QFETCH(bool, fresh);
    QFETCH(int, connections);
    // A server of its own for each row makes the connection count start at zero.
    TestHttpsServer own(&ca_);  // no connection to it is kept yet
    own.route("/echo", TestResponse{200, "pong"});
    QVERIFY(own.start());
    HttpRequest req;
    req.url = own.url("/echo");
    std::atomic<int> good{0};
    onNewThread([&] {
      for (int i = 0; i < 2; ++i) good += Http::send(req).ok();  // a reset handle keeps sharing
    });
    // The second thread sends either a shared or a fresh request, and the third always a shared
    // one. Without a fresh request the four calls use 1 connection. With one, the second thread
    // opens another and the third goes back to the first, which makes 2.
    req.freshConnection = fresh;
    onNewThread([&] { good += Http::send(req).ok(); });
    req.freshConnection = false;
    onNewThread([&] { good += Http::send(req).ok(); });  // the first thread's connection
    // Two calls from the first thread and one from each of the others; a failed call would make
    // the connection count meaningless.
    QCOMPARE(good.load(), 4);
    QCOMPARE(own.connectionCount(), connections);
  }

  // What was verified under one trust is not reused under another: neither a
  // kept-alive connection nor the store of authorities.
  void trustIsNotMixed_data() {
    QTest::addColumn<bool>("sameServer");
    // The first row could go wrong by reusing an open connection. The second has no connection to
    // reuse, so only a kept store of authorities could let it through.
    QTest::newRow("server reached before") << true;
    QTest::newRow("another server") << false;
  }
  void trustIsNotMixed() {
    QFETCH(bool, sameServer);
    TestHttpsServer first(&ca_), second(&ca_);
    first.route("/echo", TestResponse{200, "pong"});
    second.route("/echo", TestResponse{200, "pong"});
    QVERIFY(first.start() && second.start());
    bool trusted = false;
    // The result is carried out of the thread and checked here, since a failed QVERIFY inside the
    // lambda would return only from the lambda.
    onNewThread([&] { trusted = Http::get(first.url("/echo")).ok(); });
    QVERIFY(trusted);

    Settings::setCurrent(Settings());  // the system authorities alone
    TestHttpsServer &target = sameServer ? first : second;
    // When the target is the first server, its log already holds the accepted request, which would
    // break the count of zero below.
    target.clearRequests();
    HttpResponse r;
    onNewThread([&] { r = Http::get(target.url("/echo")); });
    QVERIFY2(!r.answered, qPrintable(r.description()));
    QCOMPARE(target.requests().size(), 0);
  }

  void severalThreadsAtOnce() {
    // The answer repeats the request body, so a reply delivered to the wrong thread can be
    // recognised.
    server_.route("/who", [](const TestRequest &req) {
      return TestResponse{200, "you are " + req.body};
    });
    std::atomic<int> good{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
      // t is captured by value because the loop changes it while the threads run; the other
      // captures outlive the threads.
      threads.emplace_back([&, t] {
        for (int i = 0; i < 10; ++i) {
          const QString me = QStringLiteral("%1-%2").arg(t).arg(i);
          const HttpResponse r = Http::postForm(server_.url("/who"), {{"n", me}});
          // The names hold only digits and a hyphen, which form encoding leaves alone, so the body
          // can be compared as plain text. Thread 1 at step 2 expects "you are n=1-2".
          if (r.ok() && r.body == "you are n=" + me.toUtf8()) ++good;
        }
      });
    }
    // All threads must be joined before the counter is read, and destroying one that is still
    // joinable would end the program.
    for (auto &th : threads) th.join();
    QCOMPARE(good.load(), 40);
  }
};

int main(int argc, char **argv) {
  // Built first and therefore destroyed last, so it covers the test object and the requests its
  // threads send.
  Http::GlobalInit http;
  QCoreApplication app(argc, argv);
  TestHttpClient test;
  // qExec() returns a non-zero value when tests fail, which becomes the exit code of the program.
  return QTest::qExec(&test, argc, argv);
}

#include "tst_httpclient.moc"
