/*
 * Keeps a chart source's catalog, entries and state in step between disk and memory. Caches fill
 * on demand from files named by the identifier; clearCache empties them and raises a generation
 * count, by which a background read learns that it was overtaken. Parsing is done by a static
 * function on copied values, so it can run on a worker thread, and its result returns through the
 * main queue to adopt. A download lands in a side file and is renamed over the catalog only once
 * it has parsed. A shared_ptr must own the source before entries are built or reads started, since
 * both use weak_from_this.
 */
#include "library/downloads/DownloadManagerCatalog.h"

#include "library/downloads/ChartCatalog.h"
#include "library/downloads/DownloadManagerCatalogItem.h"
#include "platform/Log.h"
#include "platform/MainQueue.h"
#include "platform/Paths.h"
#include "platform/PropertyList.h"
#include "platform/ShownAddress.h"
#include "platform/ThreadRegistry.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>
#include <QUuid>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace marlix {

namespace {

const QString kCatalogDate = QStringLiteral("catalog_date");
const QString kItemDates = QStringLiteral("item_dates");

// A value of another type counts as missing and is not converted, so a number under "name" gives
// none, while an empty string is still a value.
std::optional<QString> textValue(const QVariantMap& dictionary, const char* key)
{
    const QVariant value = dictionary.value(QLatin1String(key));
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    return value.toString();
}

// A variant of the date type can still hold an invalid date. Both that and another type give none,
// so callers need to test only the optional.
std::optional<QDateTime> dateValue(const QVariant& value)
{
    if (value.typeId() != QMetaType::QDateTime || !value.toDateTime().isValid())
        return std::nullopt;
    return value.toDateTime();
}

// A source of a list from before identifiers: the same one at every start, named by what
// locates its catalog.
QString derivedIdentifier(const std::optional<QString>& url, const std::optional<QString>& directory)
{
    // The newline keeps the two parts apart: without it, address "ab" with folder "c" would hash
    // the same as "a" with "bc".
    const QByteArray located = url.value_or(QString()).toUtf8() + '\n' + directory.value_or(QString()).toUtf8();
    // SHA-1 gives 40 hex digits, so with the prefix the result has 47 characters and passes
    // isUsableIdentifier.
    return QStringLiteral("source-") + QString::fromLatin1(QCryptographicHash::hash(located, QCryptographicHash::Sha1).toHex());
}

} // namespace

// Without its braces a UUID is 36 hex digits and hyphens, which isUsableIdentifier accepts; the
// braces would make it fail.
DownloadManagerCatalog::DownloadManagerCatalog(std::optional<QString> name, std::optional<QString> url,
                                               std::optional<QString> directory)
    : identifier_(QUuid::createUuid().toString(QUuid::WithoutBraces))
    , name_(std::move(name))
    , url_(std::move(url))
    , directory_(std::move(directory))
{
}

// Joins each read still listed, so destroying a source waits for a running parse to end.
DownloadManagerCatalog::~DownloadManagerCatalog()
{
    // A read's thread touches nothing of this source; its answer finds the source gone.
    for (const auto& thread : readThreads_)
        thread->join();
}

std::shared_ptr<DownloadManagerCatalog> DownloadManagerCatalog::fromDictionary(const QVariantMap& dictionary)
{
    auto source = std::make_shared<DownloadManagerCatalog>(textValue(dictionary, "name"), textValue(dictionary, "url"),
                                                           textValue(dictionary, "directory"));
    const std::optional<QString> id = textValue(dictionary, "id");
    // Replaces the random identifier from the constructor in both cases. One that changed at every
    // start would cut the source off from its state and catalog files.
    source->identifier_ = id && isUsableIdentifier(*id) ? *id : derivedIdentifier(source->url_, source->directory_);
    return source;
}

bool DownloadManagerCatalog::isUsableIdentifier(const QString& identifier)
{
    // \A and \z bind the match to the whole text, whereas $ would also accept a final newline. As
    // neither dots nor slashes can pass, the identifier can go straight into a file name.
    static const QRegularExpression kIdentifier(QStringLiteral("\\A[A-Za-z0-9-]{1,64}\\z"));
    return kIdentifier.match(identifier).hasMatch();
}

void DownloadManagerCatalog::setIdentifier(const QString& identifier)
{
    if (!isUsableIdentifier(identifier) || identifier == identifier_)
        return;
    identifier_ = identifier;
    // The state path follows the identifier, so a state cached from the old path has to be read
    // again.
    cachedState_.reset();
}

QString DownloadManagerCatalog::stateDirectory() { return Paths::libraryDir() + QStringLiteral("/ChartSources"); }

QVariantMap DownloadManagerCatalog::toDictionary() const
{
    QVariantMap dictionary;
    dictionary.insert(QStringLiteral("id"), identifier_);
    if (name_)
        dictionary.insert(QStringLiteral("name"), *name_);
    if (url_)
        dictionary.insert(QStringLiteral("url"), *url_);
    if (directory_)
        dictionary.insert(QStringLiteral("directory"), *directory_);
    return dictionary;
}

bool DownloadManagerCatalog::isUsableFileName(const QString& name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    // The limit counts encoded bytes, not characters: 128 letters "é" take 256 bytes and are
    // refused.
    if (name.toUtf8().size() > 255)
        return false;
    for (const QChar c : name) {
        if (c == u'/' || c == u'\\' || c.category() == QChar::Other_Control)
            return false;
    }
    return true;
}

QString DownloadManagerCatalog::lastPathComponent(const QString& url)
{
    // Decoding comes before the split, so an encoded slash separates too: "a%2Fb.xml" gives
    // "b.xml".
    QString path = QUrl(url).path(QUrl::FullyDecoded);
    while (path.endsWith(u'/'))
        path.chop(1);
    // Without a slash lastIndexOf gives -1, and mid(0) returns the whole path.
    return path.mid(path.lastIndexOf(u'/') + 1);
}

// ---- the state file ----

QString DownloadManagerCatalog::catalogStatePath() const
{
    return stateDirectory() + QLatin1Char('/') + identifier_ + QStringLiteral(".dat");
}

QString DownloadManagerCatalog::folderStatePath() const
{
    // readStateFile takes the empty path as "no file" and answers none.
    if (directory().isEmpty())
        return {};
    return QDir(directory()).filePath(QLatin1String(kStateFileName));
}

namespace {

// A state file's dictionary; none for a missing file, and none (logged) for one that is not a
// readable dictionary.
std::optional<QVariantMap> readStateFile(const QString& path)
{
    if (path.isEmpty() || !QFileInfo::exists(path))
        return std::nullopt;
    QVariant value;
    QString why;
    if (!PropertyList::readFile(path, value, &why)) {
        qCWarning(lcLibrary).noquote() << "Unreadable catalog state:" << why;
        return std::nullopt;
    }
    if (value.typeId() != QMetaType::QVariantMap) {
        qCWarning(lcLibrary).noquote() << "Catalog state is not a dictionary:" << path;
        return std::nullopt;
    }
    return value.toMap();
}

} // namespace

// Migration runs only while the source has no state file of its own. An unreadable own file
// therefore gives none instead of falling back to the folder's older dates.
std::optional<QVariantMap> DownloadManagerCatalog::catalogState()
{
    if (cachedState_)
        return cachedState_;
    const QString own = catalogStatePath();
    if (QFileInfo::exists(own))
        cachedState_ = readStateFile(own);
    else
        cachedState_ = migratedState();
    return cachedState_;
}

std::optional<QVariantMap> DownloadManagerCatalog::migratedState()
{
    // Only a source whose catalog file is in the folder installed entries from it.
    const QString legacy = legacyCatalogFilePath();
    if (legacy.isEmpty() || !QFileInfo::exists(legacy))
        return std::nullopt;
    const std::optional<QVariantMap> folder = readStateFile(folderStatePath());
    if (!folder || !folder->contains(kItemDates))
        return std::nullopt;
    // toMap turns a value of another type into an empty dictionary. Writing even that ends the
    // migration, because the own file then exists and catalogState reads it instead.
    const QVariantMap state{{kItemDates, folder->value(kItemDates).toMap()}};
    // Kept as this source's from now on; a failed write is tried again at the next read.
    if (writeState(state))
        qCInfo(lcLibrary).noquote() << QStringLiteral("The installed editions of chart source \"%1\" were taken from %2")
                                           .arg(name(), folderStatePath());
    return state;
}

std::optional<QDateTime> DownloadManagerCatalog::releaseDate()
{
    if (!hasDownloaded())
        return std::nullopt;
    if (const auto state = catalogState()) {
        if (const auto date = dateValue(state->value(kCatalogDate)))
            return date;
    }
    // Records the date so that later calls can answer from the state without parsing the XML. The
    // answer below comes from the catalog itself, so a failed write does not change it.
    updateCatalogStateWithCatalogDate();
    const auto parsed = catalog();
    return parsed ? parsed->releaseDate() : std::nullopt;
}

std::optional<QDateTime> DownloadManagerCatalog::releaseDateForDownloadedItem(const DownloadManagerCatalogItem& item)
{
    const auto state = catalogState();
    if (!state)
        return std::nullopt;
    // A missing dictionary, a missing key and a value that is not a valid date all end as none
    // here.
    return dateValue(state->value(kItemDates).toMap().value(item.key()));
}

// Writes the file only and leaves cachedState_ alone. updateCatalogStateWithCatalogDate clears it
// afterwards, and catalogState caches what migratedState returns.
bool DownloadManagerCatalog::writeState(const QVariantMap& state)
{
    const QString path = catalogStatePath();
    QString why;
    if (!Paths::ensureDir(stateDirectory(), &why) || !PropertyList::writeFile(path, state, &why)) {
        qCWarning(lcLibrary).noquote() << "Failed to write catalog state:" << why;
        return false;
    }
    return true;
}

bool DownloadManagerCatalog::updateCatalogStateWithCatalogDate()
{
    // Starts from the whole current state, because the write replaces the file and would otherwise
    // lose the item dates.
    const QVariantMap current = catalogState().value_or(QVariantMap());
    QVariantMap state = current;
    const auto parsed = catalog();
    if (parsed && parsed->releaseDate())
        state.insert(kCatalogDate, *parsed->releaseDate());
    else
        state.remove(kCatalogDate);
    // A source with neither a state nor a release date ends here too, so no empty file is made for
    // it.
    if (state == current)
        return true;
    if (!writeState(state))
        return false;
    clearCachedState();
    return true;
}

bool DownloadManagerCatalog::updateCatalogStateWithReleaseDateForDownloadedItem(const DownloadManagerCatalogItem& item)
{
    QVariantMap state = catalogState().value_or(QVariantMap());
    QVariantMap dates = state.value(kItemDates).toMap();
    if (item.date())
        dates.insert(item.key(), *item.date());
    else
        dates.remove(item.key());
    // The map taken out above is a copy, so the changed dates must be put back before the state is
    // written.
    state.insert(kItemDates, dates);
    return writeState(state);
}

bool DownloadManagerCatalog::clearReleaseDateFromCatalogStateForDownloadedItem(const DownloadManagerCatalogItem& item)
{
    QVariantMap state = catalogState().value_or(QVariantMap());
    QVariantMap dates = state.value(kItemDates).toMap();
    dates.remove(item.key());
    state.insert(kItemDates, dates);
    return writeState(state);
}

bool DownloadManagerCatalog::deleteCatalogState()
{
    const QString path = catalogStatePath();
    // The cache is cleared even without a file, since it may hold a migrated state whose write
    // failed.
    if (!QFileInfo::exists(path)) {
        clearCachedState();
        return true;
    }
    QFile file(path);
    // On failure the cache stays, as does the file it was read from.
    if (!file.remove()) {
        qCWarning(lcLibrary).noquote() << QStringLiteral("Failed to delete catalog state:\n%1").arg(file.errorString());
        return false;
    }
    clearCachedState();
    return true;
}

// ---- the catalog ----

QString DownloadManagerCatalog::catalogFilePath() const
{
    // An empty path marks a source that cannot download: hasDownloaded then answers false and
    // downloadWithProgress refuses to start, even if a file with this identifier is on disk.
    if (directory().isEmpty() || url().isEmpty())
        return {};
    return stateDirectory() + QLatin1Char('/') + identifier_ + QStringLiteral(".xml");
}

QString DownloadManagerCatalog::legacyCatalogFileName() const
{
    const QString name = lastPathComponent(url());
    return isUsableFileName(name) ? name : QString();
}

QString DownloadManagerCatalog::legacyCatalogFilePath() const
{
    const QString name = legacyCatalogFileName();
    if (directory().isEmpty() || name.isEmpty())
        return {};
    return QDir(directory()).filePath(name);
}

bool DownloadManagerCatalog::adoptLegacyCatalog()
{
    const QString own = catalogFilePath();
    const QString legacy = legacyCatalogFilePath();
    // An existing own catalog is not replaced, and isFile also turns away a folder that happens to
    // have the old catalog's name.
    if (own.isEmpty() || legacy.isEmpty() || QFileInfo::exists(own) || !QFileInfo(legacy).isFile())
        return false;
    QString why;
    const QString copy = own + QStringLiteral(".copy");
    // QFile::copy does not overwrite, so a leftover from an interrupted attempt would block each
    // later one.
    QFile::remove(copy);
    // The copy gets the final name only when complete. Written there directly, a copy cut short
    // would pass for a downloaded catalog in hasDownloaded.
    if (!Paths::ensureDir(stateDirectory(), &why) || !QFile::copy(legacy, copy)
        || std::rename(QFile::encodeName(copy).constData(), QFile::encodeName(own).constData()) != 0) {
        QFile::remove(copy);
        qCWarning(lcLibrary).noquote() << QStringLiteral("Cannot take %1 as the catalog of chart source \"%2\" %3")
                                              .arg(legacy, name(), why);
        return false;
    }
    qCInfo(lcLibrary).noquote() << QStringLiteral("The catalog of chart source \"%1\" was taken from %2").arg(name(), legacy);
    // An empty entry list may have been cached while there was no catalog file; it must go so that
    // the new file is read.
    clearCache();
    updateCatalogStateWithCatalogDate();
    return true;
}

bool DownloadManagerCatalog::deleteCatalogFile()
{
    const QString path = catalogFilePath();
    // Done before the removal and whatever its outcome, so the next reader looks at the disk
    // again.
    clearCache();
    return path.isEmpty() || !QFileInfo::exists(path) || QFile::remove(path);
}

bool DownloadManagerCatalog::hasDownloaded() const
{
    const QString path = catalogFilePath();
    return !path.isEmpty() && QFileInfo::exists(path);
}

std::shared_ptr<const ChartCatalog> DownloadManagerCatalog::catalog()
{
    if (!cachedCatalog_ && hasDownloaded()) {
        QString why;
        cachedCatalog_ = ChartCatalog::catalogFromFile(catalogFilePath(), QString(), &why);
        if (!cachedCatalog_)
            lastError_ = why;
    }
    return cachedCatalog_;
}

// The reference points into cachedItems_, so it must not be kept across a clearCache or a new
// download.
const std::vector<std::shared_ptr<DownloadManagerCatalogItem>>& DownloadManagerCatalog::items()
{
    if (cachedItems_)
        return *cachedItems_;
    // Without a catalog this stays empty, and adopt caches an empty list: later calls return it
    // without another attempt until clearCache. With one, the catalog is passed in parsed, so no
    // file name to read is needed.
    Read read;
    if (const auto parsed = catalog())
        read = readCatalogFile(weak_from_this(), QString(), catalogFilePath(), directory(), legacyCatalogFileName(), parsed);
    adopt(std::move(read));
    return *cachedItems_;
}

DownloadManagerCatalog::Read DownloadManagerCatalog::readCatalogFile(const std::weak_ptr<DownloadManagerCatalog>& self,
                                                                     const QString& file, const QString& catalogFile,
                                                                     const QString& directory, const QString& legacyName,
                                                                     std::shared_ptr<const ChartCatalog> parsed)
{
    Read read;
    if (!parsed)
        parsed = ChartCatalog::catalogFromFile(file, catalogFile, &read.why);
    if (!parsed)
        return read;
    read.items.reserve(parsed->items().size());
    for (const auto& entry : parsed->items()) {
        auto item = std::make_shared<DownloadManagerCatalogItem>(self, entry);
        // An unusable entry is dropped alone and its catalog is kept, so this list can be shorter
        // than the catalog's own.
        if (!item->hasUsablePathsIn(directory, legacyName)) {
            qCWarning(lcLibrary).noquote()
                << QStringLiteral("Chart catalog %1: the entry \"%2\" (%3) gives no usable file name; it is left out")
                       .arg(catalogFile, entry->key().value_or(QString()), shownAddress(entry->url().value_or(QString())));
            continue;
        }
        read.items.push_back(std::move(item));
    }
    // Moved only after the loop, which walks the entries that this catalog holds.
    read.catalog = std::move(parsed);
    return read;
}

// The entries are set in every case, so isRead is true even after a failed read. With neither a
// catalog nor a reason, the cached catalog and the last error stay as they were.
void DownloadManagerCatalog::adopt(Read read)
{
    if (read.catalog)
        cachedCatalog_ = std::move(read.catalog);
    else if (!read.why.isEmpty())
        lastError_ = read.why;
    cachedItems_ = std::move(read.items);
}

void DownloadManagerCatalog::clearCachedState() { cachedState_.reset(); }

void DownloadManagerCatalog::clearCache()
{
    ++cacheGeneration_;
    cachedCatalog_.reset();
    cachedItems_.reset();
    cachedState_.reset();
}

// ---- reading off the main thread ----

void DownloadManagerCatalog::startRead(const QString& file, ReadDone done)
{
    std::weak_ptr<DownloadManagerCatalog> weak = weak_from_this();
    // The thread's lambda is built before its handle exists, so it gets a shared slot that is
    // filled once start returns. Only the main-queue callback reads the slot, and that cannot run
    // before this main-thread function has ended. The slot is weak, so the thread does not own
    // itself.
    auto handle = std::make_shared<std::weak_ptr<RegisteredThread>>();
    auto thread = ThreadRegistry::shared().start(
        "Catalog read", [weak, handle, file, catalogFile = catalogFilePath(), folder = directory(),
                         legacyName = legacyCatalogFileName(), done = std::move(done)](std::stop_token) mutable {
            Read read = readCatalogFile(weak, file, catalogFile.isEmpty() ? file : catalogFile, folder, legacyName, nullptr);
            MainQueue::async([weak, handle, done = std::move(done), read = std::move(read)]() mutable {
                const auto self = weak.lock();
                if (self) {
                    auto& threads = self->readThreads_;
                    const auto mine = handle->lock();
                    // Taken off the list before done runs, so reading() no longer counts this
                    // read.
                    threads.erase(std::remove(threads.begin(), threads.end(), mine), threads.end());
                    if (mine)
                        mine->join();
                }
                // Called with null when the source has gone, so that a download's check can still
                // delete its side file. Otherwise self keeps the source alive during the call.
                done(self.get(), std::move(read));
            });
        });
    *handle = thread;
    readThreads_.push_back(std::move(thread));
}

void DownloadManagerCatalog::readInBackground(std::function<void()> done)
{
    if (isRead() || !hasDownloaded()) {
        if (!isRead())
            cachedItems_.emplace();  // nothing downloaded: no entries, as items() gives
        if (done)
            done();
        return;
    }
    // Queued before the check below, so a second caller shares the running read instead of
    // starting another.
    readWaiters_.push_back(std::move(done));
    if (fileReadRunning_)
        return;
    fileReadRunning_ = true;
    const quint64 generation = cacheGeneration_;
    startRead(catalogFilePath(), [generation](DownloadManagerCatalog* self, Read read) {
        if (!self)
            return;
        // Reset before any waiter is handled, because a call to readInBackground from there must
        // be able to start a new read.
        self->fileReadRunning_ = false;
        // A catalog downloaded meanwhile replaced the file this read saw.
        if (generation != self->cacheGeneration_ || self->isRead()) {
            // Moved out first, because readInBackground may add to the same list while it is
            // walked. If entries are cached by now, each waiter runs at once; if not, the first
            // starts a new read and the others join it. For example, a read begun at generation 3
            // is discarded when clearCache has made it 4.
            auto waiters = std::move(self->readWaiters_);
            self->readWaiters_.clear();
            for (auto& waiter : waiters)
                self->readInBackground(std::move(waiter));
            return;
        }
        // Comes before the waiters, which expect items() to answer from the cache.
        self->adopt(std::move(read));
        auto waiters = std::move(self->readWaiters_);
        self->readWaiters_.clear();
        for (const auto& waiter : waiters)
            if (waiter)
                waiter();
    });
}

bool DownloadManagerCatalog::downloadWithProgress(Progress progress, Completion completion, HttpDownloadOptions options)
{
    const QString folder = directory();
    const QString path = catalogFilePath();
    // updating_ also covers the parse after the transfer, so two downloads of one source cannot
    // write the same side file.
    if (folder.isEmpty() || path.isEmpty() || updating_)
        return false;
    QString why;
    if (!Paths::ensureDir(folder, &why) || !Paths::ensureDir(stateDirectory(), &why)) {
        qCWarning(lcLibrary).noquote() << "Cannot create the chart source's folder:" << why;
        lastError_ = why;
        return false;
    }
    // A body that is not a product catalog (an error page served as 200, a captive portal)
    // must not replace the catalog the entries were read from. It is downloaded beside the
    // catalog file and read on a thread: a large catalog takes longer than a frame to read.
    // Cap: a product catalog of a large source (5,000 entries) is a few megabytes of XML.
    options.maxBytes = qint64(256) << 20;
    // The side file shares the catalog's directory because rename works only within one file
    // system.
    const QString bodyPath = path + QLatin1String(kDownloadSuffix);
    // The address as the log may carry it: without a user and password, query or fragment.
    const QString address = shownAddress(url());
    std::weak_ptr<DownloadManagerCatalog> weak = weak_from_this();
    download_ = HttpDownload::start(
        QUrl(url()), bodyPath, std::move(progress),
        [weak, address, bodyPath, completion = std::move(completion)](const QString& location, const QString& error) {
            // Ends the update before telling the caller, so the completion may start the next
            // download. The weak pointer keeps a pending download from holding the source alive.
            const auto done = [completion, weak](bool success) {
                if (const auto source = weak.lock())
                    source->updating_ = false;
                if (completion)
                    completion(success);
            };
            // From here currentDownload gives null, while updating stays true until done runs.
            const auto self = weak.lock();
            if (self)
                self->download_.reset();
            if (!error.isEmpty()) {
                qCWarning(lcLibrary).noquote() << QStringLiteral("Error downloading catalog from url:[%1]\n%2").arg(address, error);
                if (self)
                    self->lastError_ = error;
                done(false);
                return;
            }
            if (location.isEmpty() || !QFileInfo::exists(location)) {
                qCWarning(lcLibrary).noquote()
                    << QStringLiteral("Unknown error downloading catalog from url:[%1] (file not found at path:[%2])")
                           .arg(address, location);
                done(false);
                return;
            }
            if (!self) {
                // With the source gone nothing will read or rename the side file, so it is removed
                // here.
                QFile::remove(bodyPath);
                done(false);
                return;
            }
            self->startRead(bodyPath, [address, bodyPath, done](DownloadManagerCatalog* source, Read read) {
                if (!source || !read.catalog) {
                    if (source) {
                        qCWarning(lcLibrary).noquote()
                            << QStringLiteral("Error downloading catalog from url:[%1]\nthe answer is not a product catalog")
                                   .arg(address);
                        source->lastError_ = QStringLiteral("the answer is not a product catalog: ") + read.why;
                    }
                    QFile::remove(bodyPath);
                    done(false);
                    return;
                }
                // rename() replaces the old file in one step: a reader sees the old file or the new one.
                const QString path = source->catalogFilePath();
                if (std::rename(QFile::encodeName(bodyPath).constData(), QFile::encodeName(path).constData()) != 0) {
                    // errno is read before the side file is removed, since that call could change
                    // it.
                    qCWarning(lcLibrary).noquote() << QStringLiteral("Error downloading catalog from url:[%1]\ncannot move it to %2: %3")
                                                          .arg(address, path, QString::fromLocal8Bit(std::strerror(errno)));
                    QFile::remove(bodyPath);
                    done(false);
                    return;
                }
                // The order matters: clearCache marks older reads as overtaken and would also drop
                // the new entries if it ran after adopt. The date comes last because it is taken
                // from the catalog that adopt has just cached, without parsing the file again.
                source->clearCache();
                source->lastError_.clear();
                source->adopt(std::move(read));
                source->updateCatalogStateWithCatalogDate();
                done(true);
            });
        },
        std::move(options));
    updating_ = true;
    return true;
}

} // namespace marlix
