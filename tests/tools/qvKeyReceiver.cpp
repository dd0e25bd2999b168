// A second program for the tests that type into other programs' windows: a
// window titled by its first argument with one focused line edit. It reports
// on standard output every key pressed in the edit ("KEY <keypad 0|1>
// <text>") and every change of its text ("TEXT <text>"); the line "clear" on
// standard input empties the edit.
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSocketNotifier>
#include <QVBoxLayout>
#include <QWidget>
#include <cstdio>
#include <unistd.h>

namespace {
void report(const QString& ALine)
{
    std::fputs(qPrintable(ALine + QLatin1Char('\n')), stdout);
    std::fflush(stdout);
}

class KeyReport : public QObject
{
protected:
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override
    {
        if (AEvent->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(AEvent);
            report(QStringLiteral("KEY %1 %2")
                       .arg(key->modifiers().testFlag(Qt::KeypadModifier) ? 1 : 0)
                       .arg(key->text()));
        }
        return QObject::eventFilter(AWatched, AEvent);
    }
};
}

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("Key Receiver"));
    auto* layout = new QVBoxLayout(&window);
    auto* edit = new QLineEdit(&window);
    edit->setObjectName(QStringLiteral("Edit"));
    layout->addWidget(edit);
    window.resize(320, 120);
    window.move(500, 300);
    KeyReport keys;
    edit->installEventFilter(&keys);
    QObject::connect(edit, &QLineEdit::textChanged, [](const QString& AText) { report(QStringLiteral("TEXT ") + AText); });
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char line[256];
        const ssize_t n = ::read(STDIN_FILENO, line, sizeof line - 1);
        if (n <= 0) {
            app.quit();
            return;
        }
        if (QByteArray(line, int(n)).contains("clear")) {
            edit->clear();
            report(QStringLiteral("CLEARED"));
        }
    });
    window.show();
    edit->setFocus();
    report(QStringLiteral("READY"));
    return app.exec();
}
