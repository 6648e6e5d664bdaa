// Loaded into the real program (LD_PRELOAD) by tst_backupkill: plays the operator who opens the
// backup window ("sichern") or the restore window ("rsichern") from the main window, as named by
// KVT_TEST_OPERATOR, presses "&Ok" on the folder the window proposes and answers every message with
// Yes or Ok. It writes "operator: ok" to standard error the moment it presses "&Ok".
#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <cstdio>

namespace {

void press(QAbstractButton* button) {
    QMetaObject::invokeMethod(button, &QAbstractButton::click, Qt::QueuedConnection);
}

void act(const QString& window) {
    static bool opened = false;
    static bool started = false;
    QWidget* modal = QApplication::activeModalWidget();
    if (auto* box = qobject_cast<QMessageBox*>(modal)) {
        QAbstractButton* answer = box->button(QMessageBox::Yes);
        if (!answer)
            answer = box->button(QMessageBox::Ok);
        if (answer)
            press(answer);
        return;
    }
    if (modal && modal->objectName() == window) {
        auto* ok = modal->findChild<QPushButton*>(QStringLiteral("cmdok"));
        if (!started && ok && ok->isEnabled()) {
            started = true;
            std::fprintf(stderr, "operator: ok\n");
            std::fflush(stderr);
            press(ok);
        }
        return;
    }
    if (modal || opened)
        return;
    // The restore button shows in the maintenance mode only.
    const QString button =
        window == QLatin1String("sichern") ? QStringLiteral("cmdsichern") : QStringLiteral("cmdrücksichern");
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top->objectName() != QLatin1String("haupt") || !top->isVisible())
            continue;
        auto* b = top->findChild<QPushButton*>(button);
        if (b && b->isVisible() && b->isEnabled()) {
            opened = true;
            press(b);
        } else if (auto* maintenance = top->findChild<QAbstractButton*>(QStringLiteral("optbearbeiten"));
                   maintenance && !maintenance->isChecked() && maintenance->isEnabled()) {
            press(maintenance);
        }
    }
}

void startOperator() {
    const QString window = qEnvironmentVariable("KVT_TEST_OPERATOR");
    if (window.isEmpty())
        return;
    auto* timer = new QTimer(QCoreApplication::instance());
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, [window] { act(window); });
    timer->start();
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(startOperator)
