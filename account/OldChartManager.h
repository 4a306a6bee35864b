#pragma once
// An older helper of the chart account that adds a catalogue to the chart library's list file
// (Paths::chartsPlistPath, the file library/ChartManagerModel reads). Nothing in the program
// makes one; it is kept ready for callers outside the windows.
//
// The list maps decimal index texts ("0", "1", ...) to entries (OldChartDetails). An update
// reads the file (binary or XML), keeps every entry, adds one under the next index and writes
// the whole list as a binary property list, whole or not at all: a failure at any step prints
// "ERROR in loading the Plist" on standard output and leaves the file exactly as it was (a
// missing file stays missing). Keys that are not decimal are carried over as they stand and do
// not count for the next index.
//
// Main thread (it owns a window controller); the update itself touches no window.

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class QIODevice;

namespace marlix {

class ProgressWindow;

class OldChartManager : public QObject {
    Q_OBJECT
public:
    // Makes the manager and its progress window (never shown by it).
    explicit OldChartManager(QObject* parent = nullptr);
    ~OldChartManager() override;

    ProgressWindow* newProgressWindow() const { return newProgressWindow_.get(); }

    // Looks up the account's subscriptions (through the facade); nothing follows.
    void checkForNewChart();

    // Adds the entry hidden 0, `name`, `chartPath` to the list file under one more than its
    // largest decimal key ("0" for a list without one).
    static void updateMarlixChartsPlistWithName(const QString& name, const QString& chartPath);

    // How the new list's bytes go into the file being saved: true when all were written. The
    // default writes them at once; tests hand one that fails part way, to see the old file
    // kept. Empty restores the default.
    using Writer = std::function<bool(QIODevice& file, const QByteArray& bytes)>;
    static void setWriter(Writer writer);

private:
    std::unique_ptr<ProgressWindow> newProgressWindow_;
};

} // namespace marlix
