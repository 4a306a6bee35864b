#include "navinput/GPSMonitorController.h"

#include "core/Alert.h"

#include <QEvent>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QVBoxLayout>
#include <QWidget>

namespace marlix {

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
    monitorTextView_->setMaximumBlockCount(kMaximumLines);
    monitorTextView_->setLineWrapMode(QPlainTextEdit::NoWrap);
    // Green and yellow read on a dark ground.
    QPalette palette = monitorTextView_->palette();
    palette.setColor(QPalette::Base, Qt::black);
    palette.setColor(QPalette::Text, Qt::yellow);
    monitorTextView_->setPalette(palette);
    layout->addWidget(monitorTextView_);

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

GPSMonitorController::~GPSMonitorController()
{
    monitorView_->removeEventFilter(this);
}

void GPSMonitorController::append(const QString& text, bool green)
{
    if (!start_ || text.isEmpty())
        return;
    QTextCharFormat format;
    format.setForeground(green ? QColor(0, 220, 0) : QColor(Qt::yellow));
    QTextCursor cursor(monitorTextView_->document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(text, format);
    monitorTextView_->verticalScrollBar()->setValue(monitorTextView_->verticalScrollBar()->maximum());
}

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

void GPSMonitorController::close()
{
    open_ = false;
    monitorView_->hide();
    if (start_)
        onGPSMonitorStart();
    onGPSMonitorClear();
}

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
    return QObject::eventFilter(watched, event);
}

} // namespace marlix
