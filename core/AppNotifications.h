#pragma once
// Names of the notifications the application foundation posts on the default centre.

#include <QString>

namespace marlix {

// The system is about to sleep / has woken (posted by SystemSleepMonitor).
inline const QString kWorkspaceWillSleepNotification = QStringLiteral("NSWorkspaceWillSleepNotification");
inline const QString kWorkspaceDidWakeNotification = QStringLiteral("NSWorkspaceDidWakeNotification");

} // namespace marlix
