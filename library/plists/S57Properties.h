#pragma once
// Turns chart data into developer property lists of named positions:
// - createChartPropertyList loads every loadable base cell of the chart library once, one per
//   turn of the event loop, and writes the named objects of chosen classes as
//   "objects.plist" (XML, name -> {"y": latitude, "x": longitude}), then the same dictionary as
//   the binary "Locations.plist";
// - createLocationPropertyList turns a text list "name,x,y" into the binary "locations.plist".
// Files go to the desktop folder unless a folder is given, and are written whole or not at
// all. A developer tool (tools/chart-plists); nothing in the program starts it.
//
// Threads: main thread; no chart window or chart-loading thread may be running, since cells
// are loaded and removed here directly.

#include "platform/AtomicFile.h"

#include <QObject>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

namespace marlix {

class ChartManagerModel;
class S57CatalogRecord;
class S57ChartItems;

class S57Properties : public QObject {
    Q_OBJECT
public:
    // Opens "objects.plist" in `folder` and writes its head. `library` (not owned) lists the
    // exchange sets and reaches the S-57 model.
    explicit S57Properties(ChartManagerModel* library, const QString& folder, QObject* parent = nullptr);
    ~S57Properties() override;

    // The output file could be opened.
    bool isOpen() const { return file_ != nullptr; }
    QString pathString() const { return pathString_; }
    QString locationsPath() const;

    // Called once when the lists are written (true) or could not be (false).
    void setFinished(std::function<void(bool)> finished) { finished_ = std::move(finished); }

    // Schedules one zero-delay turn per loadable primary cell, then one that saves.
    void createChartPropertyList();
    // Writes the named objects of a loaded cell; how many were written.
    int writeObjects(const S57ChartItems& cell);

    // Blanks cut at both ends; longer than 40 characters: cut before the first space at index
    // 40 or later.
    static QString formattedName(const QString& text);
    // The key an object name is written under: characters XML cannot carry left out, then
    // formatted; none unless it begins with two letters.
    static std::optional<QString> keyForName(const QString& name);
    // Whether objects of the S-57 class are written.
    static bool isListedClass(unsigned objectCode);

    // Reads the text list (lines end at CR, LF or CR LF; a line of exactly three comma fields
    // "name,x,y" counts) and, when a line counted, writes `plistPath` as a binary property list.
    static bool createLocationPropertyList(const QString& textPath, const QString& plistPath);

private:
    void loadTimer(const std::shared_ptr<S57CatalogRecord>& record);
    void saveTimer();
    void writeString(const QString& text);
    void finish(bool ok);

    ChartManagerModel* library_;
    QString folder_;
    QString pathString_;
    std::unique_ptr<AtomicFile> file_;
    bool writeFailed_ = false;
    QVariantMap written_;  // what the file says, a repeated name's last position winning
    std::function<void(bool)> finished_;
};

} // namespace marlix
