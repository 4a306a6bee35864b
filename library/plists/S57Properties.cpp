/*
 * Writes named chart objects into two property lists, and separately converts a comma-separated
 * text list into a third. The constructor opens the XML list and writes its head; each cell then
 * gets its own event loop turn that loads it, appends its objects and removes it again, and a last
 * turn closes the XML, commits it and writes the binary copy. The open file is the shared state:
 * while it is null, writes do nothing and the run ends in failure. Write errors are remembered and
 * judged once, before the commit.
 */
#include "library/plists/S57Properties.h"

#include "charts/s57/S57CatalogRecord.h"
#include "charts/s57/S57Chart.h"
#include "charts/s57/S57ChartItems.h"
#include "charts/s57/S57Feature.h"
#include "charts/s57/S57Object.h"
#include "core/OSXUtil.h"
#include "library/ChartLibraryS57Model.h"
#include "library/ChartManagerModel.h"
#include "library/OldCatalog.h"
#include "library/plists/PlistText.h"
#include "platform/Log.h"
#include "platform/Paths.h"
#include "platform/PropertyList.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTimer>

#include <algorithm>
#include <array>

namespace marlix {

namespace {

constexpr int kNameCut = 40;

} // namespace

S57Properties::S57Properties(ChartManagerModel* library, const QString& folder, QObject* parent)
    : QObject(parent), library_(library), folder_(folder)
{
    pathString_ = QDir(folder).filePath(QStringLiteral("objects.plist"));
    QString why;
    if (!Paths::ensureDir(folder, &why)) {
        qCWarning(lcLibrary).noquote() << "Error:" << why;
        return;
    }
    // Through a save file, so a run that fails half-way leaves no half-written list (and an
    // earlier one stays).
    auto file = std::make_unique<AtomicFile>();
    if (!file->create(QFile::encodeName(pathString_).toStdString())) {
        qCWarning(lcLibrary).noquote() << "Error:" << QString::fromStdString(file->error());
        return;
    }
    // Handed over after the file was created, so a non-null file_ means the list is open and has
    // its head.
    file_ = std::move(file);
    writeString(QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"));
    writeString(QStringLiteral("<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                               "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"));
    writeString(QStringLiteral("<plist version=\"1.0\">\n"));
    // This dictionary stays open across all cell turns; saveTimer writes the closing tags.
    writeString(QStringLiteral("<dict>\n"));
}

S57Properties::~S57Properties()
{
    // Still set when the save turn never ran, for instance when the object is destroyed in the
    // middle of a run; the unfinished list is then thrown away.
    if (file_)
        file_->discard();
}

QString S57Properties::locationsPath() const { return QDir(folder_).filePath(QStringLiteral("Locations.plist")); }

bool S57Properties::isListedClass(unsigned code)
{
    // Both ends of a pair are included, and a single class is a pair of equal numbers: 11 and 13
    // are listed, 12 is not.
    static constexpr std::array<std::pair<unsigned, unsigned>, 16> kRanges{{{1, 2},
                                                                          {4, 11},
                                                                          {13, 19},
                                                                          {39, 39},
                                                                          {44, 45},
                                                                          {51, 51},
                                                                          {58, 58},
                                                                          {63, 63},
                                                                          {69, 69},
                                                                          {71, 71},
                                                                          {74, 77},
                                                                          {84, 84},
                                                                          {86, 86},
                                                                          {119, 119},
                                                                          {128, 128},
                                                                          {153, 153}}};
    return std::any_of(kRanges.begin(), kRanges.end(),
                       [code](const auto& r) { return code >= r.first && code <= r.second; });
}

QString S57Properties::formattedName(const QString& text)
{
    QString name = text.trimmed();
    if (name.size() > kNameCut) {
        // The search starts at index 40, so words are not split. A longer name without a space
        // from there on stays whole, and the result can exceed 40 characters.
        const int space = name.indexOf(QLatin1Char(' '), kNameCut);
        if (space >= 0)
            name.truncate(space);
    }
    return name;
}

std::optional<QString> S57Properties::keyForName(const QString& name)
{
    // A character XML cannot carry would make the whole list unreadable.
    const QString key = formattedName(plists::withoutXmlForbidden(name));
    // Checked after the clean-up, so blanks uncovered by a removed character are already gone.
    // "Oak Point" passes; "A1" and a single letter do not.
    if (key.size() < 2 || !key[0].isLetter() || !key[1].isLetter())
        return std::nullopt;
    return key;
}

void S57Properties::writeString(const QString& text)
{
    if (!file_)
        return;
    const QByteArray bytes = text.toUtf8();
    // The failure is kept in a flag, so callers can write line after line without checking;
    // saveTimer refuses to commit once it is set.
    if (!file_->write(bytes.constData(), std::size_t(bytes.size())))
        writeFailed_ = true;
}

int S57Properties::writeObjects(const S57ChartItems& cell)
{
    int count = 0;
    for (const std::shared_ptr<S57Feature>& feature : cell.s57Features()) {
        if (!isListedClass(feature->objectCode()))
            continue;
        const std::shared_ptr<S57Object>& object = feature->s57Object();
        // Objects tied to a parent or child are passed over, as are those without a name.
        if (!object || object->child() || object->parent() || object->name().empty())
            continue;
        const auto key = keyForName(QString::fromStdString(object->name()));
        const auto& coordinate = feature->s57Coordinate();
        if (!key || !coordinate || !coordinate->hasPosition())
            continue;
        // The number is rounded to six decimals once, as text, and the dictionary later takes the
        // value read back from that text. Both lists therefore carry the same positions.
        const QString y = QString::number(double(coordinate->latitude()), 'f', 6);
        const QString x = QString::number(double(coordinate->longitude()), 'f', 6);
        // The key is escaped in the XML text, while the dictionary below takes it unescaped.
        writeString(QStringLiteral("<key>%1</key>\n").arg(OSXUtil::stringByEncodingXMLCharacters(*key)));
        writeString(QStringLiteral("<dict>\n"));
        writeString(QStringLiteral("<key>y</key>\n"));
        writeString(QStringLiteral("<real>%1</real>\n").arg(y));
        writeString(QStringLiteral("<key>x</key>\n"));
        writeString(QStringLiteral("<real>%1</real>\n").arg(x));
        writeString(QStringLiteral("</dict>\n"));
        written_.insert(*key, QVariantMap{{QStringLiteral("y"), y.toDouble()}, {QStringLiteral("x"), x.toDouble()}});
        // Counts written entries, so a repeated name counts each time although the dictionary
        // keeps one.
        ++count;
    }
    return count;
}

void S57Properties::createChartPropertyList()
{
    // The failure is reported from a later turn, so the callback does not run inside this call.
    if (!file_ || !library_ || !library_->s57Model()) {
        // Nothing can be written: say so at once, as the save turn would.
        QTimer::singleShot(0, this, [this] { finish(false); });
        return;
    }
    ChartLibraryS57Model* model = library_->s57Model();
    // Each turn holds its own shared pointer, which keeps the record alive until then. Passing
    // this as context cancels turns still waiting when the object is destroyed.
    for (const std::shared_ptr<S57Chart>& set : model->s57Charts())
        for (const std::shared_ptr<S57CatalogRecord>& record : model->s57CatalogRecords(*set))
            if (record->ableToLoad() && record->binaryPrimary())
                QTimer::singleShot(0, this, [this, record] { loadTimer(record); });
    // Queued after the cells because it closes the dictionary and releases the file; objects
    // written later would be dropped.
    QTimer::singleShot(0, this, [this] { saveTimer(); });
}

void S57Properties::loadTimer(const std::shared_ptr<S57CatalogRecord>& record)
{
    ChartLibraryS57Model* model = library_->s57Model();
    const std::shared_ptr<OldCatalog> catalog = library_->catalogFromS57CatalogRecord(record.get());
    const std::shared_ptr<S57Chart> set = catalog ? catalog->s57Chart() : nullptr;
    if (catalog && catalog->isVisible() && set) {
        // A cell somebody else loaded stays loaded; one loaded here is removed again.
        const bool wasLoaded = record->loaded();
        catalog->setLoading(true);
        // The short circuit keeps a cell that is already loaded from being loaded a second time.
        if (wasLoaded || model->load(*set, catalog->path(), record)) {
            if (const std::shared_ptr<S57ChartItems> cell = library_->s57ChartItemsFrom(record.get())) {
                writeObjects(*cell);
                if (!wasLoaded)
                    model->removeS57ChartItems(set, cell);
            }
        }
        // Reached after a failed load too, so the catalog does not stay marked as loading.
        catalog->setLoading(false);
    }
}

void S57Properties::saveTimer()
{
    if (!file_) {
        finish(false);
        return;
    }
    writeString(QStringLiteral("</dict>\n"));
    writeString(QStringLiteral("</plist>\n"));
    // The closing tags were written just above, so this test covers them as well.
    if (writeFailed_) {
        qCWarning(lcLibrary).noquote() << "Error:" << QString::fromStdString(file_->error());
        file_->discard();
        file_.reset();
        finish(false);
        return;
    }
    const bool committed = file_->commit();
    // The reason has to be copied before the file object that holds it is released on the next
    // line.
    const QString why = QString::fromStdString(file_->error());
    file_.reset();
    if (!committed) {
        qCWarning(lcLibrary).noquote() << "Error:" << why;
        finish(false);
        return;
    }
    qCInfo(lcLibrary).noquote() << "Writing:" << pathString_;

    // The same dictionary as a reader of objects.plist takes it (the last of a repeated name).
    const QString locations = locationsPath();
    qCInfo(lcLibrary).noquote() << "Writing:" << locations;
    QString error;
    // The XML list is already committed here, so a failure leaves it in place although the run
    // reports false.
    if (!PropertyList::writeBinaryFile(locations, written_, &error)) {
        qCWarning(lcLibrary).noquote() << "Error:" << error;
        finish(false);
        return;
    }
    finish(true);
}

void S57Properties::finish(bool ok)
{
    // The callback is taken out before it is called, so a second finish does nothing and the
    // callback may install a new one.
    if (auto finished = std::exchange(finished_, nullptr))
        finished(ok);
}

bool S57Properties::createLocationPropertyList(const QString& textPath, const QString& plistPath)
{
    QFile file(textPath);
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(lcLibrary).noquote() << "Error:" << textPath << file.errorString();
        return false;
    }
    // Bytes are read as UTF-8. In the pattern below CR LF comes first, so the pair counts as one
    // line end.
    const QString text = QString::fromUtf8(file.readAll());
    QVariantMap locations;
    // CR (classic Mac text), LF and CR LF: a Linux text file must not read as one line.
    static const QRegularExpression kLineEnd(QStringLiteral("\r\n|\r|\n"));
    for (const QString& line : text.split(kLineEnd)) {
        const QStringList fields = line.split(QLatin1Char(','));
        // The split knows no quoting: "Oak Point,1.5,2.5" counts, while a name that itself holds a
        // comma gives four fields and is skipped, as is an empty line.
        if (fields.size() != 3)
            continue;
        // The name is used as it stands, blanks included, and a repeated name replaces the earlier
        // position. A field without a number becomes 0.
        locations.insert(fields[0], QVariantMap{{QStringLiteral("x"), double(float(plists::leadingDouble(fields[1])))},
                                                {QStringLiteral("y"), double(float(plists::leadingDouble(fields[2])))}});
    }
    // Returning here leaves an existing file at plistPath untouched.
    if (locations.isEmpty())
        return false;
    qCInfo(lcLibrary).noquote() << "Writing:" << plistPath;
    QString error;
    if (!PropertyList::writeBinaryFile(plistPath, locations, &error)) {
        qCWarning(lcLibrary).noquote() << "Error:" << error;
        return false;
    }
    return true;
}

} // namespace marlix
