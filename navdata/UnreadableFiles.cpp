/*
 * Reads property-list dictionaries and looks after the files that turn out damaged.
 * readDictionaryOf() does the reading and only reports damage through its out parameters, while
 * readDictionary() adds the copy aside and the message. keep() records in unsafeToOverwrite_ each
 * file whose copy failed, and mayOverwrite(), to be asked before a save, tries the copy again for
 * those. That record belongs to one object, whereas the messages already given and the installed
 * teller are shared by the whole process.
 */
#include "navdata/UnreadableFiles.h"

#include "core/Alert.h"
#include "platform/Bundle.h"
#include "platform/Log.h"
#include "platform/MainQueue.h"
#include "platform/PropertyList.h"
#include "platform/UnreadableFile.h"

#include <QFileInfo>
#include <QWidget>

namespace marlix {

namespace {

// What the user was told of in this run: once each.
bool firstTelling(const QString& what)
{
    // Allocated once and not freed, so it stays usable while other static objects are destroyed at
    // exit. It has no lock, which is one reason why telling belongs on the main thread.
    static QSet<QString>* told = new QSet<QString>();
    if (told->contains(what))
        return false;
    told->insert(what);
    return true;
}

// Returned by reference so that setTeller() can assign through it; an empty function tests false
// in tell(), which then falls back to the alert.
UnreadableFiles::Teller& installedTeller()
{
    static auto* teller = new UnreadableFiles::Teller();
    return *teller;
}

// A sheet on the list's window while it is shown; otherwise nobody asked for the read (the
// start reads the lists), and a window of its own tells.
void tell(const QString& text, const QString& details, QWidget* window)
{
    // The lists are not read at a quit except to be saved whole; nobody would read it then.
    if (MainQueue::isQuitting())
        return;
    if (installedTeller()) {
        installedTeller()(text, details, window);
        return;
    }
    Alert::showMessage(window && window->isVisible() ? window : nullptr, text, details, Alert::Icon::warning);
}

} // namespace

bool UnreadableFiles::keep(const QString& file, QString* keptAs)
{
    // Success also clears the mark left by an earlier failure, so a later save of the file is
    // allowed again.
    if (const std::optional<QString> aside = UnreadableFile::keep(file, UnreadableFile::Keep::copy)) {
        unsafeToOverwrite_.remove(file);
        if (keptAs)
            *keptAs = *aside;
        return true;
    }
    qCWarning(lcNavData).noquote() << "could not keep a copy of the unreadable file" << file;
    unsafeToOverwrite_.insert(file);
    return false;
}

bool UnreadableFiles::mayOverwrite(const QString& file)
{
    // The order of the tests matters: a file without a mark passes at once, a marked one that no
    // longer exists has nothing left to lose, and only then is a new copy tried. If that copy
    // succeeds, keep() removes the mark and the save may go on.
    if (!unsafeToOverwrite_.contains(file) || !QFileInfo::exists(file) || keep(file))
        return true;
    qCWarning(lcNavData).noquote() << "not saving over the unreadable file" << file << "while no copy of it could be kept";
    return false;
}

void UnreadableFiles::keepAndTell(const QString& file, const QString& why, QWidget* window)
{
    QString aside;
    // The copy is tried on every call, even when the message is then held back. The key for
    // telling includes the copy's path: a second, different damage gets a new copy name and is
    // told again, while repeated failures share the empty path and are told once.
    const bool kept = keep(file, &aside);
    // Once for each damage kept: the same file read again says nothing more.
    if (!firstTelling(file + QLatin1Char('\n') + aside))
        return;
    QString details = why;
    if (!details.isEmpty())
        details += QLatin1Char('\n');
    details += kept ? Bundle::localizedString(QStringLiteral("NSListFileKeptAs")).arg(QFileInfo(aside).fileName())
                    : Bundle::localizedString(QStringLiteral("NSListFileNotKept"));
    tell(Bundle::localizedString(QStringLiteral("NSListFileUnreadable")).arg(file), details, window);
}

void UnreadableFiles::tellLeftOut(const QString& file, qsizetype left, QWidget* window)
{
    if (left <= 0)
        return;
    // Logged on each call, unlike the message below, whose key ends in its own suffix so that it
    // does not silence the one from keepAndTell() for the same file.
    qCWarning(lcNavData).noquote() << left << "entries of" << file << "left out: no position in range";
    if (!firstTelling(file + QStringLiteral("\nleft out")))
        return;
    tell(Bundle::localizedString(QStringLiteral("NSListFilePartlyRead")).arg(file),
         Bundle::localizedString(QStringLiteral("NSListFileLeftOut")).arg(left), window);
}

void UnreadableFiles::setTeller(Teller teller) { installedTeller() = std::move(teller); }

std::optional<QVariantMap> UnreadableFiles::readDictionary(const QString& file, const char* what, QWidget* window)
{
    bool damaged = false;
    QString why;
    std::optional<QVariantMap> dictionary = readDictionaryOf(file, what, damaged, {}, &why);
    // An empty result alone does not prove damage; only the flag decides whether the file is
    // copied aside.
    if (damaged)
        keepAndTell(file, why, window);
    return dictionary;
}

std::optional<QVariantMap> UnreadableFiles::readDictionaryOf(const QString& file, const char* what, bool& damaged,
                                                             const std::function<bool()>& stopped, QString* why)
{
    damaged = false;
    QVariant root;
    QString error;
    if (!PropertyList::readFile(file, root, &error, stopped ? PropertyList::Stopped(stopped) : PropertyList::Stopped())) {
        // `stopped` is asked again to tell an interrupted read from a damaged file, so once it has
        // answered true it must go on doing so. Otherwise a sound file would be reported as
        // damaged.
        if (stopped && stopped())
            return std::nullopt;
        qCWarning(lcNavData).noquote() << what << "unreadable:" << error;
        damaged = true;
        if (why)
            *why = error;
        return std::nullopt;
    }
    // Checked before toMap(), which would turn an array or a string into an empty map: the file
    // would then pass for an empty dictionary and `damaged` would stay false.
    if (root.typeId() != QMetaType::QVariantMap) {
        qCWarning(lcNavData).noquote() << what << file << "does not hold a dictionary";
        damaged = true;
        if (why)
            *why = Bundle::localizedString(QStringLiteral("NSListFileNoDictionary"));
        return std::nullopt;
    }
    return root.toMap();
}

} // namespace marlix
