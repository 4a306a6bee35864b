#include "navdata/UnreadableFiles.h"

#include "platform/Log.h"
#include "platform/PropertyList.h"
#include "platform/UnreadableFile.h"

#include <QFileInfo>

namespace marlix {

bool UnreadableFiles::keep(const QString& file)
{
    if (UnreadableFile::keep(file, UnreadableFile::Keep::copy)) {
        unsafeToOverwrite_.remove(file);
        return true;
    }
    qCWarning(lcNavData).noquote() << "could not keep a copy of the unreadable file" << file;
    unsafeToOverwrite_.insert(file);
    return false;
}

bool UnreadableFiles::mayOverwrite(const QString& file)
{
    if (!unsafeToOverwrite_.contains(file) || !QFileInfo::exists(file) || keep(file))
        return true;
    qCWarning(lcNavData).noquote() << "not saving over the unreadable file" << file << "while no copy of it could be kept";
    return false;
}

std::optional<QVariantMap> UnreadableFiles::readDictionary(const QString& file, const char* what)
{
    bool damaged = false;
    std::optional<QVariantMap> dictionary = readDictionaryOf(file, what, damaged);
    if (damaged)
        keep(file);
    return dictionary;
}

std::optional<QVariantMap> UnreadableFiles::readDictionaryOf(const QString& file, const char* what, bool& damaged,
                                                             const std::function<bool()>& stopped)
{
    damaged = false;
    QVariant root;
    QString error;
    if (!PropertyList::readFile(file, root, &error, stopped ? PropertyList::Stopped(stopped) : PropertyList::Stopped())) {
        if (stopped && stopped())
            return std::nullopt;
        qCWarning(lcNavData).noquote() << what << "unreadable:" << error;
        damaged = true;
        return std::nullopt;
    }
    if (root.typeId() != QMetaType::QVariantMap) {
        qCWarning(lcNavData).noquote() << what << file << "does not hold a dictionary";
        damaged = true;
        return std::nullopt;
    }
    return root.toMap();
}

} // namespace marlix
