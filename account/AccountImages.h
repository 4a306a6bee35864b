#pragma once
// The application images of the account window ("Kelvara3", "Sailor", "Area01" … "Grey17"):
// PNG files among the resources, read once each and kept for the run. A missing or unreadable
// file answers a null image, and the views built on it leave it out.

#include <QImage>
#include <QString>

namespace marlix {

class AccountImages {
public:
    AccountImages() = delete;
    // Main thread.
    static const QImage& image(const QString& name);
    // The image's size read from its file's header, without decoding it (empty when the file is
    // missing or unreadable). Main thread.
    static QSize size(const QString& name);
};

} // namespace marlix
