// install-kills: chart package installations killed (SIGKILL) at random moments, each followed
// by the start-up recovery, then a look at what the user would find.
//
//   install-kills [--rounds N] [--megabytes M] [--seed S] [--cells FOLDER] [--folder FOLDER]
//
// Two editions of one package are written at run time, each about M MB (default 300) of S-57
// cells (the *.000 files of FOLDER, default the test data's s57 folder, copied under new
// names; the two editions hold different cells under the same names) with an exchange set's
// catalogue. The first edition is installed whole (its time sets the range of the kill
// moments); then each round installs the other edition in a child process (this program with
// --child, through InstallJournal::install as the install queue runs it), kills it after a
// random delay, runs InstallJournal::recover as a start does, and checks:
// - no ".install-*" or ".package-*" is left in the download folder;
// - the package folder holds exactly one edition, every file of it byte for byte, and the
//   archive beside it is that edition's;
// - an edition recorded as installed is the one in place.
// Each round prints the delay, the last step the child reached, what the recovery did and how
// long it took. The exit status is 1 when a round found anything else.

#include "account/ChartDelivery.h"
#include "account/InstallJournal.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QSaveFile>
#include <QTemporaryDir>

#include <zip.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <optional>
#include <random>
#include <thread>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using marlix::InstallJournal;

// The child's progress goes straight to the pipe, so a kill loses none of what was written.
void step(const QByteArray& what)
{
    const QByteArray line = "step " + what + "\n";
    [[maybe_unused]] const ssize_t n = ::write(STDOUT_FILENO, line.constData(), size_t(line.size()));
}

int child(const QString& body, const QString& target, const QString& archive, const QString& record,
          const QString& edition)
{
    InstallJournal::setStepSeam([](int n) {
        step(QByteArray::number(n));
        return true;
    });
    auto ready = [](const QString& unpacked, QString* why) {
        step("unpacked");
        if (!marlix::ChartDelivery::catalogueIn(unpacked).isEmpty())
            return true;
        *why = QStringLiteral("no catalogue");
        return false;
    };
    // Stands for the store's transaction: written whole or not at all.
    auto recordEdition = [&](QString* why) {
        QSaveFile file(record);
        if (!file.open(QIODevice::WriteOnly) || file.write(edition.toUtf8()) < 0 || !file.commit()) {
            *why = file.errorString();
            return false;
        }
        step("recorded");
        return true;
    };
    QString why;
    const auto outcome = InstallJournal::install(body, target, archive, ready, recordEdition, &why);
    if (outcome != InstallJournal::Outcome::installed) {
        std::fprintf(stderr, "install failed: %s\n", qPrintable(why));
        return 1;
    }
    step("done");
    return 0;
}

// One edition: package-relative file name -> the cell it is a copy of.
using Manifest = std::map<QString, QString>;

struct Edition {
    QString name;  // "A" or "B"
    QString zip;
    Manifest files;
    qint64 bytes = 0;
    ino_t inode = 0;
};

bool writeEdition(Edition& edition, const QStringList& cells, const QString& catalogue, qint64 wantBytes, int shift)
{
    edition.files.clear();
    edition.bytes = 0;
    edition.files[QStringLiteral("ENC_ROOT/CATALOG.031")] = catalogue;
    for (int i = 0; edition.bytes < wantBytes; ++i) {
        const QString cell = cells[(i + shift) % cells.size()];
        const QString name = QStringLiteral("US5KL%1").arg(i, 3, 10, QLatin1Char('0'));
        edition.files[QStringLiteral("ENC_ROOT/%1/%1.000").arg(name)] = cell;
        edition.bytes += QFileInfo(cell).size();
    }
    int code = 0;
    zip_t* zip = zip_open(QFile::encodeName(edition.zip).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!zip)
        return false;
    for (const auto& [name, source] : edition.files) {
        zip_source_t* file = zip_source_file(zip, QFile::encodeName(source).constData(), 0, -1);
        if (!file || zip_file_add(zip, name.toUtf8().constData(), file, ZIP_FL_ENC_UTF_8) < 0) {
            zip_source_free(file);
            zip_discard(zip);
            return false;
        }
    }
    if (zip_close(zip) != 0)
        return false;
    struct stat st {};
    if (::stat(QFile::encodeName(edition.zip).constData(), &st) != 0)
        return false;
    edition.inode = st.st_ino;
    return true;
}

QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Whether `folder` holds exactly the files of `edition`, each the same bytes.
bool holds(const QString& folder, const Edition& edition)
{
    std::map<QString, qint64> found;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        found[QDir(folder).relativeFilePath(it.filePath())] = it.fileInfo().size();
    }
    if (found.size() != edition.files.size())
        return false;
    for (const auto& [name, source] : edition.files) {
        const auto f = found.find(name);
        if (f == found.end() || f->second != QFileInfo(source).size())
            return false;
    }
    for (const auto& [name, source] : edition.files) {
        if (contents(folder + QLatin1Char('/') + name) != contents(source))
            return false;
    }
    return true;
}

QStringList leftovers(const QString& folder)
{
    return QDir(folder).entryList({QStringLiteral(".install-*"), QStringLiteral(".package-*")},
                                  QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

struct Run {
    QString self;
    QString charts, target, archive, record;
    Edition editions[2];

    // The edition in place (0 or 1), or -1 with the reason when the folder and archive are
    // not one whole edition.
    int inPlace(QString* why) const
    {
        struct stat st {};
        if (::lstat(QFile::encodeName(archive).constData(), &st) != 0) {
            *why = QStringLiteral("no archive");
            return -1;
        }
        for (int e = 0; e < 2; ++e) {
            if (st.st_ino != editions[e].inode)
                continue;
            if (holds(target, editions[e]))
                return e;
            *why = QStringLiteral("the folder is not edition %1 whole, which its archive is").arg(editions[e].name);
            return -1;
        }
        *why = QStringLiteral("the archive is neither edition");
        return -1;
    }

    // Starts a child installing `edition`, kills it after `delay` (none: runs it to its end);
    // answers the child's last step.
    QByteArray install(int edition, std::optional<std::chrono::microseconds> delay, bool* killed, qint64* elapsedMs)
    {
        const QString body = charts + QStringLiteral("/.package-") + QString::number(quint32(std::random_device{}()), 36);
        if (::link(QFile::encodeName(editions[edition].zip).constData(), QFile::encodeName(body).constData()) != 0) {
            std::printf("cannot link the package to %s\n", qPrintable(body));
            std::exit(2);
        }
        QProcess process;
        process.setProcessChannelMode(QProcess::SeparateChannels);
        QElapsedTimer clock;
        clock.start();
        process.start(self, {QStringLiteral("--child"), body, target, archive, record, editions[edition].name});
        if (!process.waitForStarted()) {
            std::printf("cannot start the child\n");
            std::exit(2);
        }
        *killed = false;
        if (delay) {
            std::this_thread::sleep_for(*delay);
            // A child that has finished is not killed (its exit status is not collected yet,
            // so the id is still its own).
            *killed = ::kill(pid_t(process.processId()), SIGKILL) == 0;
        }
        process.waitForFinished(-1);
        *elapsedMs = clock.elapsed();
        if (process.exitStatus() == QProcess::NormalExit && process.exitCode() != 0)
            std::printf("  the child failed: %s", process.readAllStandardError().constData());
        const QList<QByteArray> lines = process.readAllStandardOutput().split('\n');
        QByteArray last = "started";
        for (const QByteArray& line : lines) {
            if (line.startsWith("step "))
                last = line.mid(5);
        }
        if (*killed && last == "done")
            *killed = false;  // it had finished; the signal met a zombie
        return last;
    }
};

QString option(const QStringList& args, const QString& name, const QString& fallback)
{
    const qsizetype i = args.indexOf(name);
    return i >= 0 && i + 1 < args.size() ? args[i + 1] : fallback;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const QStringList args = app.arguments();
    if (args.size() == 7 && args[1] == QLatin1String("--child"))
        return child(args[2], args[3], args[4], args[5], args[6]);

    const int rounds = option(args, QStringLiteral("--rounds"), QStringLiteral("20")).toInt();
    const qint64 megabytes = option(args, QStringLiteral("--megabytes"), QStringLiteral("300")).toLongLong();
    const quint32 seed = option(args, QStringLiteral("--seed"), QString::number(quint32(std::random_device{}()))).toUInt();
    const QString cellsFolder = option(args, QStringLiteral("--cells"), QStringLiteral(MARLIX_SOURCE_DIR "/tests/data/s57"));
    QTemporaryDir root(option(args, QStringLiteral("--folder"), QDir::tempPath()) + QStringLiteral("/install-kills-XXXXXX"));
    if (rounds < 0 || megabytes <= 0 || !root.isValid()) {
        std::printf("usage: install-kills [--rounds N] [--megabytes M] [--seed S] [--cells FOLDER] [--folder FOLDER]\n");
        return 2;
    }

    QStringList cells;
    QString catalogue;
    QDirIterator it(cellsFolder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        if (it.fileName().endsWith(QLatin1String(".000")))
            cells << it.filePath();
        else if (it.fileName() == QLatin1String("CATALOG.031") && catalogue.isEmpty())
            catalogue = it.filePath();
    }
    cells.sort();
    if (cells.size() < 2 || catalogue.isEmpty()) {
        std::printf("%s holds fewer than two cells or no catalogue\n", qPrintable(cellsFolder));
        return 2;
    }

    Run run;
    run.self = QCoreApplication::applicationFilePath();
    run.charts = root.filePath(QStringLiteral("charts"));
    run.target = run.charts + QStringLiteral("/US5KILLS");
    run.archive = run.charts + QStringLiteral("/US5KILLS.zip");
    run.record = run.charts + QStringLiteral("/recorded");
    QDir().mkpath(run.charts);
    QElapsedTimer clock;
    clock.start();
    for (int e = 0; e < 2; ++e) {
        run.editions[e].name = e == 0 ? QStringLiteral("A") : QStringLiteral("B");
        run.editions[e].zip = root.filePath(run.editions[e].name + QStringLiteral(".zip"));
        if (!writeEdition(run.editions[e], cells, catalogue, megabytes << 20, e)) {
            std::printf("cannot write the package %s\n", qPrintable(run.editions[e].zip));
            return 2;
        }
        std::printf("edition %s: %zu files, %.0f MB of cells, archive %.0f MB\n", qPrintable(run.editions[e].name),
            run.editions[e].files.size(), double(run.editions[e].bytes) / 1048576.0,
            double(QFileInfo(run.editions[e].zip).size()) / 1048576.0);
    }
    std::printf("packages written in %.1f s; seed %u\n", double(clock.elapsed()) / 1000.0, seed);

    bool killed = false;
    qint64 whole = 0;
    if (run.install(0, std::nullopt, &killed, &whole) != "done") {
        std::printf("the first installation failed\n");
        return 1;
    }
    std::printf("a whole installation: %lld ms\n", static_cast<long long>(whole));

    std::mt19937 random(seed);
    std::uniform_int_distribution<qint64> moment(0, whole * 1100);  // microseconds, a tenth past the end
    std::map<QByteArray, int> steps;
    qint64 longestRecovery = 0;
    int faults = 0;
    QString why;
    for (int round = 1; round <= rounds; ++round) {
        const int before = run.inPlace(&why);
        const int next = 1 - before;
        const auto delay = std::chrono::microseconds(moment(random));
        qint64 elapsed = 0;
        const QByteArray last = run.install(next, delay, &killed, &elapsed);
        ++steps[killed ? last : QByteArray("finished before the kill")];

        QElapsedTimer recovery;
        recovery.start();
        InstallJournal::recover(run.charts, QDateTime::currentDateTimeUtc());
        const qint64 recoveryMs = recovery.elapsed();
        longestRecovery = std::max(longestRecovery, recoveryMs);

        QStringList problems;
        if (const QStringList left = leftovers(run.charts); !left.isEmpty())
            problems << QStringLiteral("left behind: ") + left.join(QLatin1Char(' '));
        const int now = run.inPlace(&why);
        if (now < 0)
            problems << why;
        const QString recorded = QString::fromUtf8(contents(run.record));
        if (now >= 0 && recorded != run.editions[now].name && recorded == run.editions[next].name)
            problems << QStringLiteral("edition %1 recorded, %2 in place").arg(recorded, run.editions[now].name);
        std::printf("round %2d: kill at %6.0f ms (%s), last step %-9s -> edition %s in place, recorded %s, recovery %lld ms%s\n",
            round, double(delay.count()) / 1000.0, killed ? "killed" : "not killed", last.constData(),
            now >= 0 ? qPrintable(run.editions[now].name) : "none", qPrintable(recorded),
            static_cast<long long>(recoveryMs), problems.isEmpty() ? "" : qPrintable(QStringLiteral(": ") + problems.join(QStringLiteral("; "))));
        if (!problems.isEmpty()) {
            ++faults;
            if (now < 0)
                return 1;  // nothing whole to install over
        }
    }
    std::printf("steps reached at the kills:");
    for (const auto& [name, count] : steps)
        std::printf(" %s %d;", name.constData(), count);
    std::printf("\nlongest recovery: %lld ms; rounds with a fault: %d of %d\n", static_cast<long long>(longestRecovery), faults, rounds);
    return faults == 0 ? 0 : 1;
}
