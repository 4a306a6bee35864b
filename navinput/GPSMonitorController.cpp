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
    , m_monitorView(std::make_unique<QWidget>())
{
    m_monitorView->setObjectName(QStringLiteral("gpsMonitorView"));
    m_monitorView->setWindowTitle(Alert::localizedStringWithKey(QStringLiteral("NSGPSMonitor")));
    auto* layout = new QVBoxLayout(m_monitorView.get());
    m_monitorTextView = new QPlainTextEdit(m_monitorView.get());
    m_monitorTextView->setObjectName(QStringLiteral("monitorTextView"));
    m_monitorTextView->setReadOnly(true);
    m_monitorTextView->setMaximumBlockCount(kMaximumLines);
    m_monitorTextView->setLineWrapMode(QPlainTextEdit::NoWrap);
    // Green and yellow read on a dark ground.
    QPalette palette = m_monitorTextView->palette();
    palette.setColor(QPalette::Base, Qt::black);
    palette.setColor(QPalette::Text, Qt::yellow);
    m_monitorTextView->setPalette(palette);
    layout->addWidget(m_monitorTextView);

    auto* buttons = new QHBoxLayout;
    m_startButton = new QPushButton(Alert::localizedStringWithKey(QStringLiteral("NSStart")), m_monitorView.get());
    m_startButton->setObjectName(QStringLiteral("startButton"));
    m_clearButton = new QPushButton(Alert::localizedStringWithKey(QStringLiteral("NSClear")), m_monitorView.get());
    m_clearButton->setObjectName(QStringLiteral("clearButton"));
    buttons->addWidget(m_startButton);
    buttons->addWidget(m_clearButton);
    buttons->addStretch();
    layout->addLayout(buttons);
    connect(m_startButton, &QPushButton::clicked, this, &GPSMonitorController::onGPSMonitorStart);
    connect(m_clearButton, &QPushButton::clicked, this, &GPSMonitorController::onGPSMonitorClear);
    m_monitorView->installEventFilter(this);
    m_monitorView->hide();
}

GPSMonitorController::~GPSMonitorController()
{
    m_monitorView->removeEventFilter(this);
}

void GPSMonitorController::append(const QString& text, bool green)
{
    if (!m_start || text.isEmpty())
        return;
    QTextCharFormat format;
    format.setForeground(green ? QColor(0, 220, 0) : QColor(Qt::yellow));
    QTextCursor cursor(m_monitorTextView->document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(text, format);
    m_monitorTextView->verticalScrollBar()->setValue(m_monitorTextView->verticalScrollBar()->maximum());
}

void GPSMonitorController::onGPSMonitorStart()
{
    m_start = !m_start;
    if (m_start) {
        QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
        font.setPointSize(10);
        m_monitorTextView->setFont(font);
        m_startButton->setText(Alert::localizedStringWithKey(QStringLiteral("NSStop")));
    } else {
        m_startButton->setText(Alert::localizedStringWithKey(QStringLiteral("NSStart")));
    }
}

void GPSMonitorController::onGPSMonitorClear()
{
    if (!m_monitorTextView->document()->isEmpty())
        m_monitorTextView->clear();
}

void GPSMonitorController::open()
{
    m_open = true;
    m_monitorView->show();
    m_monitorView->raise();
}

void GPSMonitorController::close()
{
    m_open = false;
    m_monitorView->hide();
    if (m_start)
        onGPSMonitorStart();
    onGPSMonitorClear();
}

void GPSMonitorController::drawerDidClose()
{
    m_open = false;
    if (m_start)
        onGPSMonitorStart();
}

bool GPSMonitorController::eventFilter(QObject* watched, QEvent* event)
{
    // The user closed the drawer's window.
    if (watched == m_monitorView.get() && event->type() == QEvent::Close && m_open)
        drawerDidClose();
    return QObject::eventFilter(watched, event);
}

} // namespace marlix
