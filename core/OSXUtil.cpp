/*
 * Static helpers that answer questions about the Linux system and act on it: folders, screens,
 * memory, widgets, mail and running processes. Folder requests by code go through systemPath,
 * which hands absolute and tilde paths to expandTilde and joins other paths to a base folder. Both
 * mail senders end in runMail, which starts the external program and waits for it, while openMail
 * only passes a link to the desktop. The one variable kept between calls is the flag in
 * tellNoMailProgram, but changeDirectoryToPath changes the working directory of the whole process.
 */
#include "core/OSXUtil.h"

#include "core/Alert.h"
#include "platform/Bzip2.h"
#include "platform/Log.h"
#include "platform/Paths.h"
#include "platform/Process.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLocale>
#include <QPalette>
#include <QScreen>
#include <QStandardPaths>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <sys/sysinfo.h>

namespace marlix {

namespace {

// Creator codes of cooperating applications and the process names they run under here.
// The program's own code stands for this process and is answered without looking.
struct CreatorCode {
    const char* code;
    const char* processName;
};
// isProcessRunning compares processName with the kernel's comm entry, which holds at most 15
// bytes. A longer name added here would never match, so it would have to be entered in its
// shortened form.
constexpr CreatorCode kCreatorCodes[] = {
    {"MLX!", "marlix"},
    {"VRN!", "vornel"},
    {"PLRY", "pellory"},
};
constexpr const char* kOwnCreatorCode = "MLX!";

} // namespace

QString OSXUtil::expandTilde(const QString& path)
{
    if (path == QLatin1String("~"))
        return QDir::homePath();
    // mid(1) drops only the tilde and keeps the slash, so "~/Charts" becomes the home folder
    // followed by "/Charts". A form such as "~name/Charts" matches neither test and comes back
    // unchanged.
    if (path.startsWith(QLatin1String("~/")))
        return QDir::homePath() + path.mid(1);
    return path;
}

QString OSXUtil::systemPath(int code, const QString& relative)
{
    // Null and empty differ here: null means no request and gives null, while an empty string asks
    // for the folder itself and is answered further down.
    if (relative.isNull())
        return QString();
    if (relative.startsWith(QLatin1Char('/')) || relative.startsWith(QLatin1Char('~')))
        return expandTilde(relative);

    QString folder;
    switch (code) {
    case applicationsFolder:
        folder = QStringLiteral("/opt");
        break;
    case libraryFolder:
        folder = Paths::libraryDir();
        break;
    case documentsFolderCode:
        folder = Paths::documentsDir();
        break;
    case applicationSupportFolderCode:
        folder = Paths::applicationSupportDir();
        break;
    case downloadsFolderCode:
        folder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
        break;
    case temporaryFolder:
        folder = Paths::tempDir();
        break;
    default:
        break;
    }
    // This has to come before the join: with an empty folder, "Charts" would turn into "/Charts"
    // at the root of the file system.
    if (folder.isEmpty())
        return QString();
    if (relative.isEmpty())
        return folder;
    return QDir::cleanPath(folder + QLatin1Char('/') + relative);
}

QString OSXUtil::documentsFolder()
{
    // An empty answer is turned into a null one, so a caller can test for a missing folder with
    // isNull().
    const QString d = Paths::documentsDir();
    return d.isEmpty() ? QString() : d;
}

QString OSXUtil::downloadsFolder()
{
    const QString d = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    return d.isEmpty() ? QString() : d;
}

QString OSXUtil::applicationSupportFolder(const QString& name)
{
    if (name.isNull())
        return QString();
    // An empty name gives the support folder itself, and an absolute name comes back as it is,
    // because systemPath decides both cases.
    return systemPath(applicationSupportFolderCode, name);
}

std::FILE* OSXUtil::fopenForRead(const QString& path, const char* mode)
{
    // Only the first letter of the mode is checked, so "rb" passes while "w" and "a" are refused
    // before the file is touched.
    if (path.isEmpty() || !mode || mode[0] != 'r')
        return nullptr;
    return std::fopen(QFile::encodeName(path).constData(), mode);
}

QString OSXUtil::changeDirectoryToPath(const QString& path)
{
    if (path.isEmpty())
        return QString();
    const QFileInfo info(path);
    if (!info.exists())
        return QString();
    // The working directory belongs to the process, so this also changes how other threads resolve
    // relative paths. For "/data/a/b.txt" the directory becomes "/data/a" and the answer is
    // "b.txt", which can then be opened by that bare name.
    if (!QDir::setCurrent(info.absolutePath()))
        return QString();
    return info.fileName();
}

bool OSXUtil::isOSXVersionAtLeast(double)
{
    return true;
}

bool OSXUtil::isX86()
{
#if defined(__x86_64__) || defined(__i386__)
    return true;
#else
    return false;
#endif
}

bool OSXUtil::hasRAM()
{
    struct sysinfo info {};
    if (::sysinfo(&info) != 0)
        return false;
    // totalram counts blocks of mem_unit bytes, not bytes. The cast comes before the
    // multiplication so the product is formed in 64 bits even where long has 32.
    const unsigned long long bytes = static_cast<unsigned long long>(info.totalram) * info.mem_unit;
    return bytes > 0 && bytes < 268435456ULL;
}

bool OSXUtil::hasVelocityEngine()
{
    // Every x86-64 processor has a vector unit (SSE2).
    return isX86();
}

QSize OSXUtil::maxScreenSize()
{
    QSize best(0, 0);
    for (const QScreen* screen : QGuiApplication::screens()) {
        const QSize s = screen->geometry().size();
        // A screen replaces the best one only when it is larger in both directions. After 1920 x
        // 1200, a screen of 2560 x 1080 is passed over, so the answer is always the size of one
        // real screen, or 0 x 0 when there is none.
        if (s.width() > best.width() && s.height() > best.height())
            best = s;
    }
    return best;
}

int OSXUtil::screenDPI(const QScreen* screen)
{
    if (!screen)
        return 72;
    const double x = screen->physicalDotsPerInchX();
    const double y = screen->physicalDotsPerInchY();
    const double dpi = std::min(x, y);
    // An infinite, undefined or near-zero resolution gets the same 72 as a missing screen, which
    // also keeps the cast to int below within range.
    if (!std::isfinite(dpi) || dpi < 1.0)
        return 72;
    return static_cast<int>(dpi);
}

void OSXUtil::setFullScreen(QWidget* view)
{
    if (!view)
        return;
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    // The window has no parent and no pointer to it is kept; WA_DeleteOnClose is what frees it.
    auto* window = new QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setAttribute(Qt::WA_OpaquePaintEvent);
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    // Adding the view to the layout makes it a child of the new window. It leaves its former
    // parent and is deleted together with the window on closing.
    layout->addWidget(view);
    window->setGeometry(screen->geometry());
    view->resize(screen->geometry().size());
    window->show();
    window->raise();
    window->activateWindow();
}

void OSXUtil::sizeTextforControl(QWidget* control)
{
    if (!control)
        return;
    QFont font = QGuiApplication::font();
    font.setBold(true);
    // Eight pixels of the height are left free around the text: a control 30 high gets a 22 pixel
    // font. At a height of 8 or less the application font keeps its own size, since a pixel size
    // must be above zero.
    const int size = control->height() - 8;
    if (size > 0)
        font.setPixelSize(size);
    control->setFont(font);
}

void OSXUtil::makeRoomForTitle(QWidget* window)
{
    if (!window)
        return;
    QFont font = QGuiApplication::font();
    font.setBold(true);
    const QFontMetrics metrics(font);
    // A window manager's title font may be larger than ours by a quarter; its icon and three
    // buttons with their spacing take about eight text lines' height.
    const int room = metrics.horizontalAdvance(window->windowTitle()) * 5 / 4 + 8 * metrics.height();
    // The minimum width only grows: a shorter title set later does not lower it again.
    window->setMinimumWidth(std::max(window->minimumWidth(), room));
}

void OSXUtil::setBackgroundColor(QWidget* view, int type)
{
    if (!view)
        return;
    // The shade starts from the application's palette, not the view's, so repeated calls do not
    // darken the view step by step. Type 3 halves each component, type 2 keeps three quarters, and
    // other types leave the base colour as it is.
    QColor c = QGuiApplication::palette().color(QPalette::Base).toRgb();
    const double f = type == 3 ? 0.5 : type == 2 ? 0.75 : 1.0;
    c = QColor::fromRgbF(float(c.redF() * f), float(c.greenF() * f), float(c.blueF() * f), 1.0f);
    QPalette p = view->palette();
    // Both roles are set because text and list views paint with Base while plain widgets fill with
    // Window; the latter happens only with the auto-fill switched on below.
    p.setColor(QPalette::Base, c);
    p.setColor(QPalette::Window, c);
    view->setPalette(p);
    view->setAutoFillBackground(true);
}

QColor OSXUtil::transparentColor(const QColor& color, double alpha)
{
    if (!color.isValid())
        return QColor();
    QColor c = color.toRgb();
    // setAlphaF accepts only 0 to 1, so an opacity outside that range is brought to the nearer
    // end.
    c.setAlphaF(float(std::clamp(alpha, 0.0, 1.0)));
    return c;
}

namespace {

// The circular arc that joins the line from the current point towards `corner` with the line
// from `corner` towards `next` (a right-angle corner), drawn as one cubic curve.
void appendCorner(QPainterPath& path, QPointF corner, QPointF next, double r)
{
    const QPointF from = path.currentPosition();
    auto towards = [](QPointF a, QPointF b, double d) {
        const QPointF v = b - a;
        const double len = std::hypot(v.x(), v.y());
        // A zero length would divide by zero, so the point itself is returned when both points
        // coincide.
        return len > 0 ? a + v * (d / len) : a;
    };
    const QPointF t1 = towards(corner, from, r);
    const QPointF t2 = towards(corner, next, r);
    constexpr double k = 0.5522847498307936;  // 4/3 (sqrt(2) - 1): a quarter circle
    path.lineTo(t1);
    // Each control point lies k of the way from its tangent point to the corner. For a corner at
    // (0,0) with r = 10, the curve runs from (0,10) by (0,4.48) and (4.48,0) to (10,0).
    path.cubicTo(t1 + (corner - t1) * k, t2 + (corner - t2) * k, t2);
}

} // namespace

QPainterPath OSXUtil::bezierPathWithRoundedRect(const QRectF& rect, double a, double b)
{
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    const double x = rect.x(), y = rect.y(), w = rect.width(), h = rect.height();
    if (h > 2 * b && w > 2 * a) {
        // The outline starts in the middle of a side, so the first corner has a straight piece to
        // arrive on. Each call then aims at the middle of the following side and leaves the path's
        // current position there, which the next call reads as its starting direction; the four
        // calls must keep this order.
        path.moveTo(x, y + h / 2);
        appendCorner(path, {x, y}, {x + w / 2, y}, a);
        appendCorner(path, {x + w, y}, {x + w, y + h / 2}, b);
        appendCorner(path, {x + w, y + h}, {x + w / 2, y + h}, a);
        appendCorner(path, {x, y + h}, {x, y + h / 2}, b);
        path.closeSubpath();
    } else {
        path.addRect(rect);
    }
    return path;
}

bool OSXUtil::pathContainsRect(const QPainterPath& path, const QRectF& rect)
{
    // Converting a double that is not finite or does not fit into long long is undefined, so such
    // rectangles are refused before the casts below.
    const double vals[] = {rect.x(), rect.y(), rect.width(), rect.height()};
    for (double v : vals)
        if (!std::isfinite(v) || std::fabs(v) > 1e9)
            return false;
    const long long w = static_cast<long long>(rect.width());
    const long long h = static_cast<long long>(rect.height());
    const long long x0 = static_cast<long long>(rect.x());
    const long long y0 = static_cast<long long>(rect.y());
    // Sides under 144 are sampled every 8 units, longer ones in sixteenths: 160 gives a step of
    // 10. The far edges are not sampled, and a rectangle whose width or height truncates to zero
    // has no sample points and counts as contained.
    const long long xStep = w >= 144 ? w / 16 : 8;
    const long long yStep = h >= 144 ? h / 16 : 8;
    for (long long yy = y0; yy < y0 + h; yy += yStep)
        for (long long xx = x0; xx < x0 + w; xx += xStep)
            if (!path.contains(QPointF(double(xx), double(yy))))
                return false;
    return true;
}

QString OSXUtil::stringByEncodingXMLCharacters(const QString& text)
{
    QString s = text;
    // The ampersand must go first; done last, it would turn a fresh "&lt;" into "&amp;lt;".
    // Quotation marks are left alone.
    s.replace(QLatin1Char('&'), QLatin1String("&amp;"));
    s.replace(QLatin1Char('<'), QLatin1String("&lt;"));
    s.replace(QLatin1Char('>'), QLatin1String("&gt;"));
    return s;
}

QString OSXUtil::bUnZipTarget(const QString& path)
{
    const QFileInfo info(path);
    const QString name = info.fileName();
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    // A dot in first place is refused too, since ".bz2" would leave no name. "chart.tar.bz2" loses
    // only its last part and gives "chart.tar".
    if (dot <= 0)
        return QString();
    return info.dir().filePath(name.left(dot));
}

bool OSXUtil::bUnZip(const QString& path)
{
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return false;
    const QString target = bUnZipTarget(path);
    if (target.isEmpty()) {
        qCWarning(lcApp) << "cannot unpack" << path << ": its name has no extension to drop";
        return false;
    }
    QString error;
    if (!Bzip2::decompressFile(path, target, &error)) {
        qCWarning(lcApp).noquote() << "cannot unpack" << path << ":" << error;
        return false;
    }
    return QFileInfo(target).isFile();
}

QString OSXUtil::preferredLanguage()
{
    const QStringList languages = QLocale::system().uiLanguages();
    // "C" names the plain system locale, not a language, so it is skipped; "en" remains when
    // nothing else is listed.
    for (const QString& l : languages)
        if (!l.isEmpty() && l != QLatin1String("C"))
            return l;
    return QStringLiteral("en");
}

namespace {

// Tells the user once per run that mail cannot be sent here; mail may be sent from worker
// threads, the message belongs to the main thread.
void tellNoMailProgram()
{
    static std::atomic_flag told = ATOMIC_FLAG_INIT;
    // test_and_set returns the former value in one atomic step, so of several threads arriving
    // together only one goes on to log and show the message.
    if (told.test_and_set())
        return;
    qCWarning(lcApp) << "no mail program: install bsd-mailx to send mail";
    // The queued call runs in the thread of the application object, so a worker thread returns at
    // once without waiting for the alert.
    if (QCoreApplication* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, [] { Alert::showMessageWithKey(QStringLiteral("NSNoMailProgram")); },
                                  Qt::QueuedConnection);
}

// A subject is one header line: a line break in it would start another header.
QString oneLine(const QString& text)
{
    QString s = text;
    for (QChar& c : s)
        if (c == QLatin1Char('\n') || c == QLatin1Char('\r'))
            c = QLatin1Char(' ');
    return s;
}

bool runMail(const QString& recipient, const QString& subject, const QString& sender, const QByteArray& body)
{
    const QString program = QStringLiteral("mail");
    // Looking for the program first separates a missing installation, which the user is told
    // about, from a failed delivery, which is only logged.
    if (Process::findExecutable(program).isEmpty()) {
        tellNoMailProgram();
        return false;
    }
    ProcessOptions options;
    options.input = body;
    options.timeoutMs = 120000;
    // The sender goes with -r (bsd-mailx's -f names a mailbox to read); "--" ends the options
    // so an address can never be taken for one.
    const QStringList args = {QStringLiteral("-s"), oneLine(subject), QStringLiteral("-r"), sender,
                              QStringLiteral("--"), recipient};
    const ProcessResult result = Process::run(program, args, options);
    if (!result.ok()) {
        qCWarning(lcApp).noquote() << "mail to" << recipient << "failed:" << result.errorString
                                   << QString::fromLocal8Bit(result.errorOutput).trimmed();
        return false;
    }
    return true;
}

} // namespace

bool OSXUtil::sendMail(const QString& recipient, const QString& subject, const QString& body,
                       const QString& sender)
{
    // Only null strings are refused; an empty subject or body is still sent.
    if (recipient.isNull() || subject.isNull() || body.isNull() || sender.isNull())
        return false;
    // As echo would: the body and a line feed.
    return runMail(recipient.trimmed(), subject.trimmed(), sender.trimmed(),
                   body.trimmed().toUtf8() + '\n');
}

bool OSXUtil::sendMailWithBodyFromPath(const QString& recipient, const QString& subject,
                                       const QString& bodyPath, const QString& sender)
{
    if (recipient.isNull() || subject.isNull() || bodyPath.isNull() || sender.isNull())
        return false;
    QFile file(bodyPath);
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(lcApp).noquote() << "mail body" << bodyPath << "unreadable:" << file.errorString();
        return false;
    }
    // Unlike the body in sendMail, the file's bytes go out exactly as read, with no trimming,
    // conversion or added line feed.
    const QByteArray body = file.readAll();
    return runMail(recipient.trimmed(), subject.trimmed(), sender.trimmed(), body);
}

QUrl OSXUtil::mailtoUrl(const QString& recipient, const QString& subject, const QString& body)
{
    // The parts are escaped before they are joined, so only the separators written here act as
    // such: a subject "A&B" becomes "A%26B". The "@" is exempted to keep the address readable.
    const QByteArray text = "mailto:" + QUrl::toPercentEncoding(recipient, "@") +
                            "?Subject=" + QUrl::toPercentEncoding(subject) +
                            "&Body=" + QUrl::toPercentEncoding(body);
    return QUrl::fromEncoded(text, QUrl::StrictMode);
}

void OSXUtil::openMail(const QString& recipient, const QString& subject, const QString& body)
{
    if (recipient.isNull() || subject.isNull() || body.isNull())
        return;
    if (!QDesktopServices::openUrl(mailtoUrl(recipient, subject, body)))
        qCWarning(lcApp) << "no mail application took the message to" << recipient;
}

QString OSXUtil::processNameForCreatorCode(const QString& creatorCode)
{
    for (const CreatorCode& c : kCreatorCodes)
        if (creatorCode == QLatin1String(c.code))
            return QString::fromLatin1(c.processName);
    return QString();
}

bool OSXUtil::isProcessRunning(const QString& creatorCode)
{
    // The own code is answered before the table and /proc are consulted, so it holds whatever name
    // this process runs under.
    if (creatorCode == QLatin1String(kOwnCreatorCode))
        return true;
    const QString name = processNameForCreatorCode(creatorCode);
    if (name.isEmpty())
        return false;
    const QDir proc(QStringLiteral("/proc"));
    const QStringList entries = proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        bool numeric = false;
        // Only entries of /proc with a numeric name are processes; the others, such as "sys", are
        // skipped.
        entry.toLongLong(&numeric);
        if (!numeric)
            continue;
        QFile comm(proc.filePath(entry + QStringLiteral("/comm")));
        // A process may end between the listing and this open, so a failure means going on to the
        // next entry, not giving up.
        if (!comm.open(QIODevice::ReadOnly))
            continue;
        // The kernel ends comm with a line feed, which must be trimmed off before the names can be
        // equal.
        if (QString::fromLocal8Bit(comm.readAll()).trimmed() == name)
            return true;
    }
    return false;
}

} // namespace marlix
