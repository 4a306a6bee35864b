#include "account/Derovoz.h"

#include <QWidget>

namespace marlix {

void Derovoz::launchSyncPond() {}

QWidget* Derovoz::kelvaraWindow()
{
    static QWidget* window = [] {
        auto* w = new QWidget(nullptr, Qt::Window);
        w->setObjectName(QStringLiteral("kelvaraWindow"));
        w->setWindowTitle(QStringLiteral("Chart Account"));
        w->resize(640, 480);
        return w;
    }();
    return window;
}

} // namespace marlix
