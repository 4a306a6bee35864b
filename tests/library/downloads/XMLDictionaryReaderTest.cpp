// The XML-to-dictionary reader against Python's expat (tools/xml-dict-etree) on every catalog
// fixture, and the limits that keep a hostile file from costing more than a refusal.

#include "library/downloads/XMLDictionaryReader.h"
#include "platform/Process.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace marlix::xml_dictionary_reader_test {
namespace {

// A file that cannot be opened gives the same empty array as an empty one, so a wrong path shows
// up only later, in what the reader makes of no bytes.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(XMLDictionaryReaderVsEtree, SameFormOrSameRefusalForEveryFixture)
{
    const QString python = QFileInfo::exists("/usr/bin/python3") ? QStringLiteral("/usr/bin/python3")
                                                                 : Process::findExecutable("python3");
    if (python.isEmpty()) {
        // Only the exact value "true" turns a missing interpreter into a failure, so that the
        // comparison cannot drop out of a CI run unnoticed; elsewhere the test is skipped.
        if (qEnvironmentVariable("CI") == QLatin1String("true"))
            FAIL() << "python3 is missing";
        GTEST_SKIP() << "python3 is missing";
    }
    const QDir dir(test::dataPath("catalog"));
    QStringList files;
    for (const QString& name : dir.entryList({"*.xml"}, QDir::Files, QDir::Name))
        files.append(dir.filePath(name));
    // Without a floor, a wrong or empty folder would let the loop below pass with nothing
    // compared. New fixtures need no change here.
    ASSERT_GE(files.size(), 12);

    // One run serves all the files: the tool answers with a single JSON object keyed by the paths
    // exactly as passed, with null for a file expat refuses. A refusal must therefore not make the
    // tool itself fail.
    const ProcessResult peer = Process::run(python, QStringList{test::sourcePath("tools/xml-dict-etree")} + files);
    ASSERT_TRUE(peer.ok()) << peer.errorOutput.toStdString();
    QJsonParseError jsonError;
    const QJsonObject expected = QJsonDocument::fromJson(peer.output, &jsonError).object();
    ASSERT_EQ(jsonError.error, QJsonParseError::NoError) << jsonError.errorString().toStdString();

    int refused = 0;
    for (const QString& file : files) {
        SCOPED_TRACE(file.toStdString());
        // A missing key would yield an undefined value, for which isNull() is false, and so be
        // taken for a document expat had read.
        ASSERT_TRUE(expected.contains(file));
        QString error;
        const QVariantMap ours = XMLDictionaryReader::dictionaryFromData(readAll(file), &error);
        if (expected.value(file).isNull()) {
            ++refused;
            EXPECT_TRUE(ours.isEmpty()) << "expat refuses it, we read it";
            // A refusal has to say where in the file it happened, not only that it did.
            EXPECT_TRUE(error.contains(QLatin1String("line "))) << error.toStdString();
            continue;
        }
        const QVariant theirs = expected.value(file).toVariant();
        EXPECT_TRUE(error.isEmpty()) << error.toStdString();
        // Both sides are nested variant maps by now, so this compares the whole tree, not just the
        // top level.
        EXPECT_EQ(QVariant(ours), theirs)
            << "ours:\n" << QJsonDocument::fromVariant(ours).toJson().toStdString()
            << "expat:\n" << QJsonDocument::fromVariant(theirs).toJson().toStdString();
    }
    // The exact count also catches a peer that refuses too much; another malformed fixture means
    // raising it.
    EXPECT_EQ(refused, 3) << "the three malformed fixtures";
}

TEST(XMLDictionaryReader, ExternalEntityIsNeverRead)
{
    // The entity names a file that exists beside the catalog; only the text around it remains.
    const QVariantMap document =
        XMLDictionaryReader::dictionaryFromData(readAll(test::dataPath("catalog/external-entity.xml")));
    // A missing level turns into an empty map, so a changed structure fails the next check instead
    // of crashing.
    const QVariantMap title = document.value("DODx").toMap().value("Header").toMap().value("title").toMap();
    EXPECT_EQ(title.value("text").toString(), "before  after");
    // Searching the whole serialized document finds the entity's text under any key, not just in
    // the title.
    EXPECT_FALSE(QJsonDocument::fromVariant(document).toJson().contains("NOT TO BE READ"));
}

TEST(XMLDictionaryReader, HostileDocumentsAreRefusedWithAReason)
{
    // Entities that multiply past the reader's expansion limit (the "billion laughs").
    QByteArray laughs = "<!DOCTYPE r [<!ENTITY a \"" + QByteArray(40, 'x') + "\">";
    QByteArray previous = "a";
    for (const char* name : {"b", "c", "d", "e"}) {
        // Each entity holds 20 references to the one before: a is 40 bytes, b 800, c 16,000, d
        // 320,000 and e 6,400,000, all from a document of a few hundred bytes.
        laughs += QByteArray("<!ENTITY ") + name + " \"" + QByteArray("&" + previous + ";").repeated(20) + "\">";
        previous = name;
    }
    laughs += "]><r>&e;</r>";
    // Nesting one past the limit, and exactly at it.
    const auto nested = [](int depth) { return QByteArray("<a>").repeated(depth) + QByteArray("</a>").repeated(depth); };

    struct Case {
        const char* what;
        QByteArray data;
        const char* reason;  // empty: read
    } const cases[] = {
        {"entity expansion", laughs, "expansion limit"},
        {"too deep", nested(XMLDictionaryReader::kMaxDepth + 1), "nested deeper than 1000"},
        {"deep but allowed", nested(XMLDictionaryReader::kMaxDepth), ""},
        {"empty file", QByteArray(), "Premature end"},
        {"no root, only a comment", "<!-- nothing -->", "Premature end"},
        {"undeclared entity", "<r>&nbsp;</r>", "not declared"},
    };
    for (const Case& c : cases) {
        QString error;
        const QVariantMap document = XMLDictionaryReader::dictionaryFromData(c.data, &error);
        if (*c.reason == '\0') {
            // The outermost element is the only key at the top, however deep the rest goes.
            EXPECT_EQ(document.size(), 1) << c.what << ": " << error.toStdString();
        } else {
            // What was read before the error must not be handed out as a partial document.
            EXPECT_TRUE(document.isEmpty()) << c.what;
            EXPECT_TRUE(error.contains(QLatin1String(c.reason))) << c.what << ": " << error.toStdString();
        }
    }
}

} // namespace
} // namespace marlix::xml_dictionary_reader_test
