// The predefined chart-source list: its acceptance rules as a table of list files, the order in
// which the stored, shipped and no copy are tried, and the shipped list itself (read by us and
// converted by plistutil).

#include "library/downloads/CatalogSourcesManager.h"
#include "library/downloads/PredefinedChartCatalogSource.h"
#include "platform/Process.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryDir>

namespace marlix::catalog_sources_test {
namespace {

using test::LogCapture;

// ---- small list files ----

QString key(const char* k, const QString& value)
{
    // The value goes in unescaped, so it must already be markup: key("name", text("A")) gives
    // <key>name</key><string>A</string>. That also lets a case pass an <integer> where a string
    // belongs.
    return QStringLiteral("<key>%1</key>%2").arg(QLatin1String(k), value);
}

QString text(const QString& value)
{
    return QStringLiteral("<string>%1</string>").arg(value);
}

// A source dictionary with all four keys, less the one named by `without`.
QString source(const QString& name, const char* without = "")
{
    QString body;
    const QString values[] = {text(name), text(QStringLiteral("ENC")), text(QStringLiteral("https://h/") + name + ".xml"),
                              text(QStringLiteral("{USERDATA}/") + name)};
    const char* keys[] = {"name", "type", "url", "dir"};
    for (int i = 0; i < 4; ++i) {
        // The default "" equals none of the four keys, so without a second argument the dictionary
        // comes out whole.
        if (qstrcmp(keys[i], without) != 0)
            body += key(keys[i], values[i]);
    }
    return QStringLiteral("<dict>%1</dict>").arg(body);
}

QString array(const QStringList& elements)
{
    return QStringLiteral("<array>%1</array>").arg(elements.join(QString()));
}

QString section(const QString& name, const QStringList& catalogs, const QStringList& sections = {})
{
    QString body = key("name", text(name));
    // An empty list leaves its key out altogether rather than writing an empty array, so a section
    // with only nested sections has no "catalogs" key at all. Nested sections are written ahead of
    // the sources.
    if (!sections.isEmpty())
        body += key("sections", array(sections));
    if (!catalogs.isEmpty())
        body += key("catalogs", array(catalogs));
    return QStringLiteral("<dict>%1</dict>").arg(body);
}

const QString kDate = QStringLiteral("<date>2026-05-01T12:00:00Z</date>");

QString list(const QString& rootBody)
{
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">%1</plist>\n")
        .arg(rootBody);
}

QString listOf(const QStringList& sections)
{
    // Both root keys are written even when there are no sections; listOf({}) therefore tests an
    // empty "sections" array, not a missing one. Cases that need a root key missing or of the
    // wrong kind build the root dictionary by hand with list().
    return list(QStringLiteral("<dict>%1%2</dict>").arg(key("lastUpdated", kDate), key("sections", array(sections))));
}

// "Section(nested..., source...)" in file order; "<none>" for no list.
QString shape(const PredefinedChartCatalogSection& s)
{
    // Nested sections come before sources because the two are held in separate lists, so a section
    // with both reads Mixed(Deep(Deeper(d1)),m1). Only names and nesting show up here; a wrong
    // url, type, folder or date would not.
    QStringList children;
    for (const auto& nested : s.sections())
        children << shape(*nested);
    for (const auto& catalog : s.catalogs())
        children << catalog->name();
    return s.name() + "(" + children.join(",") + ")";
}

QString shape(const std::shared_ptr<const PredefinedChartCatalogSource>& list)
{
    // A null list gets a text of its own, so it cannot be mistaken for a list without sections,
    // which would give an empty string.
    if (!list)
        return QStringLiteral("<none>");
    QStringList sections;
    for (const auto& s : list->sections())
        sections << shape(*s);
    return sections.join(" ");
}

bool write(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    // Truncation matters because tests write the same path again, often with shorter contents;
    // without it the tail of the previous list would stay behind the new one. The file is closed
    // when it goes out of scope, before the caller loads it.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

} // namespace

TEST(CatalogSources, AcceptanceRulesKeepOnlyWhatIsWholeInFileOrder)
{
    struct Case {
        const char* what;
        QString file;
        const char* expected;
    };
    // Most rows pair a faulty element with a whole one, so the expected text shows that only the
    // faulty one is lost and the rest of the list survives. In the row that is cut short, 200
    // characters reach past the complete lastUpdated into the closing tag of section A's
    // "catalogs" key, so a valid date at the front does not rescue a broken file.
    const Case cases[] = {
        {"a whole list", listOf({section("A", {source("a1"), source("a2")}), section("B", {source("b1")})}),
         "A(a1,a2) B(b1)"},
        {"no type: dropped although nothing reads it", listOf({section("A", {source("a1", "type"), source("a2")})}),
         "A(a2)"},
        {"no name", listOf({section("A", {source("a1", "name"), source("a2")})}), "A(a2)"},
        {"no url", listOf({section("A", {source("a1", "url"), source("a2")})}), "A(a2)"},
        {"no dir (the file key of the folder)", listOf({section("A", {source("a1", "dir"), source("a2")})}), "A(a2)"},
        {"a name that is a number is no name",
         listOf({section("A", {"<dict>" + key("name", "<integer>7</integer>") + key("type", text("t")) +
                                   key("url", text("u")) + key("dir", text("d")) + "</dict>",
                               source("a2")})}),
         "A(a2)"},
        {"nested sections only, nested first then sources",
         listOf({section("Outer", {}, {section("Inner", {source("i1")})}),
                 section("Mixed", {source("m1")}, {section("Deep", {}, {section("Deeper", {source("d1")})})})}),
         "Outer(Inner(i1)) Mixed(Deep(Deeper(d1)),m1)"},
        {"a section whose sources all drop is dropped",
         listOf({section("Empty", {source("e1", "type")}), section("Kept", {source("k1")})}), "Kept(k1)"},
        {"a section whose nested sections all drop is dropped",
         listOf({section("Outer", {}, {section("Inner", {source("x", "url")})}), section("K", {source("k")})}), "K(k)"},
        {"a section without a name is dropped",
         listOf({"<dict>" + key("catalogs", array({source("n1")})) + "</dict>", section("K", {source("k")})}), "K(k)"},
        {"elements that are not dictionaries are skipped",
         listOf({text("stray"), section("A", {text("x"), "<integer>1</integer>", source("a1")}), "<array/>"}), "A(a1)"},
        {"\"catalogs\" that is not an array counts as empty",
         listOf({"<dict>" + key("name", text("A")) + key("catalogs", source("a1")) + "</dict>",
                 section("K", {source("k")})}),
         "K(k)"},
        {"\"sections\" that is not an array: no list",
         list("<dict>" + key("lastUpdated", kDate) + key("sections", section("A", {source("a")})) + "</dict>"), "<none>"},
        {"every section dropped: no list", listOf({section("A", {source("a", "dir")}), text("x")}), "<none>"},
        {"no sections: no list", listOf({}), "<none>"},
        {"no lastUpdated: no list",
         list("<dict>" + key("sections", array({section("A", {source("a")})})) + "</dict>"), "<none>"},
        {"lastUpdated that is not a date: no list",
         list("<dict>" + key("lastUpdated", text("2026-05-01")) + key("sections", array({section("A", {source("a")})})) +
              "</dict>"),
         "<none>"},
        {"a root that is an array", list(array({section("A", {source("a")})})), "<none>"},
        {"not a property list", QStringLiteral("<html><body>404 Not Found</body></html>"), "<none>"},
        {"a property list cut short", listOf({section("A", {source("a")})}).left(200), "<none>"},
    };
    QTemporaryDir dir;
    for (const Case& c : cases) {
        const QString path = dir.filePath(QStringLiteral("list.plist"));
        // A failed write stops the test here; otherwise the load below would judge the previous
        // case's file under this case's label.
        ASSERT_TRUE(write(path, c.file.toUtf8()));
        EXPECT_EQ(shape(CatalogSourcesManager::loadFromPath(path)), QLatin1String(c.expected)) << c.what;
    }
    // The table compares shapes only, so one whole list is read again to check the values that a
    // shape leaves out.
    ASSERT_TRUE(write(dir.filePath("list.plist"), listOf({section("A", {source("a1")})}).toUtf8()));
    const auto read = CatalogSourcesManager::loadFromPath(dir.filePath("list.plist"));
    ASSERT_TRUE(read);
    // The expected instant is the one in kDate, noon UTC, so a reader that took the time as local
    // would fail wherever the local zone is not UTC.
    EXPECT_EQ(read->lastUpdated(), QDateTime(QDate(2026, 5, 1), QTime(12, 0), Qt::UTC));
    // This refers into the objects that read holds, so read has to outlive it.
    const PredefinedChartCatalog& a1 = *read->sections().front()->catalogs().front();
    EXPECT_EQ(a1.type(), "ENC");
    EXPECT_EQ(a1.url(), "https://h/a1.xml");
    EXPECT_EQ(a1.directory(), "{USERDATA}/a1") << "the placeholder is kept for the panel to replace";
    EXPECT_FALSE(CatalogSourcesManager::loadFromPath(dir.filePath("missing.plist")));
    EXPECT_FALSE(CatalogSourcesManager::loadFromPath(dir.path())) << "a folder";
}

TEST(CatalogSources, ReloadTakesTheStoredCopyThenTheShippedOneThenNone)
{
    QTemporaryDir dir;
    const QString stored = dir.filePath("stored.plist");
    const QString shipped = dir.filePath("shipped.plist");
    // Only the shipped copy exists at first; the stored path names a file that is not there yet.
    ASSERT_TRUE(write(shipped, listOf({section("Shipped", {source("s")})}).toUtf8()));

    // The list is available without a call to reload(). The shape is taken while the temporary
    // manager still exists.
    EXPECT_EQ(shape(CatalogSourcesManager(stored, shipped).catalogSources()), "Shipped(s)") << "no stored copy";
    ASSERT_TRUE(write(stored, listOf({section("Stored", {source("t")})}).toUtf8()));
    // This one manager is kept for the rest of the test, so the later steps show reload()
    // replacing a list that is already held, not just a first load.
    CatalogSourcesManager manager(stored, shipped);
    EXPECT_EQ(shape(manager.catalogSources()), "Stored(t)");

    // A stored copy whose every section drops is no list: the shipped copy answers.
    ASSERT_TRUE(write(stored, listOf({section("Stored", {source("t", "type")})}).toUtf8()));
    manager.reload();
    EXPECT_EQ(shape(manager.catalogSources()), "Shipped(s)");

    // The stored copy still holds the section that drops, so removing the shipped one leaves
    // neither usable. The reload must then clear the list held until now, not keep it.
    LogCapture log;
    ASSERT_TRUE(QFile::remove(shipped));
    manager.reload();
    EXPECT_FALSE(manager.catalogSources());
    // On a list of strings, contains() looks for an equal element, so the message must match in
    // full, although other lines may stand beside it.
    EXPECT_TRUE(log.lines().contains("Failed to load catalog sources - there's probably a typo in the sources file"))
        << log.lines().join('\n').toStdString();
}

TEST(CatalogSources, TheShippedListLoadsAndPlistutilConvertsIt)
{
    const QString shipped = CatalogSourcesManager::defaultShippedPath();
    ASSERT_FALSE(shipped.isEmpty());
    // Only a valid date and at least one section are required, not particular names or a given
    // date, so a newer edition of the shipped list needs no change here.
    const auto list = CatalogSourcesManager::loadFromPath(shipped);
    ASSERT_TRUE(list);
    EXPECT_TRUE(list->lastUpdated().isValid());
    EXPECT_FALSE(list->sections().empty());

    QTemporaryDir dir;
    const QString binary = dir.filePath("sources.bin");
    const ProcessResult run = Process::run(QStringLiteral("plistutil"), {"-i", shipped, "-f", "bin", "-o", binary});
    // The skip comes after the checks on the shipped list itself, so those have run even where the
    // tool is not installed.
    if (test::peerMissing(run, "plistutil"))
        GTEST_SKIP() << "plistutil is not installed";
    EXPECT_EQ(run.exitCode, 0) << QString::fromUtf8(run.errorOutput).toStdString();
    // This stops the test where the exit code above only records a failure, because the size and
    // the reading back below need the file.
    ASSERT_TRUE(QFileInfo(binary).isFile());
    EXPECT_GT(QFileInfo(binary).size(), 0);
    // The binary form reads back to the same list.
    EXPECT_EQ(shape(CatalogSourcesManager::loadFromPath(binary)), shape(list));
}

} // namespace marlix::catalog_sources_test
