// tools/check-layers: the tree as it stands keeps its layers, and a small tree made here shows
// each kind of include the check refuses, and each table row naming a folder that is not there,
// with the file and line it names.

#include "platform/Process.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <map>
#include <string>
#include <vector>

using namespace marlix;

namespace {

ProcessResult checkLayers(const QString& root)
{
    ProcessOptions options;
    options.timeoutMs = 60000;
    return Process::run(test::sourcePath("tools/check-layers"), {root}, options);
}

const char* const kTable = R"(# Architecture

| floor | folder | what lives there |
|---|---|---|
| 1 | `platform/` | the layer over the libraries |
| 2 | `core/` | leaf services |
| 3 | `charts/` | chart formats |
| 3 | `weather/` | GRIB |
| 4 | `app/` | the composition root |
)";

// The check ran, ended with `exitCode`, and said every line of `said` (and nothing when it passed).
void expectRefusals(const ProcessResult& r, const char* what, int exitCode, const std::vector<std::string>& said)
{
    ASSERT_TRUE(r.started && !r.timedOut) << what;
    EXPECT_EQ(r.exitCode, exitCode) << what << "\n" << r.output.toStdString() << r.errorOutput.toStdString();
    for (const std::string& line : said)
        EXPECT_TRUE(r.output.contains(QByteArray::fromStdString(line))) << what << "\n" << r.output.toStdString();
    if (exitCode == 0) {
        EXPECT_TRUE(r.output.isEmpty()) << what << "\n" << r.output.toStdString();
    }
}

void write(const QString& root, const std::string& relative, const std::string& text)
{
    const QString path = QDir(root).filePath(QString::fromStdString(relative));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray::fromStdString(text));
}

} // namespace

TEST(CheckLayersTest, TheSourceTreeKeepsItsLayers)
{
    const ProcessResult r = checkLayers(test::sourcePath(""));
    EXPECT_TRUE(r.ok()) << r.output.toStdString() << r.errorOutput.toStdString();
    EXPECT_TRUE(r.output.isEmpty()) << r.output.toStdString();
}

TEST(CheckLayersTest, RefusesWhatBreaksTheOrderAndNamesFileAndLine)
{
    // Every case adds its files to a tree that passes on its own.
    const std::map<std::string, std::string> base{
        {"platform/Queue.h", "#pragma once\n"},
        {"core/Units.h", "#pragma once\n#include \"platform/Queue.h\"\n#include <QString>\n"},
        {"charts/s57/Cell.cpp", "#include \"charts/s52/Render.h\"\n#include \"core/Units.h\"\n#include \"Local.h\"\n"},
        {"weather/Grib.cpp", "#include \"charts/s57/Cell.h\"\n"},
        {"app/main.cpp", "#include \"weather/Grib.h\"\n#include \"core/Units.h\"\n"},
        // Outside the tree: tests, benchmarks and tools may include anything.
        {"tests/core/UnitsTest.cpp", "#include \"app/main.h\"\n"},
        {"tools/dump/Main.cpp", "#include \"app/main.h\"\n"},
    };
    struct Case {
        const char* what;
        std::map<std::string, std::string> files;
        int exitCode;
        std::vector<std::string> said;
    };
    const Case cases[] = {
        {"the base tree", {}, 0, {}},
        {"an include of a higher floor",
         {{"core/Alert.cpp", "// alerts\n#include \"core/Units.h\"\n#include \"app/main.h\"\n"}},
         1,
         {"core/Alert.cpp:3: core/ (floor 2) includes app/main.h of app/ (floor 4)"}},
        {"two folders of one floor including each other",
         {{"charts/s52/Render.cpp", "#include \"weather/Beaufort.h\"\n"}},
         1,
         {"charts/s52/Render.cpp:1: charts/ and weather/ share floor 3 and include each other (also "
          "weather/Grib.cpp:1)"}},
        {"an include of tools/", {{"core/Dump.cpp", "\n#include \"tools/dump/Writer.h\"\n"}}, 1,
         {"core/Dump.cpp:2: includes tools/dump/Writer.h"}},
        {"a folder the order does not list", {{"misc/Helper.cpp", "#include \"core/Units.h\"\n"}}, 1,
         {"misc/Helper.cpp: its folder is not in the layer order"}},
    };
    for (const Case& c : cases) {
        QTemporaryDir root;
        ASSERT_TRUE(root.isValid());
        write(root.path(), "docs/ARCHITECTURE.md", kTable);
        for (const auto& [path, text] : base)
            write(root.path(), path, text);
        for (const auto& [path, text] : c.files)
            write(root.path(), path, text);
        expectRefusals(checkLayers(root.path()), c.what, c.exitCode, c.said);
    }
}

// The map and the README's layout may only list folders that are there: a row's folder cell
// (its first cell that is not a floor number) is checked, its description is not.
TEST(CheckLayersTest, RefusesATableRowNamingAFolderThatDoesNotExist)
{
    struct Case {
        const char* what;
        const char* readme;  // null: no README.md
        const char* moreLayers;  // rows added to the layer table
        int exitCode;
        std::vector<std::string> said;
    };
    const char* const kLayout = "# Layout\n\n| folder | what lives there |\n|---|---|\n";
    const Case cases[] = {
        {"rows naming folders that exist, nested ones too", nullptr, "", 0, {}},
        {"a README row whose description names a missing sub-folder",
         "| `charts/s57/`, `core/` | cells (`s99/`) |\n", "", 0, {}},
        {"a README row naming a missing folder", "| `core/` | services |\n| `platform/`, `misc/` | more |\n", "", 1,
         {"README.md:6: names the folder misc/, which does not exist"}},
        {"a layer row naming a missing folder", nullptr, "| 5 | `gone/` | what left |\n", 1,
         {"docs/ARCHITECTURE.md:10: names the folder gone/, which does not exist"}},
    };
    for (const Case& c : cases) {
        QTemporaryDir root;
        ASSERT_TRUE(root.isValid());
        write(root.path(), "docs/ARCHITECTURE.md", std::string(kTable) + c.moreLayers);
        write(root.path(), "platform/Queue.h", "#pragma once\n");
        write(root.path(), "core/Units.h", "#include \"platform/Queue.h\"\n");
        write(root.path(), "charts/s57/Cell.cpp", "#include \"core/Units.h\"\n");
        write(root.path(), "weather/Grib.h", "#pragma once\n");
        write(root.path(), "app/main.cpp", "#include \"weather/Grib.h\"\n");
        if (c.readme)
            write(root.path(), "README.md", std::string(kLayout) + c.readme);
        expectRefusals(checkLayers(root.path()), c.what, c.exitCode, c.said);
    }
}

TEST(CheckLayersTest, WithoutTheOrderItCannotJudge)
{
    QTemporaryDir root;
    write(root.path(), "docs/ARCHITECTURE.md", "# Architecture\n\nNo table here.\n");
    write(root.path(), "core/Units.h", "#include \"app/main.h\"\n");
    const ProcessResult r = checkLayers(root.path());
    EXPECT_EQ(r.exitCode, 2) << r.output.toStdString();
    EXPECT_TRUE(r.errorOutput.contains("has no layer table")) << r.errorOutput.toStdString();
}
