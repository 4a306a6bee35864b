/*
 * Interprets the vector commands of one library item and turns them into painter paths that carry
 * colour, fill and pen width. The constructor derives the transforms and the box once from the
 * definition; processVct runs buildPaths with a colour table and swaps the result in under the
 * mutex, from where s52Path copies it out. The interpreter follows the commands in file order and
 * gathers strokes in one path outside polygon mode and in another inside it. A finished path has a
 * single colour and width, so the stroke path is handed over before either changes.
 */
#include "charts/s52/S52Item.h"

#include <algorithm>

namespace marlix {

namespace {

// Whether `path` draws anything: a path of moves alone is empty.
bool hasDrawing(const QPainterPath& path)
{
    for (int i = 0; i < path.elementCount(); ++i) {
        if (path.elementAt(i).type != QPainterPath::MoveToElement)
            return true;
    }
    return false;
}

QPainterPath pathFrom(const QPointF& start)
{
    QPainterPath path(start);
    path.setFillRule(Qt::WindingFill);
    return path;
}

} // namespace

// nm_ is read from definition_, not from the moved-from parameter, so definition_ must stay
// declared before it.
S52Item::S52Item(S52ItemDefinition definition)
    : definition_(std::move(definition)), nm_(QString::fromStdString(definition_.nm()))
{
    // With pivot column 500 and row 300 the translation is (−14, 8.4): the pivot itself is entered
    // as (500, −300), scales to (14, −8.4) and ends on (0, 0).
    const float k = unitScale;
    pivotTransform_ = QTransform::fromTranslate(double(-float(definition_.cl()) * k),
                                                double(float(definition_.rw()) * k));
    scaleTransform_ = QTransform::fromScale(double(k), double(k));
    rect_ = QRectF(double(float(definition_.xc())), -double(float(definition_.xr() + definition_.vl())),
                   double(float(definition_.hl())), double(float(definition_.vl())));
}

QVector<S52Path> S52Item::s52Path() const
{
    std::lock_guard lock(mutex_);
    return s52PathArray_;
}

std::shared_ptr<const S52Ccie> S52Item::s52Ccie() const
{
    std::lock_guard lock(mutex_);
    return s52Ccie_;
}

void S52Item::setS52Ccie(std::shared_ptr<const S52Ccie> ccie)
{
    std::lock_guard lock(mutex_);
    s52Ccie_ = std::move(ccie);
}

void S52Item::processVct(const S52Ccie::Dictionary& colours)
{
    // The scale stands first in the product, so Qt applies it first: the pivot offset is already
    // in points and would otherwise be scaled too. Building before the lock keeps readers waiting
    // only for the swap.
    QVector<S52Path> paths = buildPaths(definition_, colours, scaleTransform_ * pivotTransform_);
    std::lock_guard lock(mutex_);
    s52PathArray_.swap(paths);
}

QVector<S52Path> S52Item::buildPaths(const S52ItemDefinition& definition,
                                     const S52Ccie::Dictionary& colours, const QTransform& toDrawing)
{
    QVector<S52Path> paths;
    // Before the first pen-up the pen stands at the origin.
    QPainterPath mainPath = pathFrom(QPointF());
    QPainterPath polygonPath = pathFrom(QPointF());
    QColor penColor(Qt::black);
    float penWidth = maxPenWidth;
    std::shared_ptr<const S52Ccie> selected;
    bool polygonMode = false;

    // Hands a path over as a drawing path and starts a new one where it ended.
    auto flush = [&](QPainterPath& path, bool fill) {
        // A path without strokes is left as it is, so its pen position survives and no empty entry
        // is added.
        if (!hasDrawing(path))
            return;
        const QPointF current = path.currentPosition();
        QPainterPath drawing = toDrawing.map(path);
        drawing.setFillRule(Qt::WindingFill);
        paths.push_back(S52Path{drawing, penColor, fill, penWidth});
        path = pathFrom(current);
    };

    for (const S52Vct& vct : definition.vct()) {
        QPainterPath& active = polygonMode ? polygonPath : mainPath;
        const std::vector<double>& n = vct.numbers();
        switch (vct.instruction()) {
        case S52Vct::SP: {
            const std::string& letter = vct.parametersString();
            if (letter.size() != 1)
                break;
            const auto reference = definition.crf().find(letter[0]);
            if (reference == definition.crf().end())
                break;
            const auto entry = colours.constFind(QString::fromStdString(reference->second));
            // A token absent from the colour table keeps the pen colour but clears the selection,
            // so a following ST has no effect until an SP succeeds.
            if (entry == colours.constEnd() || !entry.value()) {
                selected.reset();
                break;
            }
            flush(mainPath, false);
            selected = entry.value();
            penColor = selected->color();
            break;
        }
        case S52Vct::ST: {
            if (!selected || n.empty())
                break;
            flush(mainPath, false);
            penColor = selected->color();
            // Steps 1, 2 and 3 give alpha 0.75, 0.5 and 0.25. The colour restarts from the
            // selected one, so repeated commands do not add up and 0 brings back its own alpha.
            const int transparency = int(n[0]);
            if (penColor.isValid() && transparency >= 1 && transparency <= 3)
                penColor.setAlphaF(1.0f - float(transparency) * 0.25f);
            break;
        }
        case S52Vct::SW:
            if (n.empty())
                break;
            flush(mainPath, false);
            penWidth = std::min(float(n[0]), maxPenWidth);
            break;
        case S52Vct::PU:
            for (size_t i = 0; i + 1 < n.size(); i += 2)
                active.moveTo(n[i], -n[i + 1]);
            break;
        case S52Vct::PD:
            if (n.empty()) {
                // A pen-down without coordinates is a dot: one drawing unit right and down.
                active.lineTo(mainPath.currentPosition() + QPointF(dotLength, -dotLength));
                break;
            }
            for (size_t i = 0; i + 1 < n.size(); i += 2)
                active.lineTo(n[i], -n[i + 1]);
            break;
        case S52Vct::CI: {
            if (n.empty())
                break;
            // 359° rather than a closed circle, as the symbols have always been drawn;
            // counter-clockwise with y upwards, which is clockwise in Qt's y-down angles.
            // The arc starts on its own (no spoke from the centre), and the pen returns to
            // the centre.
            const double r = n[0];
            const QPointF centre = active.currentPosition();
            const QRectF box(centre.x() - r, centre.y() - r, 2 * r, 2 * r);
            active.arcMoveTo(box, 0);
            active.arcTo(box, 0, -359);
            active.moveTo(centre);
            break;
        }
        case S52Vct::PM:
            if (n.empty())
                break;
            if (int(n[0]) == 0) {
                // The polygon starts where the stroke pen stands; whatever an earlier polygon
                // still held is dropped.
                polygonPath = pathFrom(mainPath.currentPosition());
                polygonMode = true;
            } else if (int(n[0]) == 2) {
                // The outline is kept for a later EP or FP, and strokes go on from the main path's
                // own position.
                polygonMode = false;
            }
            break;
        case S52Vct::EP:
            // Colour and width are those in force here, not those at the time the outline was
            // drawn.
            flush(polygonPath, false);
            break;
        case S52Vct::FP:
            flush(polygonPath, true);
            break;
        default:
            break; // AA, SC and unknown commands draw nothing
        }
    }
    flush(mainPath, false);
    return paths;
}

} // namespace marlix
