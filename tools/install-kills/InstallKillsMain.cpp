// install-kills: chart package installations killed (SIGKILL) at each step of their journal,
// each followed by the start-up recovery, then a look at what the user would find.
//
//   install-kills [--rounds N] [--megabytes M] [--cells FOLDER] [--folder FOLDER] [--seed S]
//
// Two editions of one package are written at run time for each road, each about M MB (default
// 4) of S-57 cells (the *.000 files of FOLDER, default the test data's s57 folder, picked at
// random and copied under new names, each copy ending in a line that names its edition, its name
// and the run, so every file of an edition differs in bytes from the file of that name in the
// other: a mix of the two under shared names shows; the raster road's second edition also drops a
// chart of the first and brings a new one). The seed S (default: from the clock; printed first)
// picks the cells and the order of the rounds: the same seed writes the same packages, byte for
// byte, and kills in the same order. Three roads install
// packages: the chart account's (an exchange set; the archive is kept beside the package folder),
// the download manager's vector road (an exchange set; no archive is kept, the downloaded package
// is removed once installed) and its raster road (charts "*.KAP"/"*.bsb" in folders of the
// package, which go flat into the source's folder under lower-case names, and a file that stays
// in the package folder). The first edition is installed whole; then each round installs the
// other edition in a child process (this program with --child, through InstallJournal::install
// as the roads run it, the raster road with DownloadManagerCatalogItem::rasterChartMoves), which
// kills itself with SIGKILL when the installation reaches the round's step (the journal's step
// hook: "unpacked", the first raster chart moved 7, the renames 1 to 4, the "placed" marker 5,
// "recorded", the journal's removal 6; or no kill). The download manager's package is announced
// before the child starts and settled by the child at its end, as an entry's download does. The
// rounds walk every step for every road, each pass in an order of the seed's (N rounds, default
// two passes). After each,
// InstallJournal::recover runs as a start does, and the round checks:
// - no ".install-*", ".package-*", ".marlix-download-*" or ".marlix-package-*" is left in the
//   download folder, and no downloaded package of the download manager;
// - the package folder holds exactly one edition, every file of it byte for byte (for the raster
//   road the source's folder holds exactly that edition's charts, byte for byte: none the
//   edition in place dropped, none it never had), and for the
//   account's road the archive beside it is that edition's;
// - the edition in place is the one the journal promises: the one installed before when the
//   kill came before "placed", the new one from "placed" on;
// - the record reads as one of the two editions (an empty or unreadable record is a fault), and
//   an edition the round recorded is the one in place.
// Each round prints the step, what is in place and what is recorded, and how long the recovery
// took. The exit status is 1 when a round found anything else. A short run is under ctest.

#include "account/ChartDelivery.h"
#include "library/downloads/DownloadManagerCatalogItem.h"
#include "library/downloads/InstallJournal.h"
#include "tools/ToolHelp.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QCryptographicHash>
#include <QProcess>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QTemporaryDir>

#include <zip.h>

#include <algorithm>
#include <cstdio>
#include <map>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using marlix::InstallJournal;

// The moments a round kills the installation at, in the order an installation reaches them;
// "none" lets it finish. "7" (a raster chart moved beside the package folder) only on the raster
// road, the one whose package has files that go there.
const QStringList kSteps = {QStringLiteral("unpacked"), QStringLiteral("7"), QStringLiteral("1"),
                            QStringLiteral("2"),        QStringLiteral("3"), QStringLiteral("4"),
                            QStringLiteral("5"),        QStringLiteral("recorded"), QStringLiteral("6"),
                            QStringLiteral("none")};
// From here on the new edition is the one in place, whatever follows.
constexpr int kPlacedStep = 5;

// The three roads: the chart account keeps the archive beside the package folder; the download
// manager keeps none and removes the downloaded package once it is installed, and moves a raster
// package's charts flat into the source's folder.
enum class Road { account, downloads, rasters };
constexpr Road kRoads[] = {Road::account, Road::downloads, Road::rasters};
const char* roadName(Road road)
{
    return road == Road::account ? "account" : road == Road::downloads ? "downloads" : "rasters";
}
bool isChart(const QString& name)
{
    const QString suffix = QFileInfo(name).suffix().toLower();
    return suffix == QLatin1String("kap") || suffix == QLatin1String("bsb");
}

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
    const bool raster = road == QLatin1String(roadName(Road::rasters));
    auto ready = [&](const QString& unpacked, QString* why) {
        reach("unpacked", killAt);
        if (raster || !marlix::ChartDelivery::catalogueIn(unpacked).isEmpty())
            return true;
        *why = QStringLiteral("no catalogue");
        return false;
    };
    InstallJournal::Scatter scatter;
    if (raster)
        scatter = [target, charts = QFileInfo(target).absolutePath()](const QString& unpacked,
                                                                       std::vector<InstallJournal::FileMove>* moves, QString* why) {
            return marlix::DownloadManagerCatalogItem::rasterChartMoves(unpacked, target, charts, moves, why);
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
    const auto outcome =
        InstallJournal::install(body, target, keepsArchive ? archive : QString(), ready, recordEdition, &why, {}, scatter);
    if (outcome != InstallJournal::Outcome::installed) {
        std::fprintf(stderr, "install failed: %s\n", qPrintable(why));
        return 1;
    }
    if (!keepsArchive)
        InstallJournal::settlePackage(body);
    step("done");
    return 0;
}

// One edition: package-relative file name -> the cell it is a copy of.
using Manifest = std::map<QString, QString>;

struct Edition {
    QString name;  // "A" or "B"
    QString zip;
    QString staged;  // the folder of its files as the package holds them
    Manifest files;  // package-relative name -> its staged file
    qint64 bytes = 0;
    ino_t inode = 0;
    QByteArray digest;  // of every name and its bytes, in name order
};

// Writes the copy of `cell` that the package holds under `name`: the cell's bytes and a line that
// only this edition's file of that name has.
bool stage(const QString& staged, const QString& name, const QString& cell, const QString& edition, quint64 seed,
           QCryptographicHash& digest)
{
    QFile source(cell);
    if (!source.open(QIODevice::ReadOnly))
        return false;
    QByteArray bytes = source.readAll();
    bytes += "\ninstall-kills edition " + edition.toUtf8() + " of " + name.toUtf8() + ", seed " + QByteArray::number(seed) + "\n";
    const QString path = staged + QLatin1Char('/') + name;
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        return false;
    digest.addData(name.toUtf8() + '\0' + QByteArray::number(bytes.size()) + '\0');
    digest.addData(bytes);
    return true;
}

bool writeEdition(Edition& edition, Road road, const QStringList& cells, const QString& catalogue, qint64 wantBytes,
                  int shift, quint64 seed, QRandomGenerator& random)
{
    edition.files.clear();
    edition.bytes = 0;
    // The cell copied under each name; the bytes are the staged copy's.
    Manifest picked;
    const auto pick = [&] { return cells[int(random.bounded(quint32(cells.size())))]; };
    if (road == Road::rasters) {
        // Charts in folders of their own, in both letter cases, and a file that is no chart. The
        // second edition's names start one later: it drops the first edition's first chart and
        // brings one the first never had (the first, over it, the other way round), so a
        // roll-back puts a dropped chart back and removes a new one that had no older file.
        picked[QStringLiteral("RNC_ROOT/README.TXT")] = catalogue;
        for (int i = 0; edition.bytes < wantBytes || i < 3; ++i) {
            const QString cell = pick();
            const int number = 12200 + shift + i;
            const QString name = QStringLiteral("RNC_ROOT/%1/%1.%2").arg(number).arg(QLatin1String(number % 2 ? "kap" : number % 3 ? "BSB" : "KAP"));
            picked[name] = cell;
            edition.bytes += QFileInfo(cell).size();
        }
    } else {
        picked[QStringLiteral("ENC_ROOT/CATALOG.031")] = catalogue;
        // At least two cells, so the editions differ in what they hold as well as in their bytes.
        for (int i = 0; edition.bytes < wantBytes || i < 2; ++i) {
            const QString cell = pick();
            const QString name = QStringLiteral("US5KL%1").arg(i, 3, 10, QLatin1Char('0'));
            picked[QStringLiteral("ENC_ROOT/%1/%1.000").arg(name)] = cell;
            edition.bytes += QFileInfo(cell).size();
        }
    }
    QCryptographicHash digest(QCryptographicHash::Sha1);
    for (const auto& [name, cell] : picked) {
        if (!stage(edition.staged, name, cell, edition.name, seed, digest))
            return false;
        edition.files[name] = edition.staged + QLatin1Char('/') + name;
    }
    edition.digest = digest.result().toHex().left(16);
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

// Whether `folder` holds exactly `files` (its relative name -> the file it is a copy of), each
// the same bytes; `recursive` false looks at the folder's own raster charts only. The list of
// the raster charts an installation keeps in the package folder is its own, not the package's.
bool holds(const QString& folder, const Manifest& files, bool recursive = true)
{
    std::map<QString, qint64> found;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System,
                    recursive ? QDirIterator::Subdirectories : QDirIterator::NoIteratorFlags);
    while (it.hasNext()) {
        it.next();
        if (it.fileName() == QLatin1String(marlix::DownloadManagerCatalogItem::kRasterChartList))
            continue;
        if (recursive || isChart(it.fileName()))
            found[QDir(folder).relativeFilePath(it.filePath())] = it.fileInfo().size();
    }
    if (found.size() != files.size())
        return false;
    for (const auto& [name, source] : files) {
        const auto f = found.find(name);
        if (f == found.end() || f->second != QFileInfo(source).size())
            return false;
    }
    for (const auto& [name, source] : files) {
        if (contents(folder + QLatin1Char('/') + name) != contents(source))
            return false;
    }
    return true;
}

// A raster edition as it lies once installed: its charts flat in the source's folder under
// lower-case names, the rest in the package folder.
std::pair<Manifest, Manifest> installedRaster(const Edition& edition)
{
    Manifest flat, rest;
    for (const auto& [name, source] : edition.files) {
        if (isChart(name))
            flat[QFileInfo(name).fileName().toLower()] = source;
        else
            rest[name] = source;
    }
    return {flat, rest};
}

QStringList leftovers(const QString& folder)
{
    return QDir(folder).entryList({QStringLiteral(".install-*"), QStringLiteral(".package-*"), QStringLiteral(".marlix-download-*"),
                                   QStringLiteral(".marlix-package-*")},
                                  QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

// One road's download folder with its package.
struct Place {
    Road road = Road::account;
    QString charts, target, archive, record;
    Edition editions[2];
    // The download manager's package, under its own name beside the folder.
    QString package() const { return target + QStringLiteral("_package.zip"); }
};

struct Run {
    QString self;

    // The edition in place (0 or 1), or -1 with the reason when the folder (and, for the
    // account, its archive; for the raster road, the source's charts) are not one whole edition.
    int inPlace(const Place& place, QString* why) const
    {
        const Edition* editions = place.editions;
        if (place.road == Road::rasters) {
            for (int e = 0; e < 2; ++e) {
                const auto [flat, rest] = installedRaster(editions[e]);
                if (holds(place.target, rest) && holds(place.charts, flat, false))
                    return e;
            }
            *why = QFileInfo::exists(place.target) ? QStringLiteral("the charts and the folder are not one edition whole")
                                                   : QStringLiteral("no package folder");
            return -1;
        }
        if (place.road == Road::downloads) {
            for (int e = 0; e < 2; ++e)
                if (holds(place.target, editions[e].files))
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
            if (holds(place.target, editions[e].files))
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
        // own name beside the folder, announced before its download starts.
        const Edition& chosen = place.editions[edition];
        const QString body = place.road == Road::account ? place.charts + QStringLiteral("/.package-") + chosen.name
                                                         : place.package();
        QFile::remove(body);
        QString why;
        if (place.road != Road::account && !InstallJournal::announcePackage(body, &why)) {
            std::printf("cannot announce the package: %s\n", qPrintable(why));
            std::exit(2);
        }
        if (::link(QFile::encodeName(chosen.zip).constData(), QFile::encodeName(body).constData()) != 0) {
            std::printf("cannot link the package to %s\n", qPrintable(body));
            std::exit(2);
        }
        QProcess process;
        process.setProcessChannelMode(QProcess::SeparateChannels);
        process.start(self, {QStringLiteral("--child"), QLatin1String(roadName(place.road)), killAt, body, place.target,
                             place.archive, place.record, chosen.name});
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
    static const char usage[] = "usage: install-kills [--rounds N] [--megabytes M] [--cells FOLDER] [--folder FOLDER] [--seed S]";
    if (marlix::tools::helpAsked(argc, argv, usage))
        return 0;
    QCoreApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const QStringList args = app.arguments();
    if (args.size() == 9 && args[1] == QLatin1String("--child"))
        return child(args[2], args[3].toUtf8(), args[4], args[5], args[6], args[7], args[8]);

    // Every step on every road that reaches it.
    std::vector<std::pair<QString, Road>> kills;
    for (const QString& killAt : kSteps)
        for (Road road : kRoads)
            if (killAt != QLatin1String("7") || road == Road::rasters)
                kills.emplace_back(killAt, road);
    const int rounds = option(args, QStringLiteral("--rounds"), QString::number(2 * kills.size())).toInt();
    const qint64 megabytes = option(args, QStringLiteral("--megabytes"), QStringLiteral("4")).toLongLong();
    const QString cellsFolder = option(args, QStringLiteral("--cells"), QStringLiteral(MARLIX_SOURCE_DIR "/tests/data/s57"));
    QTemporaryDir root(option(args, QStringLiteral("--folder"), QDir::tempPath()) + QStringLiteral("/install-kills-XXXXXX"));
    bool seedRead = true;
    const quint64 seed = args.contains(QStringLiteral("--seed"))
        ? option(args, QStringLiteral("--seed"), QString()).toULongLong(&seedRead)
        : quint64(QDateTime::currentMSecsSinceEpoch()) ^ quint64(::getpid());
    if (rounds < 0 || megabytes <= 0 || !root.isValid() || !seedRead) {
        std::printf("%s\n", usage);
        return 2;
    }
    // First, so a run that found something can be run again as it was.
    std::printf("seed %llu\n", static_cast<unsigned long long>(seed));
    const quint32 seedWords[] = {quint32(seed), quint32(seed >> 32)};
    QRandomGenerator random(seedWords, 2);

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
    Place places[std::size(kRoads)];
    for (Road road : kRoads) {
        Place& place = places[int(road)];
        place.road = road;
        for (int e = 0; e < 2; ++e) {
            Edition& edition = place.editions[e];
            edition.name = e == 0 ? QStringLiteral("A") : QStringLiteral("B");
            edition.zip = root.filePath(QLatin1String(roadName(road)) + QLatin1Char('-') + edition.name + QStringLiteral(".zip"));
            edition.staged = root.filePath(QLatin1String(roadName(road)) + QLatin1Char('-') + edition.name);
            if (!writeEdition(edition, road, cells, catalogue, megabytes << 20, e, seed, random)) {
                std::printf("cannot write the package %s\n", qPrintable(edition.zip));
                return 2;
            }
            std::printf("%s edition %s: %zu files, %.1f MB of cells, archive %.1f MB, contents %s\n", roadName(road),
                qPrintable(edition.name), edition.files.size(), double(edition.bytes) / 1048576.0,
                double(QFileInfo(edition.zip).size()) / 1048576.0, edition.digest.constData());
        }
        // What the check of a whole edition rests on: no file of one edition is the same as the
        // other's file of that name.
        for (const auto& [name, staged] : place.editions[0].files) {
            const auto other = place.editions[1].files.find(name);
            if (other != place.editions[1].files.end() && contents(staged) == contents(other->second)) {
                std::printf("%s: %s is the same in both editions\n", roadName(road), qPrintable(name));
                return 2;
            }
        }
    }
    std::printf("packages written in %.1f s\n", double(clock.elapsed()) / 1000.0);

    for (Road road : kRoads) {
        Place& place = places[int(road)];
        place.charts = root.filePath(QLatin1String(roadName(road)));
        place.target = place.charts + (road == Road::rasters ? QStringLiteral("/RNC12200") : QStringLiteral("/US5KILLS"));
        place.archive = place.charts + QStringLiteral("/US5KILLS.zip");
        place.record = place.charts + QStringLiteral("/recorded");
        QDir().mkpath(place.charts);
        bool killed = false;
        if (run.install(place, 0, QStringLiteral("none"), &killed) != "done") {
            std::printf("the first installation (%s) failed\n", roadName(road));
            return 1;
        }
    }

    std::map<QString, int> killed;
    qint64 longestRecovery = 0;
    int faults = 0;
    QString why;
    // Every step of every road once a pass, each pass in an order of the seed's.
    std::vector<std::pair<QString, Road>> order;
    for (int round = 1; round <= rounds; ++round) {
        if (std::size_t(round - 1) % kills.size() == 0) {
            order = kills;
            for (std::size_t i = order.size(); i > 1; --i)
                std::swap(order[i - 1], order[random.bounded(quint32(i))]);
        }
        const auto& [killAt, road] = order[std::size_t(round - 1) % order.size()];
        const Place& place = places[int(road)];
        const int stepIndex = int(kSteps.indexOf(killAt));
        const int before = run.inPlace(place, &why);
        const int next = 1 - before;
        // A kill between "placed" and "recorded" leaves the record naming the edition before, as
        // the program's state file does (the entry then reads as an update): what a round must
        // not do is record an edition that is not in place.
        const QByteArray recordedBefore = contents(place.record);
        bool wasKilled = false;
        const QByteArray last = run.install(place, next, killAt, &wasKilled);
        if (wasKilled)
            ++killed[killAt];

        QElapsedTimer recovery;
        recovery.start();
        InstallJournal::recover(place.charts, QDateTime::currentDateTimeUtc().addSecs(1));
        const qint64 recoveryMs = recovery.elapsed();
        longestRecovery = std::max(longestRecovery, recoveryMs);

        QStringList problems;
        if (killAt != QLatin1String("none") && !wasKilled)
            problems << QStringLiteral("the child was not stopped at step %1 (last step %2)").arg(killAt, QString::fromUtf8(last));
        if (const QStringList left = leftovers(place.charts); !left.isEmpty())
            problems << QStringLiteral("left behind: ") + left.join(QLatin1Char(' '));
        if (place.road != Road::account && QFileInfo::exists(place.package()))
            problems << QStringLiteral("the downloaded package was left behind");
        const int now = run.inPlace(place, &why);
        if (now < 0)
            problems << why;
        const bool placed = stepIndex >= kSteps.indexOf(QString::number(kPlacedStep));
        const int promised = placed ? next : before;
        if (now >= 0 && now != promised)
            problems << QStringLiteral("edition %1 in place, where the journal promises %2")
                            .arg(place.editions[now].name, place.editions[promised].name);
        // The record says one edition or the other, whole: an empty or unreadable one is what a
        // write that was not atomic leaves.
        QFile recordFile(place.record);
        const bool readable = recordFile.open(QIODevice::ReadOnly);
        const QString recorded = readable ? QString::fromUtf8(recordFile.readAll()) : QString();
        if (!readable)
            problems << QStringLiteral("the record cannot be read: %1").arg(recordFile.errorString());
        else if (recorded != place.editions[0].name && recorded != place.editions[1].name)
            problems << (recorded.isEmpty() ? QStringLiteral("the record is empty")
                                            : QStringLiteral("the record holds neither edition (\"%1\")").arg(recorded.left(40)));
        else if (now >= 0 && recorded.toUtf8() != recordedBefore && recorded != place.editions[now].name)
            problems << QStringLiteral("edition %1 recorded, %2 in place").arg(recorded, place.editions[now].name);
        std::printf("round %2d (%-9s): kill at %-8s -> edition %s in place, recorded %s, recovery %lld ms%s\n", round,
            roadName(place.road), qPrintable(killAt), now >= 0 ? qPrintable(place.editions[now].name) : "none",
            qPrintable(recorded), static_cast<long long>(recoveryMs),
            problems.isEmpty() ? "" : qPrintable(QStringLiteral(": ") + problems.join(QStringLiteral("; "))));
        if (!problems.isEmpty()) {
            ++faults;
            if (now < 0)
                return 1;  // nothing whole to install over
        }
    }
    std::printf("kills:");
    for (const auto& [name, count] : killed)
        std::printf(" %s %d;", qPrintable(name), count);
    std::printf("\nlongest recovery: %lld ms; rounds with a fault: %d of %d\n", static_cast<long long>(longestRecovery), faults, rounds);
    return faults == 0 ? 0 : 1;
}
