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

QStringList candidateDirs()
{
    QStringList dirs;
    const QString env = qEnvironmentVariable("MARLIX_RESOURCES");
    if (!env.isEmpty())
        dirs << env;
    // The executable's folder; QCoreApplication may not exist yet (or any more).
    QString exeDir = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath();
    if (exeDir.isEmpty() && QCoreApplication::instance())
        exeDir = QCoreApplication::applicationDirPath();
    if (!exeDir.isEmpty())
        dirs << QDir::cleanPath(exeDir + QStringLiteral("/../share/marlix"));
#ifdef MARLIX_SOURCE_RESOURCES
    dirs << QStringLiteral(MARLIX_SOURCE_RESOURCES);
#endif
    return dirs;
}

class StringsParser {
public:
    StringsParser(const QString& text, const QString& file) : m_s(text), m_file(file) {}

    QHash<QString, QString> parse()
    {
        QHash<QString, QString> table;
        while (true) {
            skipSpace();
            if (atEnd())
                break;
            const qsizetype entryStart = m_i;
            QString key, value;
            if (readQuoted(key)) {
                skipSpace();
                if (peek() == u'=') {
                    ++m_i;
                    skipSpace();
                    if (readQuoted(value)) {
                        skipSpace();
                        if (peek() == u';') {
                            ++m_i;
                            table.insert(key, value);
                            continue;
                        }
                    }
                }
            }
            // Resume on the line after the one the entry began on, so a broken line (say, a
            // missing ";") costs that entry only.
            m_i = entryStart;
            qCWarning(lcPlatform).noquote() << m_file << ": unreadable entry at line" << line();
            skipLine();
        }
        return table;
    }

private:
    bool atEnd() const { return m_i >= m_s.size(); }
    QChar peek() const { return atEnd() ? QChar() : m_s.at(m_i); }
    int line() const { return int(QStringView(m_s).left(m_i).count(u'\n')) + 1; }

    void skipLine()
    {
        while (!atEnd() && m_s.at(m_i) != u'\n')
            ++m_i;
    }

    void skipSpace()
    {
        while (!atEnd()) {
            const QChar c = m_s.at(m_i);
            if (c.isSpace() || c == QChar(0xFEFF)) {
                ++m_i;
            } else if (c == u'/' && m_i + 1 < m_s.size() && m_s.at(m_i + 1) == u'/') {
                skipLine();
            } else if (c == u'/' && m_i + 1 < m_s.size() && m_s.at(m_i + 1) == u'*') {
                const qsizetype end = m_s.indexOf(QStringLiteral("*/"), m_i + 2);
                m_i = end < 0 ? m_s.size() : end + 2;
            } else {
                break;
            }
        }
    }

    bool readQuoted(QString& out)
    {
        if (peek() != u'"')
            return false;
        ++m_i;
        while (!atEnd()) {
            const QChar c = m_s.at(m_i++);
            if (c == u'"')
                return true;
            if (c == u'\n') {
                --m_i;  // leave the line break: recovery skips only this line
                return false;
            }
            if (c != u'\\') {
                out += c;
                continue;
            }
            if (atEnd())
                return false;
            const QChar e = m_s.at(m_i++);
            switch (e.unicode()) {
            case 'n': out += u'\n'; break;
            case 't': out += u'\t'; break;
            case 'r': out += u'\r'; break;
            default: out += e; break;  // \" \\ and anything else stands for itself
            }
        }
        return false;
    }

    const QString& m_s;
    QString m_file;
    qsizetype m_i = 0;
};

const QHash<QString, QString>& stringsTable()
{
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
    if (!type.isEmpty())
        file += type.startsWith(u'.') ? type : QStringLiteral(".") + type;
    const QString relative = subdirectory.isEmpty() ? file : subdirectory + QStringLiteral("/") + file;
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
