// install-kills: chart package installations killed (SIGKILL) at each step of their journal,
// each followed by the start-up recovery, then a look at what the user would find.
//
//   install-kills [--rounds N] [--megabytes M] [--cells FOLDER] [--folder FOLDER]
//
// Two editions of one package are written at run time, each about M MB (default 4) of S-57
// cells (the *.000 files of FOLDER, default the test data's s57 folder, copied under new
// names; the two editions hold different cells under the same names) with an exchange set's
// catalogue. Both roads that install packages are run: the chart account's (the archive is
// kept beside the package folder) and the download manager's (no archive is kept; the
// downloaded package is removed once installed). The first edition is installed whole; then
// each round installs the other edition in a child process (this program with --child,
// through InstallJournal::install as the two roads run it), which kills itself with SIGKILL
// when the installation reaches the round's step (the journal's step hook: "unpacked", the
// renames 1 to 4, the "placed" marker 5, "recorded", the journal's removal 6; or no kill).
// The rounds walk every step for both roads in turn (N rounds, default two of each). After
// each, InstallJournal::recover runs as a start does, and the round checks:
// - no ".install-*", ".package-*" or ".marlix-download-*" is left in the download folder;
// - the package folder holds exactly one edition, every file of it byte for byte, and for the
//   account's road the archive beside it is that edition's;
// - the edition in place is the one the journal promises: the one installed before when the
//   kill came before "placed", the new one from "placed" on;
// - an edition recorded as installed is the one in place.
// Each round prints the step, what is in place and what is recorded, and how long the recovery
// took. The exit status is 1 when a round found anything else. A short run is under ctest.

#include "account/ChartDelivery.h"
#include "library/downloads/InstallJournal.h"
#include "tools/ToolHelp.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QTemporaryDir>

#include <zip.h>

#include <cstdio>
#include <map>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using marlix::InstallJournal;

// The moments a round kills the installation at, in the order an installation reaches them;
// "none" lets it finish.
const QStringList kSteps = {QStringLiteral("unpacked"), QStringLiteral("1"), QStringLiteral("2"),
                            QStringLiteral("3"),        QStringLiteral("4"), QStringLiteral("5"),
                            QStringLiteral("recorded"), QStringLiteral("6"), QStringLiteral("none")};
// From here on the new edition is the one in place, whatever follows.
constexpr int kPlacedStep = 5;

// The two roads: the chart account keeps the archive beside the package folder; the download
// manager keeps none and removes the downloaded package once it is installed.
enum class Road { account, downloads };
const char* roadName(Road road) { return road == Road::account ? "account" : "downloads"; }

// The child's progress goes straight to the pipe, so a kill loses none of what was written.
void step(const QByteArray& what)
{
    const QByteArray line = "step " + what + "\n";
    [[maybe_unused]] const ssize_t n = ::write(STDOUT_FILENO, line.constData(), size_t(line.size()));
}

// Reports the step and, when it is the one to die at, dies there as a kill would stop it.
void reach(const QByteArray& what, const QByteArray& killAt)
{
    step(what);
    if (what == killAt)
        ::kill(::getpid(), SIGKILL);
}

int child(const QString& road, const QByteArray& killAt, const QString& body, const QString& target,
          const QString& archive, const QString& record, const QString& edition)
{
    InstallJournal::setStepSeam([killAt](int n) {
        reach(QByteArray::number(n), killAt);
        return true;
    });
    auto ready = [&](const QString& unpacked, QString* why) {
        reach("unpacked", killAt);
        if (!marlix::ChartDelivery::catalogueIn(unpacked).isEmpty())
            return true;
        *why = QStringLiteral("no catalogue");
        return false;
    };
    // Stands for the store's transaction and the download manager's state file: written whole
    // or not at all.
    auto recordEdition = [&](QString* why) {
        QSaveFile file(record);
        if (!file.open(QIODevice::WriteOnly) || file.write(edition.toUtf8()) < 0 || !file.commit()) {
            *why = file.errorString();
            return false;
        }
        reach("recorded", killAt);
        return true;
    };
    const bool keepsArchive = road == QLatin1String(roadName(Road::account));
    QString why;
    const auto outcome = InstallJournal::install(body, target, keepsArchive ? archive : QString(), ready, recordEdition, &why);
    if (outcome != InstallJournal::Outcome::installed) {
        std::fprintf(stderr, "install failed: %s\n", qPrintable(why));
        return 1;
    }
    if (!keepsArchive)
        QFile::remove(body);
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
    // At least two cells, so the editions differ in what they hold as well as in their bytes.
    for (int i = 0; edition.bytes < wantBytes || i < 2; ++i) {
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
    return QDir(folder).entryList({QStringLiteral(".install-*"), QStringLiteral(".package-*"), QStringLiteral(".marlix-download-*")},
                                  QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

// One road's download folder with its package.
struct Place {
    Road road = Road::account;
    QString charts, target, archive, record;
};

struct Run {
    QString self;
    Edition editions[2];

    // The edition in place (0 or 1), or -1 with the reason when the folder (and, for the
    // account, its archive) are not one whole edition.
    int inPlace(const Place& place, QString* why) const
    {
        if (place.road == Road::downloads) {
            for (int e = 0; e < 2; ++e)
                if (holds(place.target, editions[e]))
                    return e;
            *why = QFileInfo::exists(place.target) ? QStringLiteral("the folder is neither edition whole")
                                                   : QStringLiteral("no package folder");
            return -1;
        }
        struct stat st {};
        if (::lstat(QFile::encodeName(place.archive).constData(), &st) != 0) {
            *why = QStringLiteral("no archive");
            return -1;
        }
        for (int e = 0; e < 2; ++e) {
            if (st.st_ino != editions[e].inode)
                continue;
            if (holds(place.target, editions[e]))
                return e;
            *why = QStringLiteral("the folder is not edition %1 whole, which its archive is").arg(editions[e].name);
            return -1;
        }
        *why = QStringLiteral("the archive is neither edition");
        return -1;
    }

    // Runs a child installing `edition` that kills itself at `killAt`; answers its last step.
    QByteArray install(const Place& place, int edition, const QString& killAt, bool* killed)
    {
        // The account downloads into a hidden body; the download manager into the package's
        // own name beside the folder.
        const QString body = place.road == Road::account
            ? place.charts + QStringLiteral("/.package-") + editions[edition].name
            : place.target + QStringLiteral("_package.zip");
        QFile::remove(body);
        if (::link(QFile::encodeName(editions[edition].zip).constData(), QFile::encodeName(body).constData()) != 0) {
            std::printf("cannot link the package to %s\n", qPrintable(body));
            std::exit(2);
        }
        QProcess process;
        process.setProcessChannelMode(QProcess::SeparateChannels);
        process.start(self, {QStringLiteral("--child"), QLatin1String(roadName(place.road)), killAt, body, place.target,
                             place.archive, place.record, editions[edition].name});
        if (!process.waitForStarted()) {
            std::printf("cannot start the child\n");
            std::exit(2);
        }
        process.waitForFinished(-1);
        *killed = process.exitStatus() == QProcess::CrashExit;
        if (process.exitStatus() == QProcess::NormalExit && process.exitCode() != 0)
            std::printf("  the child failed: %s", process.readAllStandardError().constData());
        const QList<QByteArray> lines = process.readAllStandardOutput().split('\n');
        QByteArray last = "started";
        for (const QByteArray& line : lines) {
            if (line.startsWith("step "))
                last = line.mid(5);
        }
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
    static const char usage[] = "usage: install-kills [--rounds N] [--megabytes M] [--cells FOLDER] [--folder FOLDER]";
    if (marlix::tools::helpAsked(argc, argv, usage))
        return 0;
    QCoreApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const QStringList args = app.arguments();
    if (args.size() == 9 && args[1] == QLatin1String("--child"))
        return child(args[2], args[3].toUtf8(), args[4], args[5], args[6], args[7], args[8]);

    const int rounds = option(args, QStringLiteral("--rounds"), QString::number(2 * 2 * kSteps.size())).toInt();
    const qint64 megabytes = option(args, QStringLiteral("--megabytes"), QStringLiteral("4")).toLongLong();
    const QString cellsFolder = option(args, QStringLiteral("--cells"), QStringLiteral(MARLIX_SOURCE_DIR "/tests/data/s57"));
    QTemporaryDir root(option(args, QStringLiteral("--folder"), QDir::tempPath()) + QStringLiteral("/install-kills-XXXXXX"));
    if (rounds < 0 || megabytes <= 0 || !root.isValid()) {
        std::printf("%s\n", usage);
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
    QElapsedTimer clock;
    clock.start();
    for (int e = 0; e < 2; ++e) {
        run.editions[e].name = e == 0 ? QStringLiteral("A") : QStringLiteral("B");
        run.editions[e].zip = root.filePath(run.editions[e].name + QStringLiteral(".zip"));
        if (!writeEdition(run.editions[e], cells, catalogue, megabytes << 20, e)) {
            std::printf("cannot write the package %s\n", qPrintable(run.editions[e].zip));
            return 2;
        }
        std::printf("edition %s: %zu files, %.1f MB of cells, archive %.1f MB\n", qPrintable(run.editions[e].name),
            run.editions[e].files.size(), double(run.editions[e].bytes) / 1048576.0,
            double(QFileInfo(run.editions[e].zip).size()) / 1048576.0);
    }
    std::printf("packages written in %.1f s\n", double(clock.elapsed()) / 1000.0);

    Place places[2];
    for (Road road : {Road::account, Road::downloads}) {
        Place& place = places[int(road)];
        place.road = road;
        place.charts = root.filePath(QLatin1String(roadName(road)));
        place.target = place.charts + QStringLiteral("/US5KILLS");
        place.archive = place.charts + QStringLiteral("/US5KILLS.zip");
        place.record = place.charts + QStringLiteral("/recorded");
        QDir().mkpath(place.charts);
        bool killed = false;
        if (run.install(place, 0, QStringLiteral("none"), &killed) != "done") {
            std::printf("the first installation (%s) failed\n", roadName(road));
            return 1;
        }
    }

    std::map<QString, int> kills;
    qint64 longestRecovery = 0;
    int faults = 0;
    QString why;
    for (int round = 1; round <= rounds; ++round) {
        // Both roads at each step before the next step.
        const Place& place = places[(round - 1) % 2];
        const int stepIndex = int(((round - 1) / 2) % kSteps.size());
        const QString killAt = kSteps[stepIndex];
        const int before = run.inPlace(place, &why);
        const int next = 1 - before;
        bool killed = false;
        const QByteArray last = run.install(place, next, killAt, &killed);
        if (killed)
            ++kills[killAt];

        QElapsedTimer recovery;
        recovery.start();
        InstallJournal::recover(place.charts, QDateTime::currentDateTimeUtc().addSecs(1));
        const qint64 recoveryMs = recovery.elapsed();
        longestRecovery = std::max(longestRecovery, recoveryMs);

        QStringList problems;
        if (killAt != QLatin1String("none") && !killed)
            problems << QStringLiteral("the child was not stopped at step %1 (last step %2)").arg(killAt, QString::fromUtf8(last));
        if (const QStringList left = leftovers(place.charts); !left.isEmpty())
            problems << QStringLiteral("left behind: ") + left.join(QLatin1Char(' '));
        const int now = run.inPlace(place, &why);
        if (now < 0)
            problems << why;
        const bool placed = stepIndex >= kSteps.indexOf(QString::number(kPlacedStep));
        const int promised = placed ? next : before;
        if (now >= 0 && now != promised)
            problems << QStringLiteral("edition %1 in place, where the journal promises %2")
                            .arg(run.editions[now].name, run.editions[promised].name);
        const QString recorded = QString::fromUtf8(contents(place.record));
        if (now >= 0 && recorded != run.editions[now].name && recorded == run.editions[next].name)
            problems << QStringLiteral("edition %1 recorded, %2 in place").arg(recorded, run.editions[now].name);
        std::printf("round %2d (%-9s): kill at %-8s -> edition %s in place, recorded %s, recovery %lld ms%s\n", round,
            roadName(place.road), qPrintable(killAt), now >= 0 ? qPrintable(run.editions[now].name) : "none",
            qPrintable(recorded), static_cast<long long>(recoveryMs),
            problems.isEmpty() ? "" : qPrintable(QStringLiteral(": ") + problems.join(QStringLiteral("; "))));
        if (!problems.isEmpty()) {
            ++faults;
            if (now < 0)
                return 1;  // nothing whole to install over
        }
    }
    std::printf("kills:");
    for (const auto& [name, count] : kills)
        std::printf(" %s %d;", qPrintable(name), count);
    std::printf("\nlongest recovery: %lld ms; rounds with a fault: %d of %d\n", static_cast<long long>(longestRecovery), faults, rounds);
    return faults == 0 ? 0 : 1;
}
