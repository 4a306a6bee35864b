#pragma once
// The second engine's benches' common ground: US4MD81M indexed through a catalogue of its own (the
// shared copy has none), and a view's tiles rendered the way the map view's passes ask for them.

#include "BenchSmoke.h"

#include "engine/render/Atlas.h"
#include "engine/render/Librarian.h"
#include "library/OldCatalog.h"
#include "platform/MainQueue.h"
#include "tests/support/SyntheticCatalogue.h"

#include <QFile>
#include <QRectF>
#include <QString>
#include <QTemporaryDir>

#include <chrono>
#include <filesystem>
#include <list>
#include <memory>
#include <mutex>
#include <ostream>
#include <sstream>
#include <utility>
#include <vector>

namespace marlix::bench {

inline QString us4md81mPath()
{
    const QString named = qEnvironmentVariable("MARLIX_SHARED_TESTDATA");
    return (named.isEmpty() ? QStringLiteral(MARLIX_SHARED_TESTDATA) : named)
           + QStringLiteral("/s57/US4MD81M/US4MD81M.000");
}

// The cell indexed through a catalogue of its own: its M_COVR box. `error` says what failed.
struct US4MD81MIndex {
    QTemporaryDir dir;
    QString error;
    US4MD81MIndex()
    {
        if (!QFile::exists(us4md81mPath())) {
            error = QStringLiteral("no ") + us4md81mPath();
            return;
        }
        const std::string folder = dir.filePath(QStringLiteral("ENC_ROOT")).toStdString();
        std::filesystem::create_directories(folder);
        std::error_code linkError;
        std::filesystem::create_symlink(us4md81mPath().toStdString(), folder + "/US4MD81M.000", linkError);
        const std::string catalogue =
            test::writeCatalogue(folder, {{"US4MD81M.000", 38.366667, -76.582779, 39.033334, -76.02961}}, false);
        if (catalogue.empty() || linkError) {
            error = QStringLiteral("cannot write the catalogue");
            return;
        }
        auto catalog = OldCatalog::catalog();
        catalog->setPath(QString::fromStdString(catalogue));
        catalog->setVisible(true);
        Librarian::reloadCatalogs({catalog});
    }
};

// Where a bench's atlas reports (Atlas::Options::report): a stream of its own, kept to the end
// of the program. An atlas let go lets its running work finish, and that work still reports: a
// stream on the case's stack was gone under it when a case gave up on its tiles.
inline std::ostream* keptReport()
{
    static std::mutex lock;
    static std::list<std::ostringstream> streams;
    std::lock_guard guard(lock);
    return &streams.emplace_back();
}

// Requests every `tile`-point tile of the view and serves the main queue until all are finished
// (final, or empty with a quick image); the times (ms after the request) of the first and the
// last. The last is -1 when they did not all finish within the hang bound.
inline std::pair<double, double> renderView(Atlas& atlas, const std::shared_ptr<const Map>& map,
                                            const QRectF& visible, double tile = 256)
{
    using Clock = std::chrono::steady_clock;
    const QRectF first(visible.x(), visible.y(), tile, tile);
    const std::vector<QRectF> grid = Atlas::tileGrid(first, visible);
    const auto start = Clock::now();
    atlas.tileImage(map, first, visible);
    double firstMs = -1;
    std::vector<bool> done(grid.size(), false);
    std::size_t left = grid.size();
    const bool finished = MainQueue::waitServing(
        [&] {
            const auto tiles = atlas.tileScramMap();
            for (std::size_t i = 0; i < grid.size(); ++i) {
                if (done[i] || !tiles->isCompleted(TileKey(map, grid[i])))
                    continue;
                done[i] = true;
                --left;
                if (firstMs < 0)
                    firstMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
            }
            // Tiles whose charts arrived are asked again, as the view's next pass would.
            if (left > 0)
                atlas.requestTiles(map, first, visible);
            return left == 0;
        },
        std::chrono::milliseconds(kHangBoundMs));
    return {firstMs, finished ? std::chrono::duration<double, std::milli>(Clock::now() - start).count() : -1.0};
}

} // namespace marlix::bench
