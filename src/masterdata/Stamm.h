#pragma once

#include "masterdata/KeySource.h"
#include "masterdata/MasterRecords.h"

#include <QDialog>
#include <QTimer>
#include <array>
#include <functional>
#include <memory>

class QPushButton;
class QTabWidget;

namespace kvt {

class Database;

namespace masterdata {
class MasterPage;
}

// The master-data window: vehicles, articles, suppliers, plots and assignments, one page each, all
// kept by one record cycle over the tables' descriptions. Edits of an existing record are saved when
// the record is left or the window closed; new records and copies with "&Ok".
class Stamm : public QDialog {
    Q_OBJECT
public:
    enum class State { Browse, New, Copy, Delete };

    // `keys`: the station's key reader, nullptr when there is none (not owned). Its capture is active
    // from here until the window closes.
    Stamm(QWidget* parent, masterdata::KeySource* keys);
    ~Stamm() override;

    // Opens the supplier evaluation from "&Auswertung"; until it is set the button stays disabled.
    void setEvaluation(std::function<void()> open);

    State state() const { return m_state; }
    masterdata::MasterPage* page(int index) const { return m_pages.at(size_t(index)); }
    masterdata::MasterPage* currentPage() const;
    // The key code held from the reader, if any.
    std::optional<QString> heldKey() const { return m_heldKey.code(); }

    // One tick of the window's key timer.
    void timerschloss();

    // The frame's close button: a new record or copy is dropped, then the window closes as usual.
    void reject() override;
    // Every way of closing ends here: the key reader goes back to the main window.
    void done(int result) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    using Page = masterdata::MasterPage;
    void build();
    QWidget* buildButtons();
    void connectPage(Page& page);
    Database& db() const;

    // The record cycle.
    void anzeige(Page& page);
    bool fillList(Page& page, masterdata::ListFilter filter);
    void laden(Page& page);
    bool kontrollieren(Page& page);
    bool checkField(Page& page, const masterdata::FieldSpec& field);
    void rejectField(Page& page, const masterdata::FieldSpec& field, const QString& message,
                     bool resetToZero);
    bool speichern(Page& page);
    bool leaveRecord(Page& page);
    void currentChanged(Page& page, const QModelIndex& current, const QModelIndex& previous);
    void selectRow(Page& page, int row);
    void aktivieren(Page& page, bool zwang);
    void funktionen(Page& page);
    void ueberschrift();
    void neu();
    void kopieren();
    void ok();
    void abbrechen();
    void loeschen();
    bool removeRecord(Page& page, qint64 lnummer);
    void schliessen();
    bool leaveAllForClosing();
    void einlesen();
    void listEntered(Page& page);
    void enterKey(Page& page, const masterdata::FieldSpec& field);
    void showSaveError(const Page& page, const masterdata::SaveResult& result);

    masterdata::KeySource* m_keys;
    std::unique_ptr<masterdata::KeyCaptureGuard> m_capture;
    masterdata::HeldKey m_heldKey;
    QTimer m_timerschloss;
    QTabWidget* m_tabs = nullptr;
    std::array<Page*, masterdata::PageCount> m_pages{};
    QPushButton* m_new = nullptr;
    QPushButton* m_copy = nullptr;
    QPushButton* m_delete = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_evaluation = nullptr;
    QPushButton* m_close = nullptr;
    std::function<void()> m_openEvaluation;

    State m_state = State::Browse;
    bool m_armed = false;        // field checks run only while set
    bool m_checkFailed = false;  // the last field or record check failed
    bool m_justRejected = false; // a field check failed in this event: the move it caused is refused quietly
    bool m_saveFailed = false;
    bool m_closing = false;
    bool m_escape = false;
    bool m_quiet = false; // list rebuilds and row moves that must not load or save
    bool m_activated = false;
};

} // namespace kvt
