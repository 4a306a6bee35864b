#pragma once
// The panel that adds or edits one of the user's chart sources, run modally by the download
// manager window. Tab 0 offers the predefined sources (CatalogSourcesManager's current list,
// read at each opening) as a tree of sections; tab 1 takes a name and a catalog address typed
// by the user. The folder field below the tabs names the source's local folder; it is fixed
// while editing, so an edit never moves a source away from what it downloaded.
//
// `showModal` answers a new DownloadManagerCatalog, or none when the user cancelled, picked
// nothing, or confirmed an edit that changed nothing. Main thread only; one panel per run.

#include <QObject>
#include <QDialog>
#include <QPointer>
#include <QString>

#include <memory>
#include <vector>


class QLineEdit;
class QModelIndex;
class QPushButton;
class QStandardItem;
class QStandardItemModel;
class QTabWidget;
class QTreeView;
class QWidget;

namespace marlix {

class CatalogSourcesManager;
class DownloadManagerCatalog;
class PredefinedChartCatalog;
class PredefinedChartCatalogSection;

class CatalogPanelController : public QObject {
    Q_OBJECT
public:
    enum Tab { PredefinedTab = 0, CustomTab = 1 };
    static constexpr const char* kUserDataPlaceholder = "{USERDATA}";

    // `catalog` is the source to edit, or null to add one. `baseChartsPath` is the user's
    // default folder for downloaded charts (the preferences' downloadManagerDefaultChartsPath).
    // `sources` is the predefined list's owner (null: CatalogSourcesManager::sharedManager()).
    CatalogPanelController(std::shared_ptr<DownloadManagerCatalog> catalog, QString baseChartsPath,
                           CatalogSourcesManager* sources = nullptr, QWidget* parent = nullptr);
    ~CatalogPanelController() override;

    // Opens the panel, runs it application-modally until it closes, and answers the result.
    std::shared_ptr<DownloadManagerCatalog> showModal();

    // The opening steps (`showModal` runs them): tab, enabled controls, fields, title, the
    // predefined tree, the OK button.
    void windowDidLoad();

    // Actions.
    void onOK();
    void onCancel();
    void onSelectFolder();

    // The folder `directory` of a predefined source names, "{USERDATA}" replaced (every one)
    // by `baseChartsPath`.
    static QString resolvedDirectory(const QString& directory, const QString& baseChartsPath);

    const QString& baseChartsPath() const { return baseChartsPath_; }
    void reloadPredefinedCatalogs();
    int selectedTab() const;
    // The predefined source of the selected tree row; null for a section or no selection.
    const PredefinedChartCatalog* selectedItem() const;
    void updateOkButtonState();

    const std::shared_ptr<DownloadManagerCatalog>& catalogBeforeEditing() const { return catalogBeforeEditing_; }
    const std::shared_ptr<DownloadManagerCatalog>& catalogToSave() const { return catalogToSave_; }

    // Outlets.
    QDialog* window() const { return window_; }
    QTabWidget* catalogTabView() const { return catalogTabView_; }
    QTreeView* predefinedCatalogsOutlineView() const { return predefinedCatalogsOutlineView_; }
    QLineEdit* customCatalogNameTextField() const { return customCatalogNameTextField_; }
    QLineEdit* customCatalogURLTextField() const { return customCatalogURLTextField_; }
    QLineEdit* catalogDirectoryTextField() const { return catalogDirectoryTextField_; }
    QPushButton* selectFolderButton() const { return selectFolderButton_; }
    QPushButton* okButton() const { return okButton_; }
    QPushButton* cancelButton() const { return cancelButton_; }

private:
    void buildWindow(QWidget* parent);
    void addSection(QStandardItem* parent, const PredefinedChartCatalogSection& section);
    void outlineViewSelectionDidChange();
    bool editing() const { return catalogBeforeEditing_ != nullptr; }

    std::shared_ptr<DownloadManagerCatalog> catalogBeforeEditing_;
    std::shared_ptr<DownloadManagerCatalog> catalogToSave_;
    QString baseChartsPath_;
    CatalogSourcesManager* sources_;
    // Keeps the tree's sources alive while their rows point at them.
    std::vector<std::shared_ptr<const PredefinedChartCatalogSection>> predefinedCatalogSections_;

    QPointer<QDialog> window_;
    QTabWidget* catalogTabView_ = nullptr;
    QTreeView* predefinedCatalogsOutlineView_ = nullptr;
    QStandardItemModel* predefinedModel_ = nullptr;
    QLineEdit* customCatalogNameTextField_ = nullptr;
    QLineEdit* customCatalogURLTextField_ = nullptr;
    QLineEdit* catalogDirectoryTextField_ = nullptr;
    QPushButton* selectFolderButton_ = nullptr;
    QPushButton* okButton_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
};

} // namespace marlix
