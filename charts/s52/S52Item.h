#pragma once
// A line style, pattern or symbol of the presentation library, with the drawing paths built
// from its vector description for the colour table selected last.
//
// Geometry: file units are 0.01 mm with the row axis downwards; drawing units are points,
// 0.028 points per file unit, y upwards. A point (x, y) of a vector command is used as
// (x, −y), scaled by scaleTransform and moved by pivotTransform, so the pivot lands on the
// origin.
//
// Threads: the definition and the transforms never change. The drawing paths and the cached
// item colour are changed on the main thread (a colour-table change) and may be read from
// any thread; both are guarded, and readers get a copy.

#include "charts/s52/S52Ccie.h"
#include "charts/s52/S52ItemDefinition.h"
#include "charts/s52/S52Path.h"

#include <QRectF>
#include <QString>
#include <QTransform>
#include <QVector>

#include <memory>
#include <mutex>

namespace marlix {

class S52Item {
public:
    // File units to points.
    static constexpr float unitScale = 0.028f;
    // One drawing unit in file units: the length of the stroke a pen-down without
    // coordinates draws (as a dot), right and down.
    static constexpr double dotLength = 35.714283;
    // Widest pen a vector description may ask for (points).
    static constexpr float maxPenWidth = 2.0f;

    explicit S52Item(S52ItemDefinition definition);
    virtual ~S52Item() = default;
    S52Item(const S52Item&) = delete;
    S52Item& operator=(const S52Item&) = delete;

    const S52ItemDefinition& definition() const { return definition_; }
    // The item name, 8 characters ("BOYCAN01").
    const QString& nm() const { return nm_; }
    const std::vector<S52Vct>& vct() const { return definition_.vct(); }
    const std::map<char, std::string>& crf() const { return definition_.crf(); }
    // Translation by (−pivot column × 0.028, pivot row × 0.028).
    const QTransform& pivotTransform() const { return pivotTransform_; }
    // Uniform scale by 0.028.
    const QTransform& scaleTransform() const { return scaleTransform_; }
    // The bounding box in file units, rows turned upwards: origin (box column,
    // −(box row + box height)), size (box width, box height).
    const QRectF& rect() const { return rect_; }

    // The drawing paths for the colour table of the last processVct (empty before it, and for
    // an item without vector commands).
    QVector<S52Path> s52Path() const;

    // The colour cached for the whole item by the renderer; null until set.
    std::shared_ptr<const S52Ccie> s52Ccie() const;
    void setS52Ccie(std::shared_ptr<const S52Ccie> ccie);

    // Rebuilds the drawing paths from the vector commands with the colours of `colours`.
    void processVct(const S52Ccie::Dictionary& colours);

    // The paths `definition`'s commands give with `colours` (processVct without storing).
    static QVector<S52Path> buildPaths(const S52ItemDefinition& definition,
                                       const S52Ccie::Dictionary& colours,
                                       const QTransform& toDrawing);

private:
    S52ItemDefinition definition_;
    QString nm_;
    QTransform pivotTransform_;
    QTransform scaleTransform_;
    QRectF rect_;

    mutable std::mutex mutex_;
    QVector<S52Path> s52PathArray_;
    std::shared_ptr<const S52Ccie> s52Ccie_;
};

} // namespace marlix
