/*
 * Ties one menu entry to the annotation model: the entry's checked state is the switch itself, and
 * each change of it asks the model for a redraw. The settings calls carry that state between runs,
 * and the save call also writes the annotation file if the model has changed.
 */
#include "chartwindow/AnnotateController.h"

#include "core/Alert.h"
#include "core/OldSettings.h"
#include "navdata/AnnotateModel.h"
#include "navdata/ChartMarkerView.h"
#include "platform/Log.h"

#include <QAction>

namespace marlix {

namespace {

QString localized(const char* key)
{
    return Alert::localizedStringWithKey(QString::fromLatin1(key));
}

} // namespace

AnnotateController::AnnotateController(QObject* parent, AnnotateModel* model)
    : WindowController(parent),
      model_(model ? model : AnnotateModel::annotate()),
      viewAnnotationMenuItem_(new QAction(localized("NSViewAnnotation"), this))
{
    viewAnnotationMenuItem_->setObjectName(QStringLiteral("viewAnnotationMenuItem"));
    viewAnnotationMenuItem_->setCheckable(true);
    // Checked before the connection below is made, so this first change asks for no redraw.
    viewAnnotationMenuItem_->setChecked(true);
    // The item toggles itself when chosen; every change of the switch redraws.
    connect(viewAnnotationMenuItem_, &QAction::toggled, this, [this] { redrawAll(); });

    // A second controller of one run (tests make several) must not load the file twice over.
    if (model_->count() == 0)
        model_->load(QString::fromLatin1(AnnotateModel::kFile));
}

AnnotateController::~AnnotateController() = default;

bool AnnotateController::showAnnotation() const
{
    return viewAnnotationMenuItem_->isChecked();
}

void AnnotateController::setShowAnnotation(bool show)
{
    // Setting the state it already has emits no toggled signal, and so causes no redraw.
    viewAnnotationMenuItem_->setChecked(show);
}

void AnnotateController::loadSettings()
{
    const QString key = QString::fromLatin1(kShowAnnotationKey);
    // Without a stored value the switch keeps its present state, which is on after construction.
    if (OldSettings::hasItem(key))
        setShowAnnotation(OldSettings::boolItem(key, showAnnotation()));
}

void AnnotateController::saveSettings()
{
    OldSettings::setItem(QString::fromLatin1(kShowAnnotationKey), showAnnotation());
    // An unchanged list is not written. A failed write is only logged, so the quit goes on.
    if (model_->changed() && !model_->save(QString::fromLatin1(AnnotateModel::kFile)))
        qCWarning(lcChartWindow) << "annotations not saved to" << AnnotateModel::kFile;
}

void AnnotateController::onViewAnnotation()
{
    setShowAnnotation(!showAnnotation());
}

bool AnnotateController::validateMenuItem(const QAction*) const
{
    return true;
}

void AnnotateController::redrawAll()
{
    model_->setNeedsDisplay(chartView_, nullptr);
}

} // namespace marlix
