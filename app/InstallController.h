#pragma once
// The offer to copy the program into the computer-wide applications folder when it was
// started from a mounted disk image. Disk images are not how programs run here, so the volume
// never names one and the offer is not made; the steps stay for a system that has them.

namespace marlix {

class InstallController {
public:
    // Asks, when started from a disk image, and installs on "Yes, Install". Returns when the
    // user has answered and any copy has finished.
    void displayInstaller();
    // Copies the running program into the applications folder, replacing an older copy.
    void installApp();
};

} // namespace marlix
