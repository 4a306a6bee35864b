#pragma once
// Operating-system utilities: system folders, screens, colours, rounded paths and their hit
// test, XML escaping, bzip2 unpacking, mail through the system's `mail` program, mail links,
// and the check for a running application by creator code.
//
// The folder, file and mail operations may run on any thread (mail blocks until `mail`
// finishes); the screen, colour and window operations run on the main thread.

#include <QColor>
#include <QPainterPath>
#include <QRectF>
#include <QSize>
#include <QString>
#include <QUrl>

#include <cstdio>

class QScreen;
class QWidget;

namespace marlix {

class OSXUtil {
public:
    OSXUtil() = delete;

    // Folder codes of systemPath().
    static constexpr int applicationsFolder = 1;        // computer-wide: /opt
    static constexpr int libraryFolder = 5;             // Paths::libraryDir()
    static constexpr int documentsFolderCode = 9;       // Paths::documentsDir()
    static constexpr int applicationSupportFolderCode = 14;  // Paths::applicationSupportDir()
    static constexpr int downloadsFolderCode = 15;      // the XDG download folder
    static constexpr int temporaryFolder = 5555;        // Paths::tempDir()

    // `relative` inside the folder of `code`. A null path gives a null answer; an absolute
    // path (also one beginning with "~") comes back with "~" expanded whatever the code; an
    // unknown code or a folder that cannot be found gives a null answer.
    static QString systemPath(int code, const QString& relative);
    static QString documentsFolder();
    static QString downloadsFolder();
    static QString applicationSupportFolder(const QString& name);
    // "~" and "~/..." expanded to the home folder; anything else unchanged.
    static QString expandTilde(const QString& path);

    // The file opened for reading, or nullptr when the path is empty, the mode does not
    // begin with "r", or it cannot be opened. The caller closes it.
    static std::FILE* fopenForRead(const QString& path, const char* mode);
    // For an existing path: makes its parent folder current and answers its last component.
    static QString changeDirectoryToPath(const QString& path);

    // Every system this runs on is newer than any version the callers ask about.
    static bool isOSXVersionAtLeast(double version);
    static bool isX86();
    // True when the machine has less than 256 MiB of physical memory.
    static bool hasRAM();
    static bool hasVelocityEngine();

    static QSize maxScreenSize();
    // The smaller of the two resolutions in dots per inch, truncated; 72 for no screen.
    static int screenDPI(const QScreen* screen);
    static void setFullScreen(QWidget* view);
    static void sizeTextforControl(QWidget* control);
    // Keeps `window` at least as wide as its title needs in a window manager's title bar: the
    // title in the bold application font (and a quarter more), beside room for the bar's icon and
    // buttons. A narrower window shows its title cut to a few letters ("I…s").
    static void makeRoomForTitle(QWidget* window);
    static void setBackgroundColor(QWidget* view, int type);
    // The colour with a new opacity; an invalid colour for an invalid one.
    static QColor transparentColor(const QColor& color, double alpha);

    // A rectangle with circular corners (radius a at the lower-left and upper-right corners,
    // b at the other two); the plain rectangle when the corners do not fit.
    static QPainterPath bezierPathWithRoundedRect(const QRectF& rect, double a, double b);
    // Whether the path covers the rectangle, judged on a grid of points (at most 17 x 17).
    static bool pathContainsRect(const QPainterPath& path, const QRectF& rect);

    // "&" -> "&amp;", then "<" -> "&lt;", then ">" -> "&gt;".
    static QString stringByEncodingXMLCharacters(const QString& text);

    // Unpacks a bzip2 file next to itself, named without its last extension; the compressed
    // file is kept. True when this unpacking produced the file.
    static bool bUnZip(const QString& path);
    // The path bUnZip writes to (empty when the name has no extension to drop).
    static QString bUnZipTarget(const QString& path);

    static QString preferredLanguage();

    // Sends a mail through the system's `mail` program: recipient, subject, body and sender
    // are trimmed; each goes to `mail` as one argument of its own (the body on its standard
    // input), never through a shell. Nothing when any is null. False when it was not sent;
    // when there is no `mail` program at all the user is told once.
    static bool sendMail(const QString& recipient, const QString& subject, const QString& body,
                         const QString& sender);
    static bool sendMailWithBodyFromPath(const QString& recipient, const QString& subject,
                                         const QString& bodyPath, const QString& sender);

    // Opens a new message in the user's mail program.
    static void openMail(const QString& recipient, const QString& subject, const QString& body);
    // The link openMail opens: each part percent-escaped as UTF-8 on its own, so "&" or "?" in
    // a subject or body stays text.
    static QUrl mailtoUrl(const QString& recipient, const QString& subject, const QString& body);

    // Whether an application with the four-character creator code runs. The program's own code
    // ("MLX!") is this process.
    static bool isProcessRunning(const QString& creatorCode);
    // The process name that stands for a creator code (empty for an unknown code).
    static QString processNameForCreatorCode(const QString& creatorCode);
};

} // namespace marlix
