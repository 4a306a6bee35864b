/*
 * Keeps one column of a table or tree view as wide as its contents need, between its starting
 * width and a maximum. A helper object owned by the view listens to the model and the header;
 * changes ask for a measurement, which runs once control is back in the event loop. The first
 * resize of the column that the helper did not make itself ends the fitting for good.
 */
#include "platform/ColumnFit.h"

#include <QAbstractItemModel>
#include <QHeaderView>
#include <QPointer>
#include <QTableView>
#include <QTimer>
#include <QTreeView>

#include <algorithm>

namespace marlix {

namespace {

QHeaderView* headerOf(QAbstractItemView* view)
{
    if (auto* table = qobject_cast<QTableView*>(view))
        return table->horizontalHeader();
    if (auto* tree = qobject_cast<QTreeView*>(view))
        return tree->header();
    return nullptr;
}

class ColumnFitter : public QObject {
public:
    // The column's width at this moment becomes the lower bound, so a caller sets the starting
    // width before asking for the fit.
    ColumnFitter(QAbstractItemView* view, QHeaderView* header, int column, int maximum)
        : QObject(view), view_(view), header_(header), column_(column), maximum_(maximum),
          least_(header->sectionSize(column))
    {
        // fitting_ is true during the helper's own resizeSection(), which emits this signal too;
        // without it the first fit would be the last.
        connect(header, &QHeaderView::sectionResized, this, [this](int logical, int, int) {
            if (logical == column_ && !fitting_)
                done_ = true;
        });
        // An outline measures the rows in sight: those an opened branch shows count too.
        if (auto* tree = qobject_cast<QTreeView*>(view))
            connect(tree, &QTreeView::expanded, this, &ColumnFitter::fitSoon);
        watch(view->model());
        fitSoon();
    }

    // Called again from fit(), so a model the view was given since is followed from then on. The
    // early return avoids connecting twice to the current one.
    void watch(QAbstractItemModel* model)
    {
        if (!model || model == model_)
            return;
        model_ = model;
        connect(model, &QAbstractItemModel::modelReset, this, &ColumnFitter::fitSoon);
        connect(model, &QAbstractItemModel::rowsInserted, this, &ColumnFitter::fitSoon);
        connect(model, &QAbstractItemModel::layoutChanged, this, &ColumnFitter::fitSoon);
        // A row filled in place (an edition and its updates read after the row was listed).
        connect(model, &QAbstractItemModel::dataChanged, this,
                [this](const QModelIndex& topLeft, const QModelIndex& bottomRight) {
                    // With column 2, a change over columns 1 to 3 counts and one over 3 to 4 does
                    // not.
                    if (topLeft.column() <= column_ && column_ <= bottomRight.column())
                        fitSoon();
                });
    }

    void fitSoon()
    {
        if (done_ || pending_)
            return;
        pending_ = true;
        // Once the list has settled: a reading that adds rows one by one is measured once.
        QTimer::singleShot(0, this, [this] {
            pending_ = false;
            fit();
        });
    }

private:
    void fit()
    {
        if (done_ || !view_ || !header_ || !view_->model() || column_ >= view_->model()->columnCount())
            return;
        watch(view_->model());
        const int wanted = std::max(view_->sizeHintForColumn(column_), header_->sectionSizeHint(column_));
        // With 80 as the least and 300 as the maximum, 50 becomes 80 and 500 becomes 300. The
        // inner max() covers a starting width above the maximum, as std::clamp needs its bounds in
        // order.
        const int width = std::clamp(wanted, least_, std::max(least_, maximum_));
        if (width == header_->sectionSize(column_))
            return;
        fitting_ = true;
        header_->resizeSection(column_, width);
        fitting_ = false;
    }

    QPointer<QAbstractItemView> view_;
    QPointer<QHeaderView> header_;
    QPointer<QAbstractItemModel> model_;
    const int column_, maximum_, least_;
    bool fitting_ = false, pending_ = false, done_ = false;
};

} // namespace

void fitColumnToContents(QAbstractItemView* view, int column, int maximum)
{
    QHeaderView* header = view ? headerOf(view) : nullptr;
    if (!header || column < 0)
        return;
    // The view owns the helper. Ask once per column: a second helper would take the first one's
    // resize for an outside one and stop.
    new ColumnFitter(view, header, column, maximum);
}

} // namespace marlix
