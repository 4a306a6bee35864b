#include "account/Derovoz.h"

#include "platform/Archive.h"

#include <QWidget>

#include <cstdio>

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

bool Derovoz::unzipFileAtPath(const QString& archive, const QString& destination)
{
    QString error;
    if (Archive::unpack(archive, destination, &error))
        return true;
    const QByteArray line = "unzipFile failed [" + error.toUtf8() + "]\n";
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fflush(stdout);
    return false;
}

} // namespace marlix
