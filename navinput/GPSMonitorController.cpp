/*
 * Shows a running log of sentences in a window of its own, with a start/stop button and a clear
 * button. Text arrives through append, which drops it unless the start flag is set, and each
 * inserted stretch keeps its handled flag as a property of the text. A palette change on the
 * window comes in through the event filter and recolours the stored text from those flags. Both
 * ways of closing stop the monitor through the same toggle as the button, so flag and label stay
 * in step.
 */
#include "navinput/GPSMonitorController.h"

#include "core/Alert.h"
#include "platform/DimImages.h"

#include <QEvent>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QVBoxLayout>
#include <QWidget>

#include <vector>

namespace marlix {

namespace {

// Whether a stretch of the monitor's text was a handled sentence (green) or not (yellow): kept
// on the text so that a change of light can colour what is already there.
constexpr int kHandledProperty = QTextFormat::UserProperty + 1;

} // namespace

// The window has no parent and belongs to the unique_ptr; the text view and buttons are its
// children and go with it, so plain pointers are enough for them.
GPSMonitorController::GPSMonitorController(QObject* parent)
    : QObject(parent)
    , monitorView_(std::make_unique<QWidget>())
{
    monitorView_->setObjectName(QStringLiteral("gpsMonitorView"));
    monitorView_->setWindowTitle(Alert::localizedStringWithKey(QStringLiteral("NSGPSMonitor")));
    auto* layout = new QVBoxLayout(monitorView_.get());
    monitorTextView_ = new QPlainTextEdit(monitorView_.get());
    monitorTextView_->setObjectName(QStringLiteral("monitorTextView"));
    monitorTextView_->setReadOnly(true);
    // At the limit the view drops its oldest lines from the top as new ones arrive at the end.
    monitorTextView_->setMaximumBlockCount(kMaximumLines);
    monitorTextView_->setLineWrapMode(QPlainTextEdit::NoWrap);
    layout->addWidget(monitorTextView_);
    // Needs the text view to exist already, since it writes that view's palette and walks its
    // document.
    colourForLight();

    auto* buttons = new QHBoxLayout;
    startButton_ = new QPushButton(Alert::localizedStringWithKey(QStringLiteral("NSStart")), monitorView_.get());
    startButton_->setObjectName(QStringLiteral("startButton"));
    clearButton_ = new QPushButton(Alert::localizedStringWithKey(QStringLiteral("NSClear")), monitorView_.get());
    clearButton_->setObjectName(QStringLiteral("clearButton"));
    buttons->addWidget(startButton_);
    buttons->addWidget(clearButton_);
    buttons->addStretch();
    layout->addLayout(buttons);
    connect(startButton_, &QPushButton::clicked, this, &GPSMonitorController::onGPSMonitorStart);
    connect(clearButton_, &QPushButton::clicked, this, &GPSMonitorController::onGPSMonitorClear);
    monitorView_->installEventFilter(this);
    monitorView_->hide();
}

// The filter comes off before the members are destroyed, so events sent while the window is torn
// down do not reach a half-destroyed controller.
GPSMonitorController::~GPSMonitorController()
{
    monitorView_->removeEventFilter(this);
}

// Adds no line break of its own: text without a line end is continued by the next call on the same
// line.
void GPSMonitorController::append(const QString& text, bool green)
{
    if (!start_ || text.isEmpty())
        return;
    QTextCharFormat format;
    format.setForeground(ink(green));
    format.setProperty(kHandledProperty, green);
    // A cursor of its own on the document, so text goes in at the end wherever the user has
    // clicked or selected.
    QTextCursor cursor(monitorTextView_->document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(text, format);
    // Read after the insertion, so that the maximum already counts the new lines.
    monitorTextView_->verticalScrollBar()->setValue(monitorTextView_->verticalScrollBar()->maximum());
}

// Takes the ceiling from the window's palette, because colourForLight overwrites colours in the
// text view's.
QColor GPSMonitorController::ink(bool handled) const
{
    const QColor day = handled ? QColor(0, 220, 0) : QColor(Qt::yellow);
    return dimmedTo(day, paletteCeiling(monitorView_->palette()));
}

void GPSMonitorController::colourForLight()
{
    // Green and yellow read on a dark ground: black by day, the palette's own dark ground at night,
    // with the inks dimmed to the palette's ceiling.
    const QPalette& around = monitorView_->palette();
    QPalette palette = monitorTextView_->palette();
    palette.setColor(QPalette::Base, isDarkPalette(around) ? around.color(QPalette::Base) : QColor(Qt::black));
    palette.setColor(QPalette::Text, ink(false));
    monitorTextView_->setPalette(palette);

    // The text already shown takes the new inks, stretch by stretch (collected first: a changed
    // format may merge or split the fragments being walked).
    struct Stretch {
        int position, length;
        QColor wanted;
    };
    std::vector<Stretch> stretches;
    QTextDocument* document = monitorTextView_->document();
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            // A stretch without the property reads as false and gets the yellow ink.
            const QColor wanted = ink(fragment.charFormat().boolProperty(kHandledProperty));
            if (fragment.charFormat().foreground().color() != wanted)
                stretches.push_back({fragment.position(), fragment.length(), wanted});
        }
    QTextCursor cursor(document);
    for (const Stretch& s : stretches) {
        // Recolouring changes no text, so positions collected earlier stay valid: position 10 with
        // length 5 selects 10 to 15.
        cursor.setPosition(s.position);
        cursor.setPosition(s.position + s.length, QTextCursor::KeepAnchor);
        QTextCharFormat recoloured;
        recoloured.setForeground(s.wanted);
        // Merging replaces the foreground alone; the handled flag survives for the next change of
        // light.
        cursor.mergeCharFormat(recoloured);
    }
}

// A toggle, not a setter: callers that want the monitor stopped must test start_ first. Text
// already shown stays in either direction.
void GPSMonitorController::onGPSMonitorStart()
{
    start_ = !start_;
    if (start_) {
        QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
        font.setPointSize(10);
        monitorTextView_->setFont(font);
        startButton_->setText(Alert::localizedStringWithKey(QStringLiteral("NSStop")));
    } else {
        startButton_->setText(Alert::localizedStringWithKey(QStringLiteral("NSStart")));
    }
}

void GPSMonitorController::onGPSMonitorClear()
{
    if (!monitorTextView_->document()->isEmpty())
        monitorTextView_->clear();
}

void GPSMonitorController::open()
{
    open_ = true;
    monitorView_->show();
    monitorView_->raise();
}

// Stops before clearing. Without the test of start_, closing a stopped monitor would start it.
void GPSMonitorController::close()
{
    open_ = false;
    monitorView_->hide();
    if (start_)
        onGPSMonitorStart();
    onGPSMonitorClear();
}

// Unlike close(), leaves the text in place, so it is still there when the window is opened again.
void GPSMonitorController::drawerDidClose()
{
    open_ = false;
    if (start_)
        onGPSMonitorStart();
}

bool GPSMonitorController::eventFilter(QObject* watched, QEvent* event)
{
    // The user closed the drawer's window.
    if (watched == monitorView_.get() && event->type() == QEvent::Close && open_)
        drawerDidClose();
    // Low Light (the application's palette) changed: the drawer's palette follows it.
    if (watched == monitorView_.get() && event->type() == QEvent::PaletteChange)
        colourForLight();
    // The event is passed on after it was looked at, so the window still handles its own closing
    // and palette change.
    return QObject::eventFilter(watched, event);
}

} // namespace marlix
