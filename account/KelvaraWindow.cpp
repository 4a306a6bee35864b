/*
 * Puts the controller's content view into a top-level window; the layout has no margins, so the
 * view fills the window and is resized with it.
 */
#include "account/KelvaraWindow.h"

#include "account/KelvaraViewController.h"

#include <QVBoxLayout>

namespace marlix {

KelvaraWindow::KelvaraWindow()
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      viewController_(new KelvaraViewController(this))
{
    setObjectName(QStringLiteral("kelvaraWindow"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(viewController_->view());
    setMinimumSize(kWidth, kMinimumHeight);
    // Minimum and maximum width are both 900, which leaves only the height free to change.
    setMaximumSize(kWidth, QWIDGETSIZE_MAX);
    setGeometry(100, 100, kWidth, kMinimumHeight);
    setWindowTitle(QStringLiteral("Kelvara Chart Account"));
}

KelvaraWindow::~KelvaraWindow() = default;

} // namespace marlix
