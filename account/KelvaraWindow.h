#pragma once
// The chart-account window: 900 points wide and at least 600 high, it grows only in height;
// a title bar with the title "Kelvara Chart Account" and a close button, nothing else. Closing
// hides it: the facade keeps the one window for the run and shows it again.

#include <QWidget>

namespace marlix {

class KelvaraViewController;

class KelvaraWindow : public QWidget {
    Q_OBJECT
public:
    KelvaraWindow();
    ~KelvaraWindow() override;

    KelvaraViewController* viewController() const { return viewController_; }

    static constexpr int kWidth = 900;
    static constexpr int kMinimumHeight = 600;

private:
    KelvaraViewController* viewController_;
};

} // namespace marlix
