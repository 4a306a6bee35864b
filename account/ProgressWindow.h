#pragma once
// A small window with a busy indicator and a label, kept by the older chart helpers
// (OldChartManager) and shown by nobody today. Its window is made on first use (`window`),
// with its two outlets: `busyProgress`, an indeterminate bar that starts moving as the window
// loads, and `downloadLbl`. The outlets are weak: none once their widgets are gone. Main thread.

#include <QLabel>
#include <QObject>
#include <QPointer>
#include <QProgressBar>
#include <QWidget>

#include <memory>

namespace marlix {

class ProgressWindow : public QObject {
    Q_OBJECT
public:
    explicit ProgressWindow(QObject* parent = nullptr);
    ~ProgressWindow() override;

    // The name the window's layout goes by.
    static QString windowNibName();

    // The window, made (and loaded) the first time it is asked for.
    QWidget* window();
    bool isWindowLoaded() const { return window_ != nullptr; }
    // After the window is made: the busy indicator starts (nothing without one).
    void windowDidLoad();

    QProgressBar* busyProgress() const { return busyProgress_.data(); }
    void setBusyProgress(QProgressBar* bar) { busyProgress_ = bar; }
    QLabel* downloadLbl() const { return downloadLbl_.data(); }
    void setDownloadLbl(QLabel* label) { downloadLbl_ = label; }

private:
    std::unique_ptr<QWidget> window_;
    QPointer<QProgressBar> busyProgress_;
    QPointer<QLabel> downloadLbl_;
};

} // namespace marlix
