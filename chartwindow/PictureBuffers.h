#pragma once
// The chart container's two viewport-sized images, made ahead of the frame that needs them.
//
// The container draws its picture into a buffer the size of the viewport and keeps a second
// image of that size for the pixels a pass may have to put back. The first touch of a new
// image of that size (about 3 MB for a 1,000 x 700 view) cost the main thread 10 to 20 ms of
// page faults on a loaded two-core machine, at start-up in the chart window's first paint; its
// pages are now mapped in one request first (platform/Prefault.h), under a millisecond.
// When the view's size changes, `prepare` has both made and cleared on the thread "Chart
// buffers"; the next frame at that size `take`s them, or makes its own when they are not
// ready yet. The images never pass between threads while either side uses them: the worker
// hands them over under a lock and forgets them.

#include <QImage>
#include <QSize>

#include <memory>
#include <mutex>
#include <optional>

namespace marlix {

class PictureBuffers {
public:
    struct Pair {
        QImage picture; // transparent, for the picture
        QImage saved;   // of the same size and format, contents undefined
    };

    PictureBuffers();
    // Whatever the worker still makes for this object is dropped when it is done.
    ~PictureBuffers();
    PictureBuffers(const PictureBuffers&) = delete;
    PictureBuffers& operator=(const PictureBuffers&) = delete;

    // Has a pair of `pixels` at `ratio` made on the worker; replaces an earlier request. Does
    // nothing for an empty size or when the same request is pending or ready.
    void prepare(QSize pixels, qreal ratio);

    // The pair made for exactly `pixels` at `ratio`, if it is ready; else nothing (and a pair
    // of another size is dropped).
    std::optional<Pair> take(QSize pixels, qreal ratio);

    // A pair made here, on the calling thread: what `take` would have handed out.
    static Pair make(QSize pixels, qreal ratio);

    // A pair of `pixels` at `ratio` in the memory of `picture` and `saved` (the picture
    // cleared), when both are at least that large and held by no one else; else nothing. A
    // view that shrinks (the scroll bars shown once the chart is set, a live resize) thus
    // touches no new memory. The new images keep the old memory alive until they go.
    static std::optional<Pair> within(const QImage& picture, const QImage& saved, QSize pixels, qreal ratio);

    // Waits until the worker has done every request made so far (tests). False when the worker
    // is gone (the program is quitting).
    static bool waitForWorker();

private:
    struct State {
        std::mutex mutex;
        QSize pixels;
        qreal ratio = 0;
        std::optional<Pair> ready;
    };
    std::shared_ptr<State> state_;
};

} // namespace marlix
