// The one main of every test executable. The environment is set before the application
// object exists: Qt and libdbus read it once.

#include "support/TestSupport.h"

#include "platform/ThreadRegistry.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLocale>
#include <QTimer>
#include <QWidget>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace marlix::test::detail {
extern std::mutex answererMutex;
extern std::function<void(QWidget*)> answerer;
extern std::atomic<int> answered;
}

namespace {

std::string makeFolder(const std::string& parent, const char* name, mode_t mode)
{
    std::string path = parent + "/" + name;
    ::mkdir(path.c_str(), mode);
    ::chmod(path.c_str(), mode);
    return path;
}

// Every run makes a root of its own; a run that passed takes it away again, or the homes, stores
// and chart folders the tests make pile up in /tmp until a machine that runs the suites often
// has no room left for any of them. A failed run keeps its root for a look.
std::string testRoot;

// A run started by another (a death test's child, a child process a test starts) makes its root
// inside its parent's: a child that leaves by _exit or a signal never removes its own, and the
// parent's removal takes it along.
std::string rootPattern()
{
    const char* parent = std::getenv("MARLIX_TEST_ROOT");
    std::error_code ignored;
    if (parent && *parent && std::filesystem::is_directory(parent, ignored))
        return std::string(parent) + "/child-XXXXXX";
    return "/tmp/marlix-test-XXXXXX";
}

void prepareEnvironment()
{
    std::string tmpl = rootPattern();
    const char* root = ::mkdtemp(tmpl.data());
    if (!root) {
        std::perror("mkdtemp");
        std::exit(2);
    }
    const std::string base = root;
    testRoot = base;
    const std::string home = makeFolder(base, "home", 0700);
    ::setenv("HOME", home.c_str(), 1);
    makeFolder(home, ".local", 0700);
    makeFolder(home + "/.local", "share", 0700);
    ::setenv("XDG_DATA_HOME", (home + "/.local/share").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", makeFolder(home, ".config", 0700).c_str(), 1);
    ::setenv("XDG_CACHE_HOME", makeFolder(home, ".cache", 0700).c_str(), 1);
    makeFolder(home, "Documents", 0700);
    ::setenv("XDG_RUNTIME_DIR", makeFolder(base, "runtime", 0700).c_str(), 1);
    ::setenv("TMPDIR", makeFolder(base, "tmp", 0700).c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // A missing session bus otherwise leaks inside libdbus.
    ::setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
    ::setenv("MARLIX_TEST_ROOT", base.c_str(), 1);
    ::unsetenv("MARLIX_RESOURCES");
    // Downloads read proxies from the environment: the machine's must not carry the tests'
    // loopback servers elsewhere (the proxy tests set their own).
    for (const char* name : {"http_proxy", "https_proxy", "all_proxy", "no_proxy", "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY", "NO_PROXY"})
        ::unsetenv(name);
}

QtMessageHandler previousHandler = nullptr;

bool isThreadAffinityWarning(const QString& msg)
{
    static const char* const patterns[] = {
        "Cannot create children for a parent that is in a different thread",
        "Timers cannot be started from another thread",
        "Timers cannot be stopped from another thread",
        "Timers can only be used with threads started with QThread",
        "Socket notifiers cannot be enabled or disabled from another thread",
        "Cannot send events to objects owned by a different thread",
        "new parent is in a different thread",
        "Cannot move objects in a different thread",
        "QPixmap: It is not safe to use pixmaps outside the GUI thread",
    };
    for (const char* p : patterns)
        if (msg.contains(QLatin1String(p)))
            return true;
    return false;
}

void messageHandler(QtMsgType type, const QMessageLogContext& ctx, const QString& msg)
{
    if (isThreadAffinityWarning(msg))
        ADD_FAILURE() << "Qt thread-affinity warning: " << msg.toStdString();
    if (previousHandler)
        previousHandler(type, ctx, msg);
}

// A modal dialog would wait for a person who never comes: fail the test and close it,
// unless the test installed an answerer.
void watchModals()
{
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal)
        return;
    std::function<void(QWidget*)> answer;
    {
        std::lock_guard lock(marlix::test::detail::answererMutex);
        answer = marlix::test::detail::answerer;
    }
    if (answer) {
        ++marlix::test::detail::answered;
        answer(modal);
        return;
    }
    ADD_FAILURE() << "a test opened a modal dialog: " << modal->metaObject()->className() << " \""
                  << modal->windowTitle().toStdString() << "\"";
    if (auto* dialog = qobject_cast<QDialog*>(modal))
        dialog->reject();
    else
        modal->close();
}

int runTests(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    // QApplication sets LC_NUMERIC from the environment; files and the wire use ".".
    std::setlocale(LC_NUMERIC, "C");
    QLocale::setDefault(QLocale::c());
    previousHandler = qInstallMessageHandler(messageHandler);

    QTimer watchdog;
    QObject::connect(&watchdog, &QTimer::timeout, &watchModals);
    watchdog.start(50);

    const int result = RUN_ALL_TESTS();
    // The threads tests left running (shared queues, readers) stop here, while the application
    // still serves the main queue, rather than during the leak check at exit, which cannot
    // suspend a thread that is ending under it.
    if (!marlix::ThreadRegistry::shared().stopAll(std::chrono::seconds(30)))
        std::fprintf(stderr, "TestMain: some registered threads did not stop\n");
    return result;
}

} // namespace

int main(int argc, char** argv)
{
    prepareEnvironment();
    ::testing::InitGoogleTest(&argc, argv);
    // A run given a filter of its own is a parent test's child (or a developer's pick): it runs
    // what the filter names whole. The shard of a sharded parent, inherited through the
    // environment, would leave it a share of its one or two tests, often none.
    if (::testing::GTEST_FLAG(filter) != "*") {
        ::unsetenv("GTEST_TOTAL_SHARDS");
        ::unsetenv("GTEST_SHARD_INDEX");
    }
    // Suites named "...Child" are the bodies of child processes that a parent test starts with a
    // filter naming them; an ordinary run leaves them out, so a skip always means a missing peer.
    if (::testing::GTEST_FLAG(filter) == "*")
        ::testing::GTEST_FLAG(filter) = "-*Child.*";

    const int result = runTests(argc, argv);
    // After the application has gone, so that nothing it writes as it ends lands in a removed home.
    if (result == 0) {
        std::error_code ignored;
        std::filesystem::remove_all(testRoot, ignored);
    } else {
        std::fprintf(stderr, "TestMain: the run's files are kept in %s\n", testRoot.c_str());
    }
    return result;
}
