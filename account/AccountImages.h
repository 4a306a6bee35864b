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
};

} // namespace marlix
