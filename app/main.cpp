// Until the player window lands, the viewer is a placeholder that says so.
#include <QApplication>
#include <QLabel>
#include <QString>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName("ZorvanViewer");
    QString text = "ZorvanViewer: the player window is not built yet.";
    if (argc > 1) text += "\nRequested: " + QString::fromLocal8Bit(argv[1]);
    QLabel label(text);
    label.setMargin(24);
    label.show();
    return QApplication::exec();
}
