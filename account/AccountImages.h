#pragma once
// The application images of the account window ("Kelvara3", "Sailor", "Area01" … "Grey17"):
// PNG files among the resources, read once each and kept for the run (as indexed images, of the
// same pixels, when they hold at most 256 colours). A missing or unreadable
// file answers a null image, and the views built on it leave it out. The large ones take tens of
// milliseconds to decode: whoever is about to show a window reads its images on a worker first.

#include <QImage>
#include <QString>

namespace marlix {

class AccountImages {
public:
    AccountImages() = delete;
    // Any thread; the first caller of a name decodes it, a second one meanwhile waits for it.
    static QImage image(const QString& name);
    // The image, no longer kept: one decoded ahead is handed over (and is the same image, its
    // cache key the same), else it is decoded for this caller alone. For a picture its view
    // scales once and then lets go of (the window's background, 3.6 MB decoded).
    static QImage take(const QString& name);
    // The image's size read from its file's header, without decoding it (empty when the file is
    // missing or unreadable). Main thread.
    static QSize size(const QString& name);
};

} // namespace marlix
