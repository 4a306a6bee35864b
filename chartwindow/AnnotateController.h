#pragma once
// The switch that shows or hides the annotations drawn on the chart (the View menu's
// viewAnnotationMenuItem, kept under the setting "showAnnotation"), and the keeper of the
// annotation list's file: it loads "Preferences/MarlixAnnotate.plist" when it is made and writes
// the list back at the quit's save step when it changed, so drawings and the preferences'
// delete-all survive a restart.
// Created and woken by the main interface (MainInterface); lives for the whole run.

#include "core/WindowController.h"

#include <QPointer>

class QAction;

namespace marlix {

class AnnotateModel;
class ChartMarkerView;

class AnnotateController : public WindowController {
    Q_OBJECT
public:
    static constexpr const char* kShowAnnotationKey = "showAnnotation";

    // Loads the list (the shared one unless a test hands another) from its file, unless the
    // list already holds points.
    explicit AnnotateController(QObject* parent = nullptr, AnnotateModel* model = nullptr);
    ~AnnotateController() override;

    // The chart view the switch redraws; not owned.
    void setChartView(ChartMarkerView* view) { chartView_ = view; }
    // Checkable, on until the setting says otherwise; the main interface puts it in the View menu.
    QAction* viewAnnotationMenuItem() const { return viewAnnotationMenuItem_; }

    bool showAnnotation() const;
    void setShowAnnotation(bool show);

    void loadSettings() override;
    // Stores the switch and writes the list to its file when it changed.
    void saveSettings() override;

    // Flips the switch and redraws every annotation.
    void onViewAnnotation();
    bool validateMenuItem(const QAction* item) const;

private:
    void redrawAll();

    AnnotateModel* model_;
    ChartMarkerView* chartView_ = nullptr;
    QAction* viewAnnotationMenuItem_;
};

} // namespace marlix
