#pragma once
// The chart manager window and its chart-loading thread.
// Created and woken by the main interface (MainInterface); lives for the whole run.

#include <QObject>
#include <QString>

#include <memory>

namespace marlix {

class OldCatalog;

class ChartManagerController : public QObject {
    Q_OBJECT
public:
    explicit ChartManagerController(QObject* parent = nullptr);
    ~ChartManagerController() override;

    // Called once after every outlet of the main interface is connected: reads the settings
    // and starts the controller's own work.
    virtual void awakeFromNib();

    // Its settings keys, read when it wakes and written into the settings store at quit
    // (without writing the store to disk).
    virtual void loadSettings();
    virtual void saveSettings();

    // Lists a new chart catalog for an exchange-set catalogue (neither loads nor saves it);
    // null when the path is already listed.
    virtual std::shared_ptr<OldCatalog> newCatalog(const QString& path, const QString& name,
                                                   const QString& kelv = QString());
};

} // namespace marlix
