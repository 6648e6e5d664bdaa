#pragma once

#include <QDialog>

class QListWidget;

namespace kvt {

// The language window, shown at start when SPRACHE.DAT is missing. Its texts are fixed: no language
// is known yet, so the catalogue cannot be asked. It closes only through "Ok".
class Spracheneu : public QDialog {
    Q_OBJECT
public:
    explicit Spracheneu(QWidget* parent = nullptr);

    // The selected entry's position plus one: 1 Deutsch … 5 Magyar.
    int chosenLanguage() const;

public slots:
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    QListWidget* m_list;
};

// Shows the language window modally and returns the chosen language number 1..5.
int spracheneu();

} // namespace kvt
