/*
 * Builds a small window on first request and returns the same one afterwards. window() creates the
 * widget with its bar and label, stores both as outlets and then calls windowDidLoad(), which sets
 * the bar moving.
 */
#include "account/ProgressWindow.h"

#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>
#include <QWidget>

namespace marlix {

ProgressWindow::ProgressWindow(QObject* parent) : QObject(parent) {}

ProgressWindow::~ProgressWindow() = default;

QString ProgressWindow::windowNibName() { return QStringLiteral("ProgressWindow"); }

QWidget* ProgressWindow::window()
{
    if (window_)
        return window_.get();
    window_ = std::make_unique<QWidget>(nullptr, Qt::Window);
    window_->setObjectName(windowNibName());
    auto* layout = new QVBoxLayout(window_.get());
    auto* bar = new QProgressBar(window_.get());
    bar->setTextVisible(false);
    auto* label = new QLabel(window_.get());
    layout->addWidget(bar);
    layout->addWidget(label);
    window_->resize(320, 80);
    // The outlets are set before windowDidLoad(), which reaches the bar through busyProgress_ and
    // does nothing while that is null.
    busyProgress_ = bar;
    downloadLbl_ = label;
    windowDidLoad();
    return window_.get();
}

void ProgressWindow::windowDidLoad()
{
    // An indeterminate bar: a range of 0 to 0 is Qt's busy indicator, moving from now on.
    if (QProgressBar* bar = busyProgress_.data())
        bar->setRange(0, 0);
}

} // namespace marlix
