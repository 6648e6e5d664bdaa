/*
 * Asks for a password in a modal window and reports whether it was accepted. Return in the field
 * moves to the Ok button, and Return there presses it; onOk() passes the text to the password
 * check, which decides between success, another try and the end of the program. Focus changes are
 * watched application-wide to catch a field left empty, and m_checkArmed decides whether that may
 * raise a message. Only a valid password sets m_authorised, the one result ask() hands back.
 */
#include "reception/KEingabe.h"

#include "core/Messages.h"
#include "core/ProgramEnd.h"
#include "database/Database.h"
#include "texts/Catalogue.h"
#include "texts/WindowTexts.h"

#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>

namespace kvt {

namespace {

QString catalogueText(const char* control, const char* property) {
    // The kvt:: prefix reaches the general lookup with its three strings. UTF-8 decoding matters
    // because one of the control names contains an umlaut.
    return kvt::catalogueText(QStringLiteral("keingabe"), QString::fromUtf8(control),
                              QString::fromUtf8(property));
}

bool isEnter(QEvent* event) {
    if (event->type() != QEvent::KeyPress)
        return false;
    // The cast relies on the type test above. Return and the keypad's Enter have different key
    // codes, and both count.
    const int key = static_cast<QKeyEvent*>(event)->key();
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

} // namespace

KEingabe::KEingabe(QString field, password::Kind kind, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      m_check(std::move(field), kind) {
    setObjectName(QStringLiteral("keingabe"));
    setWindowTitle(QStringLiteral("Kennwort eingeben"));
    setFixedSize(330, 140);

    m_prompt = new QLabel(this);
    m_prompt->setObjectName(QStringLiteral("pankennwort"));
    m_prompt->setGeometry(12, 12, 306, 30);
    m_prompt->setFrameStyle(QFrame::Panel | QFrame::Sunken);

    m_field = new QLineEdit(this);
    m_field->setObjectName(QStringLiteral("txtkennwort"));
    m_field->setGeometry(12, 50, 306, 28);
    m_field->setEchoMode(QLineEdit::Password);
    m_field->setMaxLength(10);
    // One star per character whatever the style would draw.
    m_field->setStyleSheet(QStringLiteral("lineedit-password-character: 42"));
    m_field->installEventFilter(this);

    // "&Abbrechen" comes first in the tab order: moving there never asks for the empty field,
    // so the window can always be cancelled.
    m_cancel = new QPushButton(QStringLiteral("&Abbrechen"), this);
    m_cancel->setObjectName(QStringLiteral("cmdabbrechen"));
    m_cancel->setGeometry(170, 94, 148, 32);
    m_ok = new QPushButton(QStringLiteral("&Ok"), this);
    m_ok->setObjectName(QStringLiteral("cmdok"));
    m_ok->setGeometry(12, 94, 148, 32);
    for (QPushButton* b : {m_ok, m_cancel}) {
        // QDialog would otherwise let Return press a button while the focus is in the field; here
        // Return must only move the focus.
        b->setAutoDefault(false);
        b->setDefault(false);
    }
    m_ok->installEventFilter(this);
    setTabOrder(m_field, m_cancel);
    setTabOrder(m_cancel, m_ok);

    connect(m_ok, &QPushButton::clicked, this, &KEingabe::onOk);
    connect(m_cancel, &QPushButton::clicked, this, &KEingabe::reject);
    // This signal reports focus moves in the whole application, so the slot has to sort out those
    // that concern this window.
    connect(qApp, &QApplication::focusChanged, this, &KEingabe::onFocusChanged);
    fenstertexteOrDesign(this);
    // The prompt names the gate; the window's own caption text must not cover it.
    m_prompt->setText(catalogueText("kennwort", kind == password::Kind::Manual ? "1" : "2"));
}

KEingabe::~KEingabe() {
    // The base class hides the window after this part is gone; its focus moves must not reach us.
    disconnect(qApp, nullptr, this, nullptr);
}

// Blocks until the window closes. Cancelling, Esc and a failed last attempt all leave m_authorised
// false.
bool KEingabe::ask(const QString& field, password::Kind kind, QWidget* parent) {
    KEingabe window(field, kind, parent);
    window.exec();
    return window.m_authorised;
}

void KEingabe::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect s = screen->geometry();
        // On a 1920 x 1080 screen at the origin, the 330 x 140 window goes to x = 795 and y = 470.
        move(s.x() + (s.width() - width()) / 2, s.y() + (s.height() - height()) / 2);
    }
    setWindowState(Qt::WindowNoState);
    m_ok->setDefault(false);
    m_field->setFocus();
    m_field->selectAll();
    m_checkArmed = true;
}

bool KEingabe::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_field && isEnter(event)) {
        // Enter leads to "&Ok" without pressing it.
        m_ok->setFocus();
        // Returning true consumes the key, so neither the field nor the dialog handles it a second
        // time. If the field is empty, the focus move just made raises the message through
        // onFocusChanged().
        return true;
    }
    if (watched == m_ok && isEnter(event)) {
        m_ok->click();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void KEingabe::onFocusChanged(QWidget* old, QWidget* now) {
    if (now == m_field) {
        m_field->selectAll();
        m_checkArmed = true;
        return;
    }
    // Leaving the field is ignored when it goes to the cancel button, out of the application (now
    // is null) or into another window such as a message box. What remains is a move within this
    // dialog, in practice to the Ok button.
    if (old != m_field || !m_checkArmed || now == m_cancel || now == nullptr || now->window() != this)
        return;
    if (m_field->text().isEmpty())
        emptyFieldMessage();
}

void KEingabe::emptyFieldMessage() {
    // Disarmed first, so that focus moves around the message box cannot raise the same message
    // again. Returning the focus to the field below arms the check again in onFocusChanged().
    m_checkArmed = false;
    Messages::error(
        meldungstitel(Title::Eingabefehler),
        catalogueText("txtkennwort", "1") + QStringLiteral("\n\n") + catalogueText("txtkennwort", "2"), this);
    m_field->setFocus();
}

void KEingabe::onOk() {
    // Every "&Ok" is an attempt, an empty or blank field too.
    switch (m_check.submit(m_field->text())) {
    case PasswordCheck::Result::Valid:
        m_authorised = true;
        accept();
        return;
    case PasswordCheck::Result::Invalid:
        Messages::error(meldungstitel(Title::Bedienungsfehler), catalogueText("ungültig", "2"), this);
        // The window stays open for the next try with an empty field. Setting the focus also arms
        // the empty-field check again.
        m_field->clear();
        m_field->setFocus();
        return;
    case PasswordCheck::Result::LastAttemptInvalid:
        Messages::error(meldungstitel(Title::Bedienungsfehler), catalogueText("ungültig", "1"), this);
        // The check is told first, then the modal window is closed, and only then does the program
        // end begin. m_authorised is still false, so ask() reports a refusal if it returns.
        m_check.closeAfterLastAttempt();
        done(QDialog::Rejected);
        programmendeNeustart();
        return;
    }
}

void KEingabe::reject() {
    // Esc and "&Abbrechen": nothing is authorised.
    disconnect(qApp, &QApplication::focusChanged, this, &KEingabe::onFocusChanged);
    QDialog::reject();
}

} // namespace kvt
