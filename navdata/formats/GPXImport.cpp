#include "navdata/formats/GPXImport.h"

#include "navdata/Route.h"
#include "navdata/RoutesModel.h"
#include "navdata/Track.h"
#include "navdata/Waypoint.h"
#include "navdata/WaypointController.h"
#include "navdata/WaypointReference.h"
#include "navdata/WaypointsBatch.h"
#include "navdata/WaypointsModel.h"
#include "navdata/formats/CSVImport.h"
#include "navdata/formats/FormatFiles.h"
#include "navdata/formats/GPXDocument.h"
#include "navdata/formats/GPXReader.h"
#include "navdata/formats/ImportPlan.h"
#include "navdata/formats/KMLImport.h"
#include "navdata/formats/KMLReader.h"
#include "platform/Bundle.h"
#include "platform/MainQueue.h"
#include "platform/ThreadRegistry.h"

#include <QFile>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <utility>

namespace marlix {

namespace {

// The file's reports handed to a landing: the import's rules of names, routes and colours.
class Delivery : public GPXReader::Sink {
public:
    Delivery(formats::Landing& landing, const QColor& color, std::stop_token stop = {})
        : landing_(landing), stop_(std::move(stop))
    {
        const QColor c = color.isValid() ? color.toRgb() : QColor(0, 0, 0);
        rgb_[0] = float(c.redF());
        rgb_[1] = float(c.greenF());
        rgb_[2] = float(c.blueF());
    }

    std::shared_ptr<Waypoint> deliver(const GPXPoint& p, const char* element, formats::PointKind kind)
    {
        if (!p.hasPosition) {
            refuseWithoutPosition(p.line, element);
            return nullptr;
        }
        QString name = p.name;
        if (Waypoint::normalizedName(name).isEmpty())
            name = landing_.freeName();
        if (name.isEmpty())
            return nullptr;
        return landing_.waypoint(name, p.position, p.description, p.icon, kind);
    }

    // Waypoints merge by name: a second one of a name is said (the landing's), or the count would
    // fall short of the file's without a word.
    void waypoint(const GPXPoint& p) override { deliver(p, "wpt", formats::PointKind::waypoint); }

    void routeStart() override { route_ = Route::route(); }

    void routePoint(const GPXPoint& p) override
    {
        if (!route_)
            return;
        if (std::shared_ptr<Waypoint> w = deliver(p, "rtept", formats::PointKind::routePoint))
            route_->addWaypointReference(WaypointReference::withWaypoint(std::move(w)));
    }

    void routeEnd(const QString& name) override
    {
        if (!route_)
            return;
        route_->setName(name);
        landing_.route(std::move(route_), formats::RouteNaming::asGiven);
        route_.reset();
    }

    void segmentStart() override
    {
        for (float& c : rgb_)
            c += 0.05f;
        landing_.trackStart();
    }

    void trackPoint(const GPXTrackPoint& p) override
    {
        if (!p.hasPosition) {
            refuseWithoutPosition(p.line, "trkpt");
            return;
        }
        std::shared_ptr<Track> t = landing_.trackPoints().make(p.position, rgb_[0], rgb_[1], rgb_[2], p.time);
        t->setCog(p.cog);
        t->setSog(p.sog);
        landing_.trackPoint(std::move(t));
    }

    bool stopRequested() const override { return stop_.stop_requested(); }

private:
    void refuseWithoutPosition(qint64 line, const char* element)
    {
        landing_.report().refuse(Bundle::localizedString(QStringLiteral("NSImportNoPosition"))
                                     .arg(line)
                                     .arg(QLatin1String(element)));
    }

    formats::Landing& landing_;
    std::stop_token stop_;
    std::shared_ptr<Route> route_;
    float rgb_[3];
};

bool sameColor(const QColor& a, const QColor& b)
{
    const QColor x = a.isValid() ? a.toRgb() : QColor(0, 0, 0);
    const QColor y = b.isValid() ? b.toRgb() : QColor(0, 0, 0);
    return x == y;
}

} // namespace

bool GPXImport::import(const QString& path, const QColor& color, GPSTransferDelegate* delegate)
{
    if (const formats::ImportPlan* plan = formats::ReadAlready<formats::ImportPlan>::of(path)) {
        if (plan->source == formats::PlanSource::gpx && sameColor(plan->color, color) &&
            formats::takeIn(*plan, delegate)) {
            setDelegate(delegate);
            error_ = plan->whole ? QString() : plan->error;
            report_ = plan->report;
            return plan->whole;
        }
    }
    if (const GPXDocument* document = formats::ReadAlready<GPXDocument>::of(path))
        return import(*document, color, delegate);
    return import(GPXDocument::read(path), color, delegate);
}

bool GPXImport::import(const GPXDocument& document, const QColor& color, GPSTransferDelegate* delegate)
{
    setDelegate(delegate);
    {
        // One overlay redraw and one outline reload for the whole file, not one per waypoint.
        WaypointsBatch batch(formats::deliveredList(delegate));
        formats::ListLanding landing(*this);
        Delivery delivery(landing, color);
        document.replay(delivery);
        landing.finish();
        report_ = landing.report();
    }
    error_ = document.whole() ? QString() : document.error();
    return document.whole();
}

std::shared_ptr<formats::ImportPlan> GPXImport::plan(const GPXDocument& document, const QColor& color,
                                                     std::shared_ptr<const formats::ListsSnapshot> snapshot,
                                                     std::stop_token stop)
{
    auto plan = std::make_shared<formats::ImportPlan>();
    plan->snapshot = std::move(snapshot);
    plan->color = color;
    plan->whole = document.whole();
    plan->error = document.whole() ? QString() : document.error();
    formats::PlanLanding landing(*plan);
    Delivery delivery(landing, color, std::move(stop));
    if (!document.replay(delivery))
        return nullptr;
    landing.report(); // the waypoints counted as the plan holds them
    return plan;
}

namespace {

// The running reads, touched on the main thread only; each is joined when what it made arrives
// there (its body has nothing left to do by then).
std::vector<std::shared_ptr<RegisteredThread>>& reads()
{
    static auto* running = new std::vector<std::shared_ptr<RegisteredThread>>();
    return *running;
}

// Runs `body` on a thread of that name; what it answers runs on the main thread after it, the
// thread joined first. Nothing runs when `body` answers nothing, when it was asked to stop, or
// during a quit. Main thread.
void startRead(const char* name, std::function<std::function<void()>(std::stop_token)> body)
{
    auto handle = std::make_shared<std::weak_ptr<RegisteredThread>>();
    std::shared_ptr<RegisteredThread> thread =
        ThreadRegistry::shared().start(name, [handle, body = std::move(body)](std::stop_token stop) {
            std::function<void()> then = body(stop);
            if (!then || stop.stop_requested())
                return;
            MainQueue::async([handle, then = std::move(then)] {
                if (const auto mine = handle->lock()) {
                    reads().erase(std::remove(reads().begin(), reads().end(), mine), reads().end());
                    mine->join();
                }
                // The quit saved the lists already: what came in now would be lost unsaid.
                if (MainQueue::isQuitting())
                    return;
                then();
            });
        });
    *handle = thread;
    reads().push_back(std::move(thread));
}

// What a read carries from the main thread and back. Made on the main thread; the read thread
// only passes the pointer on (it never calls the function or reads the window's pointer).
struct Job {
    QString path;
    std::function<void()> importHere;
    GPXImport::Into into;
};

// One thread a file: `read` makes its document, which every import of the path then takes.
template <class Document, class Read>
void readOnly(const char* name, const std::shared_ptr<const Job>& job, Read read)
{
    startRead(name, [job, read](std::stop_token stop) -> std::function<void()> {
        auto document = std::make_shared<const Document>(read(job->path, stop));
        return [job, document] { formats::ReadAlready<Document>::with(job->path, *document, job->importHere); };
    });
}

// A plan is made again at most this often for a list that keeps changing under it; then the
// file is imported on the main thread.
constexpr int kPlans = 3;

// Reads the file and works its import out, on the read thread; null when a stop request ended
// either.
using Planner = std::function<std::shared_ptr<const formats::ImportPlan>(
    const QString& path, std::shared_ptr<const formats::ListsSnapshot> snapshot, std::stop_token stop)>;

// The file read and its import worked out on the read thread `name` against the lists as they
// are now. Only the plan comes back: the document is dropped on the read thread (freeing 200,000
// points took the main thread tens of milliseconds), and a plan made again reads the file again.
void readAndPlan(const char* name, formats::ListsSnapshot::TrackKeys keys, Planner planner,
                 const std::shared_ptr<const Job>& job, int plans)
{
    std::shared_ptr<const formats::ListsSnapshot> snapshot =
        formats::ListsSnapshot::take(job->into.waypoints.data(), keys);
    startRead(name, [name, keys, planner, job, snapshot, plans](std::stop_token stop) -> std::function<void()> {
        std::shared_ptr<const formats::ImportPlan> plan = planner(job->path, snapshot, stop);
        if (!plan || stop.stop_requested())
            return {};
        return [name, keys, planner, job, plan, plans] {
            // The window it was made for is gone: nobody's plan (another window could be made
            // where it stood).
            if (plan->snapshot->delegate && !job->into.waypoints) {
                job->importHere();
                return;
            }
            // The waypoint list (or the position format a CSV file was read in) changed while
            // the plan was made: made again against it as it is.
            if (!plan->current() && plans < kPlans) {
                readAndPlan(name, keys, planner, job, plans + 1);
                return;
            }
            formats::ReadAlready<formats::ImportPlan>::with(job->path, *plan, job->importHere);
        };
    });
}

} // namespace

void GPXImport::readFirst(const QString& path, std::function<void()> importHere, std::optional<Into> into)
{
    if (path.isEmpty()) {
        importHere();
        return;
    }
    // The saved waypoints and routes first: the file's waypoints merge into them by name, and
    // the snapshot the import is worked out against must hold them (a file handed over at start
    // comes while they are read).
    WaypointsModel* list = into && into->waypoints ? into->waypoints->list() : WaypointsModel::waypoints();
    if (list->reading()) {
        list->whenRead([path, importHere, into] { readFirst(path, importHere, into); });
        return;
    }
    auto job = std::make_shared<const Job>(Job{path, std::move(importHere), into.value_or(Into{})});
    const QColor color = job->into.color;
    using formats::ListsSnapshot;
    using Snapshot = std::shared_ptr<const ListsSnapshot>;
    // The windows take a GPX file by its content, KML and KMZ by the extension and anything
    // else as CSV: each is read as they will take it.
    if (isGPX(path)) {
        if (into) {
            readAndPlan("GPX read", ListsSnapshot::TrackKeys::given,
                        [color](const QString& p, Snapshot snapshot, std::stop_token stop) {
                            const GPXDocument document = GPXDocument::read(p, stop);
                            return stop.stop_requested() ? nullptr
                                                         : GPXImport::plan(document, color, std::move(snapshot), stop);
                        },
                        job, 1);
        } else {
            readOnly<GPXDocument>("GPX read", job,
                                  [](const QString& p, std::stop_token stop) { return GPXDocument::read(p, stop); });
        }
    } else if (KMLImport::isKML(path)) {
        if (into) {
            readAndPlan("KML read", ListsSnapshot::TrackKeys::given,
                        [](const QString& p, Snapshot snapshot, std::stop_token stop) {
                            const KMLDocument document = KMLImport::read(p, stop);
                            return stop.stop_requested() ? nullptr
                                                         : KMLImport::plan(document, std::move(snapshot), stop);
                        },
                        job, 1);
        } else {
            readOnly<KMLDocument>("KML read", job,
                                  [](const QString& p, std::stop_token stop) { return KMLImport::read(p, stop); });
        }
    } else if (into && into->csv) {
        // A CSV track file's points are named by their dates, never given keys.
        readAndPlan("CSV read", ListsSnapshot::TrackKeys::none,
                    [color, kind = *into->csv](const QString& p, Snapshot snapshot, std::stop_token stop) {
                        const CSVDocument document = CSVDocument::read(p, stop);
                        return stop.stop_requested()
                            ? nullptr
                            : CSVImport::plan(document, kind, color, std::move(snapshot), stop);
                    },
                    job, 1);
    } else {
        readOnly<CSVDocument>("CSV read", job,
                              [](const QString& p, std::stop_token stop) { return CSVDocument::read(p, stop); });
    }
}

bool GPXImport::isGPX(const QString& path)
{
    if (path.isEmpty())
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QByteArray head = file.read(128);
    if (head.size() <= 3)
        return false;
    const qsizetype zero = head.indexOf('\0');
    if (zero >= 0)
        head.truncate(zero);
    return head.contains("<gpx");
}

} // namespace marlix
