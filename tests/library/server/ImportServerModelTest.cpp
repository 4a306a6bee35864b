// The server-account client against the loopback server of tools/http-test-server, which logs
// every request line: canned answers per request name in one folder per case, the addresses
// that went out (escapes included), the local codes set before anything is sent, and the
// helpers against Python and base64(1).

#include "library/server/ImportServerModel.h"

#include "platform/Process.h"
#include "platform/ThreadRegistry.h"
#include "support/HttpTestServer.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>

#include <type_traits>

namespace marlix::import_server_model_test {
namespace {

using test::HttpTestServer;

// Drives the server-account client against canned answers and checks what it returns, which status
// code it leaves and which request lines reached the server. Each server case picks a folder of
// answers by changing the base address, then runs the request through a helper thread and waits
// for it. Folder, log and server are shared by the whole suite, so the log is removed before each
// case, while the client is new for each. The helper tests at the end need no server; two of them
// compare with python3 and base64 and are skipped where those are not installed.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// Requests block and refuse the main thread: run `f` on a registered thread and wait.
template <class F>
auto offMain(F f)
{
    // The result type must be default-constructible and cannot be void. The join comes before the
    // return, so the thread has finished writing the result, and the locals that `f` captured by
    // reference outlive their use.
    std::invoke_result_t<F&> result{};
    auto thread = ThreadRegistry::shared().start("test-import", [&](std::stop_token) { result = f(); });
    thread->join();
    return result;
}

// Sizes are counted in blocks: storage_used 10 with block_size 1024 has to come out as 10240
// bytes. The layer without a name, the resource without "res" and the res_area that is no address
// are there to be left out by the reader.
const QByteArray kAccount = R"(<?xml version="1.0" encoding="UTF-8"?>
<account>
  <user block_size="1024" storage_used="10" storage_allowed="100" transfer_used="3" transfer_allowed="50"
        account_expiry="2030-06-15T12:30:05Z" facebook="1"/>
  <fullname>Jo Sailor</fullname>
  <user_api_key>KEY-123</user_api_key>
  <service name="Weather" api="https://w.example/api" api_meteogram="https://w.example/m" usr="jo"
           key_scale="https://w.example/scale" res_area="not an address">
    <resource name="GFS" duration="7.5" interval="3" res="2">
      <layer name="wind" mode="1" meteo="2" scale_id="3"/>
      <layer mode="9"/>
    </resource>
    <resource name="no res"/>
  </service>
</account>
)";

// Every MIME type of the table, one file without a name and one of an unknown type.
const QByteArray kCatalog = R"(<catalog>
  <file filename="b10.gpx" mimetype="application/gpx+xml" date="2020-01-01T10:00:00Z"/>
  <file filename="b9.kml" mimetype="application/vnd.google-earth.kml+xml" date="2021-05-01"/>
  <file filename="a.kmz" mimetype="application/vnd.google-earth.KMZ" date="2019-01-01"/>
  <file filename="w2.grb" mimetype="application/grb" date="2022-02-02T00:00:00Z"/>
  <file filename="w1.grib" mimetype="application/x-grib" date="2022-02-02T00:00:00Z"/>
  <file filename="pic.png" mimetype="image/png" date="2018-01-01"/>
  <file filename="pic2.jpeg" mimetype="image/jpeg" date="2018-01-02"/>
  <file filename="pic3.jpg" mimetype="image/jpg" date="2018-01-03"/>
  <file filename="w.bz2" mimetype="application/x-bz2" date="2023-01-01"/>
  <file mimetype="application/gpx+xml" date="2023-01-01"/>
  <file filename="notes.txt" mimetype="text/plain" date="2023-01-01"/>
</catalog>
)";

// The code stands in the XML body, apart from the HTTP status, so a plain file can play any answer
// of the service.
QByteArray statusAnswer(int code) { return QByteArray("<answer><status status-code=\"") + QByteArray::number(code) + "\"/></answer>"; }

// googletest builds a new object for each case, so changes to model_ end with the case; the static
// members carry over from one case to the next.
class ImportServerModelTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Allocated first, because the answers, the log path and the server all depend on this
        // folder.
        root_ = new QTemporaryDir;
        const QString r = root_->path();
        writeFile(r + "/ok/GetAccount_v3.xml", kAccount);
        writeFile(r + "/ok/GetCatalog.xml", kCatalog);
        // The length is given because the bytes start with a zero, where a plain conversion would
        // stop and leave an empty file. The 17 bytes are the 16 written ones plus the literal's
        // closing zero. The GetFile case repeats the expression, so change both together.
        writeFile(r + "/ok/GetData", QByteArray("\x00\x01 binary file \xff", 17));
        writeFile(r + "/xmlfile/GetData", "<gpx><trk/></gpx>");
        writeFile(r + "/refused/GetData", statusAnswer(403));
        writeFile(r + "/refused/GetCatalog.xml", statusAnswer(409));
        writeFile(r + "/GetData", QByteArray(8192, 'x'));  // what /slow/GetData sends slowly
        // Makes 18 files, three request names for each of six codes. There is no account answer in
        // these folders, which the account case uses to get a failing request.
        for (int code : {200, 201, 202, 205, 404, 500}) {
            const QString folder = r + QStringLiteral("/s%1/").arg(code);
            for (const char* name : {"PutData.xml", "DeleteData.xml", "GetSaildoc.xml"})
                writeFile(folder + name, statusAnswer(code));
        }
        log_ = new QString(r + "/requests.log");
        server_ = new HttpTestServer(r, HttpTestServer::Scheme::http, {QStringLiteral("--log"), *log_});
    }
    static void TearDownTestSuite()
    {
        // The server goes first, since it still serves from the folder and writes its log there;
        // deleting root_ removes the folder from disk.
        delete server_;
        delete log_;
        delete root_;
    }

    void SetUp() override
    {
        // A fatal failure in SetUp keeps googletest from running the case, so a server that did
        // not start gives one clear message.
        ASSERT_TRUE(server_->error().isEmpty()) << server_->error().toStdString();
        // Each case counts or compares all logged lines, so lines of an earlier case must not
        // remain.
        QFile::remove(*log_);
        // The blanks around the e-mail and password must be trimmed before sending, and the signs
        // inside need escapes: "+" and "&" here, "/", "=" and "?" in the password. path() holds
        // the expected form.
        model_.setEmail(QStringLiteral("  jo+sea&sky@example.com "));
        model_.setPassword(QStringLiteral(" p+w/d=1? "));
        model_.setDeviceID(QStringLiteral("dev-1"));
        model_.setAPIID(QStringLiteral("app"));
        model_.setAPIKey(QStringLiteral("key"));
        at(QStringLiteral("ok"));
    }

    // Changes the folder only; account data, device and keys stay as SetUp left them.
    void at(const QString& folder) { model_.setBaseURL(server_->url(folder)); }

    // No log file means that nothing was sent, and this gives an empty list. Empty parts are
    // skipped because the final line end would otherwise add one and spoil the counts.
    static QStringList loggedLines()
    {
        QFile file(*log_);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    // Gives the request target with the parameters common to all requests, in their exact order;
    // `extra` holds those of a single request. The folder is fixed to /ok/, so cases that use
    // another one replace that part.
    static QString path(const QString& name, const QString& extra = {})
    {
        return QStringLiteral("/ok/") + name
            + QStringLiteral("?email=jo%2Bsea%26sky%40example.com&password=p%2Bw%2Fd%3D1%3F&device_id=dev-1&app_id=app"
                             "&api_key=key&protocol_version=2.15&client_version=Marlix")
            + extra;
    }

    // Pointers, so that these objects live from SetUpTestSuite to TearDownTestSuite and are not
    // built before main.
    static QTemporaryDir* root_;
    static QString* log_;
    static HttpTestServer* server_;
    ImportServerModel model_;
};

QTemporaryDir* ImportServerModelTest::root_ = nullptr;
QString* ImportServerModelTest::log_ = nullptr;
HttpTestServer* ImportServerModelTest::server_ = nullptr;

TEST_F(ImportServerModelTest, AccountAnswerFillsFiguresAndWeatherService)
{
    // A local check that sends nothing: the log below holds only the line of getAccount.
    EXPECT_TRUE(model_.validAccount());
    ASSERT_TRUE(offMain([&] { return model_.getAccount(); }));
    // The account answer carries no status element, so a success leaves the code at 0 here.
    EXPECT_EQ(model_.statusCode(), 0);
    // The log has no body line, so all the parameters travelled in the address although the method
    // is POST.
    EXPECT_EQ(loggedLines(), QStringList{"POST " + path("GetAccount_v3.xml") + " HTTP/1.1"});

    EXPECT_EQ(model_.accountStorageUsed(), 10 * 1024);
    EXPECT_EQ(model_.accountStorageAllowed(), 100 * 1024);
    EXPECT_EQ(model_.accountTransferUsed(), 3 * 1024);
    EXPECT_EQ(model_.accountTransferAllowed(), 50 * 1024);
    EXPECT_TRUE(model_.facebook());
    EXPECT_EQ(model_.accountFullName(), "Jo Sailor");
    EXPECT_EQ(model_.userAPIKey(), "KEY-123");
    ASSERT_TRUE(model_.accountExpiration());
    // The "Z" in the answer is not honoured: 12:30:05Z is expected as 12:30:05 local time.
    EXPECT_EQ(*model_.accountExpiration(), QDateTime(QDate(2030, 6, 15), QTime(12, 30, 5), Qt::LocalTime));

    EXPECT_EQ(model_.serviceName(), "Weather");
    EXPECT_EQ(model_.serviceAPI(), "https://w.example/api");
    EXPECT_EQ(model_.serviceAPIMeteogram(), "https://w.example/m");
    EXPECT_EQ(model_.serviceUser(), "jo");
    EXPECT_EQ(model_.serviceKeyScaleURL(), QUrl("https://w.example/scale"));
    // The text "not an address" gives no URL at all, not an invalid one the caller would have to
    // test.
    EXPECT_FALSE(model_.serviceResAreaURL());
    ASSERT_EQ(model_.serviceRes().size(), 1);  // "no res" has no "res"
    const QVariantMap res = model_.serviceRes()[0].toMap();
    EXPECT_EQ(res["name"], "GFS");
    EXPECT_EQ(res["duration"].toDouble(), 7.5);
    EXPECT_EQ(res["interval"].toDouble(), 3.0);
    EXPECT_EQ(res["res"].toInt(), 2);
    const QVariantList layers = res["layers"].toList();
    ASSERT_EQ(layers.size(), 1);  // the layer without a name is not added
    EXPECT_EQ(layers[0].toMap(), (QVariantMap{{"name", "wind"}, {"mode", 1}, {"meteo", 2}, {"scale_id", 3}}));

    // Asked again where no account answers (an HTML 404 page): the figures are cleared first.
    at("s404");
    EXPECT_FALSE(offMain([&] { return model_.getAccount(); }));
    EXPECT_EQ(model_.accountStorageUsed(), 0);
    EXPECT_EQ(model_.accountTransferAllowed(), 0);
    EXPECT_FALSE(model_.facebook());
}

TEST_F(ImportServerModelTest, CatalogKeepsAcceptedTypesAndSortsBothWays)
{
    // Reads the model's catalog at each call, so one lambda serves after every new request.
    const auto names = [&] {
        QStringList out;
        for (const auto& entry : model_.catalog())
            out << entry.value("filename");
        return out;
    };
    // Type 7 (BZ2) is never taken, even when asked for.
    ASSERT_TRUE(offMain([&] { return model_.getCatalog({1, 2, 3, 4, 5, 6, 7}, 1); }));
    // Order 1 sorts by name and compares digits as numbers: b9 comes before b10, where plain text
    // order would put b10 first. The entry without a name and the text/plain file are absent.
    EXPECT_EQ(names(), (QStringList{"a.kmz", "b9.kml", "b10.gpx", "pic.png", "pic2.jpeg", "pic3.jpg", "w1.grib", "w2.grb"}));
    // The type is matched without regard to case but kept as the server wrote it.
    EXPECT_EQ(model_.catalog()[0].value("mimetype"), "application/vnd.google-earth.KMZ");

    // Asked again: replaced, not appended; newest first, equal dates by name.
    ASSERT_TRUE(offMain([&] { return model_.getCatalog({1, 4, 6}, 2); }));
    // Types 1, 4 and 6 take in GPX, GRIB and JPEG, so pic.png is out. Both GRIB files share a date
    // and therefore fall back to name order; the rest run from 2020 down to 2 January 2018.
    EXPECT_EQ(names(), (QStringList{"w1.grib", "w2.grb", "b10.gpx", "pic3.jpg", "pic2.jpeg"}));

    ASSERT_TRUE(offMain([&] { return model_.getCatalog({1, 2}, 0); }));
    // Order 0 gives the sequence of the answer itself. Either sort would have put b9.kml first: by
    // name 9 is before 10, and by date it is the newer one.
    EXPECT_EQ(names(), (QStringList{"b10.gpx", "b9.kml"}));

    at("refused");
    EXPECT_FALSE(offMain([&] { return model_.getCatalog({1}, 1); }));
    // The refusal arrives as a status element in the XML, and its code must reach the caller.
    EXPECT_EQ(model_.statusCode(), 409);
}

TEST_F(ImportServerModelTest, StatusRulesOfPutRemoveAndMailRequests)
{
    // Expected results for one status code. Only 200 satisfies all three requests; 201 and 205 are
    // a success for an upload but not for a removal or a mail request, and 202 is a success for
    // none.
    struct Case {
        int code;
        bool put, remove, mail;
    };
    for (const Case c : {Case{200, true, true, true}, Case{201, true, false, false}, Case{202, false, false, false},
                         Case{205, true, false, false}, Case{404, false, false, false}, Case{500, false, false, false}}) {
        SCOPED_TRACE(c.code);
        at(QStringLiteral("s%1").arg(c.code));
        EXPECT_EQ(offMain([&] { return model_.putData("a&b<c>.gpx", "application/gpx+xml", "x%3Dy", true, "nice day"); }),
                  c.put);
        // Checked before the next request, because each answer sets the status again.
        EXPECT_EQ(model_.statusCode(), c.code);
        EXPECT_EQ(offMain([&] { return model_.removeFile("old one.gpx"); }), c.remove);
        EXPECT_EQ(offMain([&] { return model_.sailDocRequest("send GFS:40N,60N|0.5", "r7"); }), c.mail);
    }
    // Back to a folder that answers 200; the loop ended in the one for 500.
    at("s200");
    ASSERT_TRUE(offMain([&] { return model_.putString("t.txt", "text/plain", "a b~*"); }));

    const QString base = path("PutData.xml").replace("/ok/", "/s500/");
    const QStringList lines = loggedLines();
    // Each round logs four lines: the upload and its body, the removal and the mail request. Six
    // rounds give 24, and putString adds an address and a body for 26. The indexes below count
    // back from the end and depend on this.
    ASSERT_EQ(lines.size(), 6 * 4 + 2);
    // The last case of the table, then putString.
    const QString s500 = QStringLiteral("/s500/");
    // The XML characters in the file name become underscores, so a&b<c>.gpx is sent as a_b_c_.gpx.
    // The two facebook parameters appear because the call asked for them.
    EXPECT_EQ(lines[lines.size() - 6],
              "POST " + base + "&filename=a_b_c_.gpx&replace=yes&mimetype=application%2Fgpx%2Bxml&facebook=1"
                               "&facebook_comment=nice%20day HTTP/1.1");
    // putData sends its text as given: the caller has already encoded it, and a second pass would
    // turn "%3D" into "%253D".
    EXPECT_EQ(lines[lines.size() - 5], "body data=x%3Dy");
    EXPECT_EQ(lines[lines.size() - 4],
              "POST " + path("DeleteData.xml").replace("/ok/", s500) + "&filename=old%20one.gpx&replace=yes HTTP/1.1");
    EXPECT_EQ(lines[lines.size() - 3],
              "POST " + path("GetSaildoc.xml").replace("/ok/", s500)
                  + "&saildoc_request=send%20GFS%3A40N%2C60N%7C0.5&request_id=r7 HTTP/1.1");
    // No facebook parameters here, unlike the upload above.
    EXPECT_EQ(lines[lines.size() - 2],
              "POST " + path("PutData.xml").replace("/ok/", "/s200/") + "&filename=t.txt&replace=yes&mimetype=text%2Fplain HTTP/1.1");
    // putString does the encoding itself. In this form body a blank becomes "+", whereas in the
    // address it is "%20".
    EXPECT_EQ(lines[lines.size() - 1], "body data=a+b%7E%2A");
}

TEST_F(ImportServerModelTest, GetFileTakesOnlyWholeSuccessfulAnswers)
{
    const ImportServerModel::CatalogEntry entry{{"filename", "my track.gpx"}};
    const auto file = offMain([&] { return model_.getFile(entry); });
    ASSERT_TRUE(file);
    // Zero bytes and bytes above 127 must come through unchanged, so the whole array is compared.
    EXPECT_EQ(*file, QByteArray("\x00\x01 binary file \xff", 17));
    // These bytes are not XML and carry no status element, so the code is that of the HTTP answer.
    EXPECT_EQ(model_.statusCode(), 200);
    EXPECT_EQ(loggedLines(), QStringList{"GET " + path("GetData", "&filename=my%20track.gpx&replace=yes") + " HTTP/1.1"});

    at("xmlfile");
    const auto xml = offMain([&] { return model_.getFile(entry); });
    ASSERT_TRUE(xml);
    // XML alone does not make an answer a refusal: without a status element it is the file that
    // was asked for.
    EXPECT_EQ(*xml, "<gpx><trk/></gpx>");

    // The folder selects the kind of refusal. In "refused" the code comes from the XML body, in
    // the others from the HTTP answer, and both must end up in statusCode().
    struct Case {
        const char* folder;
        int status;
    };
    // An XML status, Python's HTML 404 page, a plain-text 404 and 500: none is the file.
    for (const Case c : {Case{"refused", 403}, Case{"missing", 404}, Case{"status/404", 404}, Case{"status/500", 500}}) {
        SCOPED_TRACE(c.folder);
        at(c.folder);
        EXPECT_FALSE(offMain([&] { return model_.getFile(entry); }));
        EXPECT_EQ(model_.statusCode(), c.status);
    }

    // A body that stops arriving: no answer within the timeout, nothing returned.
    at("slow");
    // Set only now, so that the earlier requests of this case keep the default and a busy machine
    // does not make them fail.
    model_.setTransferTimeoutMs(300);
    QElapsedTimer timer;
    timer.start();
    EXPECT_FALSE(offMain([&] { return model_.getFile(entry); }));
    EXPECT_EQ(model_.statusCode(), ImportServerModel::kNoResponse);
    // Far above the 300 ms on purpose: it shows that the call gives up at all without measuring
    // how exactly it keeps the time.
    EXPECT_LT(timer.elapsed(), 20000);
}

TEST_F(ImportServerModelTest, LocalCodesAreSetBeforeAnythingIsSent)
{
    // `change` spoils one setting of an otherwise complete model, so the status can only come from
    // that setting.
    struct Case {
        const char* what;
        std::function<void(ImportServerModel&)> change;
        int status;
    };
    // An e-mail of blanks counts as absent and gives 998, since nothing is left after trimming; a
    // blank inside one gives 993. Passwords have a code of their own, 994, for a space, "#" or a
    // non-ASCII letter.
    const std::vector<Case> cases{
        {"no device id", [](ImportServerModel& m) { m.setDeviceID({}); }, 998},
        {"blank e-mail", [](ImportServerModel& m) { m.setEmail("   "); }, 998},
        {"e-mail with a space", [](ImportServerModel& m) { m.setEmail("jo sea@example.com"); }, 993},
        {"password with a space", [](ImportServerModel& m) { m.setPassword("pass word"); }, 994},
        {"password with #", [](ImportServerModel& m) { m.setPassword("pass#word"); }, 994},
        {"password with a non-ASCII letter", [](ImportServerModel& m) { m.setPassword(QString::fromUtf8("pässword")); }, 994},
        {"no service address", [](ImportServerModel& m) { m.setBaseURL({}); }, 997},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new model for each row, so neither a status nor a spoiled setting carries over.
        ImportServerModel model;
        model.setEmail("jo@example.com");
        model.setPassword("secret");
        model.setDeviceID("d");
        model.setAPIID("a");
        model.setAPIKey("k");
        model.setBaseURL(server_->url("ok"));
        // Has to come after all the setters, or they would overwrite the spoiled value.
        c.change(model);
        EXPECT_FALSE(offMain([&] { return model.getAccount(); }));
        EXPECT_EQ(model.statusCode(), c.status);
    }
    // A request name that does not form an address.
    EXPECT_FALSE(model_.urlWithRequest("Get Data", {}, ImportServerModel::kGet));
    // The blank in "Get Data" is the cause; the account data of model_ are complete at this point.
    EXPECT_EQ(model_.statusCode(), 995);
    // On the main thread a request would freeze the program: refused.
    EXPECT_FALSE(model_.getAccount());
    EXPECT_EQ(model_.statusCode(), 997);
    // Covers the whole case: none of the calls above may have reached the server.
    EXPECT_EQ(loggedLines(), QStringList());
}

TEST_F(ImportServerModelTest, AnswerReading)
{
    struct Case {
        QByteArray data;
        bool parses;
        int status;
    };
    // A status read before the XML breaks is kept: the third text fails to parse but reports 404,
    // while the second has no status and gets 996.
    for (const Case& c : {Case{"<a><status status-code=\"205\"/></a>", true, 205},
                          Case{"<a><b></a>", false, 996},
                          Case{"<a><status status-code=\"404\"/><b></a>", false, 404},
                          Case{"not xml", false, 0}}) {  // not XML: the status is not touched
        SCOPED_TRACE(c.data.toStdString());
        ImportServerModel model;
        EXPECT_EQ(model.parseXMLData(c.data), c.parses);
        EXPECT_EQ(model.statusCode(), c.status);
    }
    // Text belongs to the element last started: the tail after a child's end is not the name's.
    ImportServerModel model;
    ASSERT_TRUE(model.parseXMLData("<a><fullname>Jo <i>the</i> sailor</fullname><user_api_key>\n K \n</user_api_key></a>"));
    // Neither "Jo " nor " sailor" remains as the name, since <i> starts in between.
    EXPECT_EQ(model.accountFullName(), "");
    // Text is stored as it stands, with its blanks and line ends; a caller that needs the bare key
    // has to trim it.
    EXPECT_EQ(model.userAPIKey(), "\n K \n");
}

TEST(ImportServerHelpers, UrlEncodeMatchesPythonQuotePlus)
{
    // All byte values except "~", on which the two encoders differ; that one is checked separately
    // at the end.
    QByteArray all;
    for (int i = 0; i < 256; ++i)
        if (i != '~')
            all += char(i);
    // The bytes go in by standard input because a command argument cannot carry a zero byte. The
    // `safe` list names the signs that our encoder also leaves alone but quote_plus would escape
    // by default.
    const ProcessResult python = Process::run(
        test::python3(),
        {"-c", "import sys, urllib.parse; sys.stdout.write(urllib.parse.quote_plus(sys.stdin.buffer.read(), safe=\"!'(),\"))"},
        ProcessOptions{all, 30000});
    if (test::peerMissing(python, "python3"))
        GTEST_SKIP() << "python3 is missing";
    ASSERT_TRUE(python.ok()) << python.errorOutput.toStdString();
    EXPECT_EQ(ImportServerModel::urlEncode(all), python.output);
    // Python keeps "~"; the service's form encoding does not.
    EXPECT_EQ(ImportServerModel::urlEncode("a b*._~"), "a+b%2A._%7E");
}

TEST(ImportServerHelpers, Base64SkipsBlanksAndPaddingAndFailsOnForeignCharacters)
{
    QByteArray bytes;
    // 131 is odd, so any 256 steps in a row give every byte value once, and 1000 bytes cover them
    // all.
    for (int i = 0; i < 1000; ++i)
        bytes += char((i * 131 + 7) & 0xFF);
    // The lengths cover each padding: 1 byte ends in two "=", 2 bytes in one, 3 bytes in none. 57
    // bytes fill exactly one line, since 57 / 3 * 4 = 76, and 1000 bytes run over several lines.
    for (int length : {1, 2, 3, 57, 1000}) {
        SCOPED_TRACE(length);
        // base64(1) lines of 76 characters, read back with base64 -d.
        const ProcessResult encoded = Process::run("base64", {}, ProcessOptions{bytes.left(length), 30000});
        if (test::peerMissing(encoded, "base64"))
            GTEST_SKIP() << "base64 is missing";
        // The encoded text goes to our decoder with its line ends, just as base64 -d gets it.
        const ProcessResult decoded = Process::run("base64", {"-d"}, ProcessOptions{encoded.output, 30000});
        ASSERT_TRUE(decoded.ok());
        EXPECT_EQ(ImportServerModel::dataWithBase64EncodedString(QString::fromLatin1(encoded.output)), decoded.output);
    }
    struct Case {
        const char* text;
        std::optional<QByteArray> data;
    };
    // Padding is skipped even in the middle, and its absence at the end does no harm: "QUI" holds
    // 18 bits and gives two bytes. A single character left over holds only 6 bits, so "Q" fails,
    // and "QUJDR===" fails as a whole instead of giving "ABC". Text without any data character
    // gives no value, not an empty array.
    for (const Case& c : {Case{"QUJD", "ABC"}, Case{" Q U\r\nJ\tD ", "ABC"}, Case{"QU=JD", "ABC"}, Case{"QUI", "AB"},
                          Case{"QQ==", "A"}, Case{"Q", std::nullopt}, Case{"QUJDR===", std::nullopt},
                          Case{"QU-J", std::nullopt}, Case{"QUJ\xc3\xa9", std::nullopt}, Case{"", std::nullopt},
                          Case{" ==\n", std::nullopt}}) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ImportServerModel::dataWithBase64EncodedString(QString::fromUtf8(c.text)), c.data);
    }
}

TEST(ImportServerHelpers, DatesFromText)
{
    // The time defaults to zero, so a date alone is expected as local midnight.
    const auto local = [](int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
        return std::optional<QDateTime>(QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::LocalTime));
    };
    struct Case {
        const char* text;
        std::optional<QDateTime> date;
    };
    // The all-zero date stands for one that never comes and is no error. The failing texts have a
    // dash out of place, a letter among the digits, a month 13, or too few characters.
    for (const Case& c : {Case{"2021-03-04", local(2021, 3, 4)},
                          Case{"2021-03-04T05:06:07Z", local(2021, 3, 4, 5, 6, 7)},  // "Z" not honoured
                          Case{"2021-03-04T05:06", local(2021, 3, 4)},               // 18 characters or fewer: no time
                          Case{"0000-00-00T00:00:00Z", ImportServerModel::distantFuture()},
                          Case{"2021-3-04x", std::nullopt}, Case{"2021-03-04T05:o6:07Z", std::nullopt},
                          Case{"2021-13-04", std::nullopt}, Case{"2021-03", std::nullopt}, Case{"", std::nullopt}}) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ImportServerModel::dateFromString(QString::fromLatin1(c.text)), c.date);
    }
    EXPECT_TRUE(ImportServerModel::validDate());
    // The limit itself is refused: 01:01:01 UTC on that day is not valid, and one second later is.
    EXPECT_FALSE(ImportServerModel::validDate(QDateTime(QDate(2010, 1, 1), QTime(1, 1, 1), Qt::UTC)));
    EXPECT_TRUE(ImportServerModel::validDate(QDateTime(QDate(2010, 1, 1), QTime(1, 1, 2), Qt::UTC)));
}

TEST(ImportServerHelpers, SmallTextHelpers)
{
    struct Mime {
        const char* text;
        int type;
    };
    // The type word is found in any case and with other text around it, so "grib2" gives 4 and
    // "image/Png" gives 5. Both spellings, jpeg and jpg, share type 6; 0 means unknown.
    for (const Mime& m : {Mime{"application/gpx+xml", 1}, Mime{"x-kml", 2}, Mime{"KMZ", 3}, Mime{"image/Png", 5},
                          Mime{"image/jpeg", 6}, Mime{"image/jpg", 6}, Mime{"grib2", 4}, Mime{"x-grb", 4},
                          Mime{"application/x-bz2", 7}, Mime{"text/plain", 0}, Mime{"", 0}})
        EXPECT_EQ(ImportServerModel::mimeType(m.text), m.type) << m.text;

    EXPECT_EQ(ImportServerModel::stringByReplacingXMLCharacters("a&b<c>d"), "a_b_c_d");

    QString today = QLocale::system().toString(QDate::currentDate(), QLocale::ShortFormat);
    // Some locales write the short date with slashes, which would act as folder separators in a
    // file name.
    today.replace('/', '-');
    // The date goes before the last dot only, so "track.one" stays together and the extension is
    // kept.
    EXPECT_EQ(ImportServerModel::datedFilename("track.one.gpx"), "track.one_" + today + ".gpx");
    EXPECT_FALSE(ImportServerModel::datedFilename("t.gpx").contains('/'));

    const QString notFound = ImportServerModel::errorFromStatus(404);
    EXPECT_FALSE(notFound.isEmpty());
    EXPECT_NE(notFound, "NSNotFound");  // a text of ours, not the key
    // A code without a text of its own would show its key, which begins with "NS"; each code
    // listed here needs a readable message.
    for (int code : {400, 403, 409, 413, 490, 491, 492, 500, 808, 993, 994, 995, 996, 997, 998, 999})
        EXPECT_FALSE(ImportServerModel::errorFromStatus(code).startsWith("NS")) << code;
    // A code outside the table still gives a text, with the number in it.
    EXPECT_EQ(ImportServerModel::errorFromStatus(123), "unknown: 123");
}

} // namespace
} // namespace marlix::import_server_model_test
