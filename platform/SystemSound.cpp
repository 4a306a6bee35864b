/*
 * Finds a WAV resource by name and plays it through an effect object kept for that name, so the
 * file is looked up on each call but set as the source only when an effect is made.
 */
#include "platform/SystemSound.h"

#include "platform/Bundle.h"
#include "platform/Log.h"

#include <QHash>
#include <QPointer>
#include <QUrl>

#ifdef MARLIX_HAVE_MULTIMEDIA
#include <QCoreApplication>
#include <QSoundEffect>
#endif

namespace marlix {

bool SystemSound::exists(const QString& name)
{
    return !Bundle::pathForResource(name, QStringLiteral("wav")).isEmpty();
}

void SystemSound::play(const QString& name)
{
    const QString path = Bundle::pathForResource(name, QStringLiteral("wav"));
    if (path.isEmpty()) {
        qCDebug(lcPlatform) << "no sound resource" << name;
        return;
    }
#ifdef MARLIX_HAVE_MULTIMEDIA
    // One effect per sound for the whole run, owned by the application object.
    static QHash<QString, QPointer<QSoundEffect>> effects;
    QPointer<QSoundEffect>& effect = effects[name];
    // The reference points into the hash, so the assignment fills its entry; a deleted effect
    // reads as null and is made anew.
    if (!effect) {
        effect = new QSoundEffect(QCoreApplication::instance());
        effect->setSource(QUrl::fromLocalFile(path));
    }
    effect->stop();
    effect->play();
#endif
}

} // namespace marlix
