/*
 * Asks for the program's language in a small modal window with a fixed list. The constructor
 * builds list and button, and both "Ok" and a double click on an entry end the dialog through
 * accept. reject and closeEvent block the other ways out, so spracheneu can read the selection
 * after exec without checking its result. Storing and applying the number is left to the caller.
 */
#include "texts/Spracheneu.h"

#include "core/SharedRoutines.h"

#include <QCloseEvent>
#include <QFrame>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace kvt {

Spracheneu::Spracheneu(QWidget* parent)
    : QDialog(parent,
              Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::MSWindowsFixedSizeDialogHint) {
    setObjectName(QStringLiteral("spracheneu"));
    setWindowTitle(QStringLiteral("Sprache auswählen / Select Language"));
    setModal(true);

    auto* panel = new QFrame(this);
    panel->setObjectName(QStringLiteral("pansprachen"));
    panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
    m_list = new QListWidget(panel);
    m_list->setObjectName(QStringLiteral("lstsprachen"));
    QFont big = m_list->font();
    big.setPointSize(12);
    big.setBold(true);
    m_list->setFont(big);
    // The order is the language number: position + 1.
    m_list->addItems({QStringLiteral("Deutsch"), QStringLiteral("English"), QStringLiteral("Français"),
                      QStringLiteral("Italiano"), QStringLiteral("Magyar")});
    // Preselecting the first entry means that "Ok" without a choice gives 1.
    m_list->setCurrentRow(0);
    auto* panelLayout = new QVBoxLayout(panel);
    panelLayout->addWidget(m_list);

    auto* ok = new QPushButton(QStringLiteral("&Ok"), this);
    ok->setObjectName(QStringLiteral("cmdok"));
    QFont bold = ok->font();
    bold.setBold(true);
    ok->setFont(bold);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_list, &QListWidget::itemDoubleClicked, this, &QDialog::accept);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(panel);
    layout->addWidget(ok, 0, Qt::AlignHCenter);
    setFixedSize(320, 260);
}

int Spracheneu::chosenLanguage() const {
    const int row = m_list->currentRow();
    // currentRow is -1 without a selection, which counts as German; row 2, Français, gives 3.
    return row < 0 ? 1 : row + 1;
}

// Escape reaches a QDialog through reject, so the empty body disables that key.
void Spracheneu::reject() {
    // No close box and no cancel: the station cannot start without a language.
}

void Spracheneu::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    setWindowState(Qt::WindowNoState);
    zentrieren(this);
    m_list->setFocus();
}

// Covers close requests from the window system, which the missing close box does not prevent.
void Spracheneu::closeEvent(QCloseEvent* event) {
    event->ignore();
}

int spracheneu() {
    Spracheneu window;
    window.exec();
    return window.chosenLanguage();
}

} // namespace kvt
