#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QThread>

#include <atomic>
#include <mutex>

namespace marlix::test {

namespace detail {
std::mutex answererMutex;
std::function<void(QWidget*)> answerer;
std::atomic<int> answered{0};
}

bool spinUntil(const std::function<bool()>& condition, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return condition();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return true;
}

void spinFor(int ms)
{
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
}

QString dataPath(const QString& relative)
{
    return QDir(QStringLiteral(MARLIX_TEST_DATA)).filePath(relative);
}

QString sharedDataPath(const QString& relative)
{
    QDir shared(QStringLiteral(MARLIX_SOURCE_DIR "/../shared/testdata"));
    if (!shared.exists())
        return {};
    return shared.filePath(relative);
}

QString sourcePath(const QString& relative)
{
    return QDir(QStringLiteral(MARLIX_SOURCE_DIR)).filePath(relative);
}

ModalAnswerer::ModalAnswerer(std::function<void(QWidget*)> answer)
{
    std::lock_guard lock(detail::answererMutex);
    detail::answerer = std::move(answer);
    detail::answered = 0;
}

ModalAnswerer::~ModalAnswerer()
{
    std::lock_guard lock(detail::answererMutex);
    detail::answerer = nullptr;
}

int ModalAnswerer::count() const { return detail::answered.load(); }

} // namespace marlix::test
