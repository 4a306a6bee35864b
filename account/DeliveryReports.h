#pragma once
// What became of each chart package's latest download, by SKU, for the windows that show the
// package: the NOAA areas view, the account window's rows and the account manager. A failed
// download keeps its reason until the next attempt, so the window says why and offers to try
// again; standard output alone is silence to the user.
//
// Written by the delivery on the main thread; read on the main thread (the state is also
// safe to read from other threads). Lives until the process ends.

#include <QObject>
#include <QString>
#include <QStringList>

#include <map>
#include <mutex>

namespace marlix {

class DeliveryReports : public QObject {
    Q_OBJECT
public:
    struct State {
        enum class Phase { none, downloading, installing, failed, installed };
        Phase phase = Phase::none;
        qint64 received = 0;
        qint64 expected = -1;  // -1 while the server has not said
        QString reason;        // why it failed
        QString display;       // the package's name as the account shows it
    };

    static DeliveryReports* shared();

    State state(const QString& sku) const;
    // Replaces the state of `sku` and announces it (main thread).
    void set(const QString& sku, State state);
    // Whether the latest download of any of `skus` failed.
    bool anyFailed(const QStringList& skus) const;
    // Forgets every state (tests).
    void clear();

    // "Downloading 42 %", "Downloading 1.5 MB" (no size known), "Installing", "Download failed:
    // <reason>", "Installed"; empty for none.
    static QString describe(const State& state);

Q_SIGNALS:
    void changed(const QString& sku);

private:
    mutable std::mutex mutex_;
    std::map<QString, State> states_;
};

} // namespace marlix
