#pragma once
// One entry of the chart library: an S-57 exchange set (named by the path of its CATALOG.031)
// or a folder of BSB/KAP raster charts (named by the folder's path), with its shown/hidden
// switch and, once loaded, the exchange set's catalogue or the raster folder.
//
// Threads: made and changed on the main thread. The chart-loading thread reads it and sets
// `loading` around each read of one of its cells or charts; the flags are atomics and the two
// loaded models are handed out as shared copies under a small lock, so a read on the loading
// thread never sees a half-replaced pointer.

#include <QString>
#include <QVariantMap>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace marlix {

class BSBChartsFolder;
class S57Chart;

class OldCatalog {
public:
    // A new entry: shown, unloaded, everything else empty.
    static std::shared_ptr<OldCatalog> catalog();

    OldCatalog() = default;
    OldCatalog(const OldCatalog&) = delete;
    OldCatalog& operator=(const OldCatalog&) = delete;

    // Fills the entry from a chart-library file entry: "path", "hidden" (0/1, missing = shown),
    // "kelv" when present, "name" (the path when missing, empty or not text). An empty map changes nothing.
    void fromDictionary(const QVariantMap& entry);
    // The file entry: "path", "hidden", "name", "kelv", in this order, ending at the first
    // absent value (so an entry without a name has only "path" and "hidden").
    QVariantMap chartDictionary() const;

    // The chart-library file's root dictionary maps "0", "1", ... to one entry each. The entries
    // of a read file: every key that is a plain decimal number, in numeric order (files written
    // elsewhere may have gaps), whose value is a dictionary.
    static std::vector<QVariantMap> listEntries(const QVariant& root);
    // The root dictionary to write: the catalogs that have a path, numbered one after the other.
    // A catalog the file cannot carry (a path or name with a control character, which a folder
    // name may hold) is left out with a log line, so it cannot stop the others being saved.
    static QVariantMap listFile(const std::vector<std::shared_ptr<OldCatalog>>& catalogs);

    QString path() const;
    void setPath(const QString& path);
    QString name() const;
    void setName(const QString& name);
    QString kelv() const;
    void setKELV(const QString& kelv);

    bool loaded() const { return loaded_.load(); }
    void setLoaded(bool on) { loaded_.store(on); }
    bool loading() const { return loading_.load(); }
    void setLoading(bool on) { loading_.store(on); }
    bool isVisible() const { return visible_.load(); }
    void setVisible(bool on) { visible_.store(on); }
    // Nothing was at its path when the library looked (a drive unplugged, a share not mounted):
    // it stays listed and is written back as it is, but nothing of it is read until its path
    // is there again (at the next start, or when the user chooses it).
    bool absent() const { return absent_.load(); }
    void setAbsent(bool on) { absent_.store(on); }
    // Its catalogue could be kept nowhere: the set is read from memory for this run only and is
    // left out of the chart list file, where it would name a catalogue that does not exist.
    bool heldInMemory() const { return heldInMemory_.load(); }
    void setHeldInMemory(bool on) { heldInMemory_.store(on); }

    std::shared_ptr<S57Chart> s57Chart() const;
    void setS57Chart(std::shared_ptr<S57Chart> chart);
    std::shared_ptr<BSBChartsFolder> bsbChartsFolder() const;
    void setBSBChartsFolder(std::shared_ptr<BSBChartsFolder> folder);

    // The path's extension is exactly "031"; anything else is a raster folder.
    bool isS57Catalog() const;

private:
    mutable std::mutex mutex_;
    QString path_;
    QString name_;
    QString kelv_;
    std::shared_ptr<S57Chart> s57Chart_;
    std::shared_ptr<BSBChartsFolder> bsbChartsFolder_;
    std::atomic<bool> loaded_{false};
    std::atomic<bool> loading_{false};
    std::atomic<bool> visible_{true};
    std::atomic<bool> absent_{false};
    std::atomic<bool> heldInMemory_{false};
};

} // namespace marlix
