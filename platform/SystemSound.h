#pragma once
// The alarm sounds of the application: WAV resources ("anchor", "buzz", ... as
// resources/<name>.wav) played through the default audio output. A missing resource, a build
// without Qt Multimedia or a machine without an audio device make that sound silent; nothing
// else changes. Main thread only.

#include <QString>

namespace marlix {

class SystemSound {
public:
    SystemSound() = delete;

    // Whether the resource of the sound exists.
    static bool exists(const QString& name);
    // Plays the sound from its start (a sound still playing starts again); returns at once.
    static void play(const QString& name);
};

} // namespace marlix
