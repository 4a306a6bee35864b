/*
 * Finds resource files by trying a ranked list of folders, and turns a .strings text into a table
 * from key to user-visible text. The folder list is built anew for each lookup, while the string
 * table is loaded on the first request for a text and then kept for the life of the process. The
 * parser moves one cursor over the text; on a bad entry it goes back to where that entry began,
 * logs it and carries on with the next line.
 */
#include "platform/Bundle.h"

#include "platform/Log.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStringList>

#include <mutex>

namespace marlix {

namespace {

// The order is the priority. The folders are listed without a check that they exist, so the
// callers test for what they need.
QStringList candidateDirs()
{
    QStringList dirs;
    const QString env = qEnvironmentVariable("MARLIX_RESOURCES");
    if (!env.isEmpty())
        dirs << env;
    // The executable's folder; QCoreApplication may not exist yet (or any more).
    QString exeDir = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath();
    // canonicalPath() is empty when the link cannot be resolved; applicationDirPath() needs a live
    // application object, hence the test.
    if (exeDir.isEmpty() && QCoreApplication::instance())
        exeDir = QCoreApplication::applicationDirPath();
    // An executable in /usr/bin gives /usr/share/marlix.
    if (!exeDir.isEmpty())
        dirs << QDir::cleanPath(exeDir + QStringLiteral("/../share/marlix"));
#ifdef MARLIX_SOURCE_RESOURCES
    dirs << QStringLiteral(MARLIX_SOURCE_RESOURCES);
#endif
    return dirs;
}

class StringsParser {
public:
    StringsParser(const QString& text, const QString& file) : s_(text), file_(file) {}

    QHash<QString, QString> parse()
    {
        QHash<QString, QString> table;
        while (true) {
            skipSpace();
            if (atEnd())
                break;
            // Taken after skipSpace(), so it never points at a line break: skipLine() in the
            // recovery moves at least one character on, and the loop cannot stall.
            const qsizetype entryStart = i_;
            QString key, value;
            if (readQuoted(key)) {
                skipSpace();
                if (peek() == u'=') {
                    ++i_;
                    skipSpace();
                    if (readQuoted(value)) {
                        skipSpace();
                        // If "a" = "1" lacks its semicolon and "b" = "2"; follows on the next
                        // line, this test meets the quote of "b". The cursor returns to the first
                        // line, skips it, and "b" is still read.
                        if (peek() == u';') {
                            ++i_;
                            table.insert(key, value);
                            continue;
                        }
                    }
                }
            }
            // Resume on the line after the one the entry began on, so a broken line (say, a
            // missing ";") costs that entry only.
            i_ = entryStart;
            qCWarning(lcPlatform).noquote() << file_ << ": unreadable entry at line" << line();
            skipLine();
        }
        return table;
    }

private:
    bool atEnd() const { return i_ >= s_.size(); }
    QChar peek() const { return atEnd() ? QChar() : s_.at(i_); }
    // Counts from 1. parse() puts the cursor back first, so the number logged is the line the
    // entry began on.
    int line() const { return int(QStringView(s_).left(i_).count(u'\n')) + 1; }

    void skipLine()
    {
        while (!atEnd() && s_.at(i_) != u'\n')
            ++i_;
    }

    void skipSpace()
    {
        while (!atEnd()) {
            const QChar c = s_.at(i_);
            // isSpace() does not cover U+FEFF, the byte order mark, so it is tested by itself.
            if (c.isSpace() || c == QChar(0xFEFF)) {
                ++i_;
            } else if (c == u'/' && i_ + 1 < s_.size() && s_.at(i_ + 1) == u'/') {
                skipLine();
            } else if (c == u'/' && i_ + 1 < s_.size() && s_.at(i_ + 1) == u'*') {
                const qsizetype end = s_.indexOf(QStringLiteral("*/"), i_ + 2);
                // A comment that is not closed runs to the end of the text.
                i_ = end < 0 ? s_.size() : end + 2;
            } else {
                break;
            }
        }
    }

    // On success the cursor is after the closing quote. On false it may have moved and `out` may
    // hold part of the text, so parse() restores the cursor and starts each entry with fresh
    // strings.
    bool readQuoted(QString& out)
    {
        if (peek() != u'"')
            return false;
        ++i_;
        while (!atEnd()) {
            const QChar c = s_.at(i_++);
            if (c == u'"')
                return true;
            if (c == u'\n') {
                --i_;  // leave the line break: recovery skips only this line
                return false;
            }
            if (c != u'\\') {
                out += c;
                continue;
            }
            if (atEnd())
                return false;
            const QChar e = s_.at(i_++);
            switch (e.unicode()) {
            case 'n': out += u'\n'; break;
            case 't': out += u'\t'; break;
            case 'r': out += u'\r'; break;
            default: out += e; break;  // \" \\ and anything else stands for itself
            }
        }
        return false;
    }

    // A reference, not a copy: the text must outlive the parser.
    const QString& s_;
    QString file_;
    qsizetype i_ = 0;
};

const QHash<QString, QString>& stringsTable()
{
    // Never deleted, so the returned reference stays valid even while other statics are destroyed.
    // A failed load keeps its empty table too; later calls do not try again.
    static const QHash<QString, QString>* table = [] {
        auto* t = new QHash<QString, QString>;
        const QString path = Bundle::pathForResource(QStringLiteral("Localizable"), QStringLiteral("strings"));
        QFile file(path);
        if (path.isEmpty() || !file.open(QIODevice::ReadOnly)) {
            qCWarning(lcPlatform) << "no Localizable.strings found; texts show their keys";
            return t;
        }
        *t = Bundle::parseStrings(QString::fromUtf8(file.readAll()), path);
        return t;
    }();
    return *table;
}

} // namespace

QString Bundle::resourcesDir()
{
    for (const QString& dir : candidateDirs())
        if (QFileInfo(dir).isDir())
            return dir;
    return QString();
}

QString Bundle::pathForResource(const QString& name, const QString& type, const QString& subdirectory)
{
    if (name.isEmpty())
        return QString();
    QString file = name;
    // "png" and ".png" both turn "icon" into "icon.png".
    if (!type.isEmpty())
        file += type.startsWith(u'.') ? type : QStringLiteral(".") + type;
    const QString relative = subdirectory.isEmpty() ? file : subdirectory + QStringLiteral("/") + file;
    // The file itself is looked for in each folder, so a $MARLIX_RESOURCES folder with only a few
    // files replaces just those; the others come from the later folders.
    for (const QString& dir : candidateDirs()) {
        const QString path = dir + QStringLiteral("/") + relative;
        if (QFileInfo(path).isFile())
            return QDir::cleanPath(path);
    }
    return QString();
}

QHash<QString, QString> Bundle::parseStrings(const QString& text, const QString& origin)
{
    return StringsParser(text, origin).parse();
}

QString Bundle::localizedString(const QString& key)
{
    // The function-local static makes the first load thread-safe.
    return stringsTable().value(key, key);
}

} // namespace marlix
