#pragma once
// The download manager's entry list: an outline view of one level with a context menu of five
// selection commands ("Select all", "Deselect all", "Invert selection", "Select updated",
// "Select new"). The last two ask the download manager that shows the list which rows hold
// updated or new entries. Main thread only.

#include <QTreeView>

#include <vector>

class QContextMenuEvent;
class QMenu;

namespace marlix {

class DownloadManagerController;

class ChartListView : public QTreeView {
    Q_OBJECT
public:
    explicit ChartListView(QWidget* parent = nullptr);
    ~ChartListView() override;

    // The download manager the selection commands ask (not owned).
    void setDownloadManager(DownloadManagerController* manager) { downloadManager_ = manager; }

    // The context menu (owned by the caller); its items carry no key equivalents.
    QMenu* menuForEvent(QContextMenuEvent* event);

    // selectAll is the view's own.
    void unselectAll();
    void invertSelection();
    void selectUpdated();
    void selectNew();
    // Exactly these rows selected (an empty list: none).
    void selectRows(const std::vector<int>& rows);

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    DownloadManagerController* downloadManager_ = nullptr;
};

} // namespace marlix
