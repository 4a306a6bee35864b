#pragma once
// The raw NMEA monitor drawer of the GPS window: a text view to which the GPS input appends
// what it reads and writes while the monitor is started, sentences it handled in green and
// the others (and its own notes) in yellow, on black. Under Low Light (a dark palette) the ground
// is the palette's and both inks are dimmed to its ceiling, text already shown included. The view keeps the last kMaximumLines lines, so a
// monitor left running for days does not grow without end.
//
// Main thread only.

#include <QColor>
#include <QObject>
#include <QString>

#include <memory>

class QPlainTextEdit;
class QPushButton;
class QWidget;

namespace marlix {

class GPSMonitorController : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaximumLines = 2000;

    explicit GPSMonitorController(QObject* parent = nullptr);
    ~GPSMonitorController() override;

    // Only while started and for a non-empty text: appends it at the end of the view, green
    // or yellow, and scrolls it into view.
    void append(const QString& text, bool green);

    // The start button: toggles the monitor ("NSStop" while started, "NSStart" while stopped).
    void onGPSMonitorStart();
    // The clear button: empties the view when it holds text.
    void onGPSMonitorClear();

    void open();
    // Closes the drawer, stops the monitor and clears it.
    void close();
    // The drawer closed by itself: the monitor stops.
    void drawerDidClose();

    bool start() const { return start_; }
    bool isOpen() const { return open_; }

    QWidget* monitorView() const { return monitorView_.get(); }
    QPlainTextEdit* monitorTextView() const { return monitorTextView_; }
    QPushButton* startButton() const { return startButton_; }
    QPushButton* clearButton() const { return clearButton_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The ink of handled (green) or other (yellow) text in the drawer's palette.
    QColor ink(bool handled) const;
    // Ground and inks for the drawer's palette, text already shown included.
    void colourForLight();

    std::unique_ptr<QWidget> monitorView_;
    QPlainTextEdit* monitorTextView_ = nullptr;
    QPushButton* startButton_ = nullptr;
    QPushButton* clearButton_ = nullptr;
    bool start_ = false;
    bool open_ = false;
};

} // namespace marlix
